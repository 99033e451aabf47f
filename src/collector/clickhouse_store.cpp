#include "collector/event_store.h"

namespace toybox::collector {

std::unique_ptr<EventStore> OpenClickHouseStore(const std::string&, std::string* error) {
  *error = "ClickHouse is not built in yet";
  return nullptr;
}

}  // namespace toybox::collector
