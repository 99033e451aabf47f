// Batches that arrive while a write is under way wait and go in together with the next
// write: one transaction (SQLite: one sync of the disk) or one INSERT (ClickHouse, which
// makes a part per INSERT and slows inserts down once parts pile up) for many players'
// small batches. Nobody waits for a timer: a batch that finds no write under way is written
// at once, and each request is answered once the write holding its batch is done.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "collector/event_store.h"

namespace toybox::collector {

class GroupCommit {
 public:
  struct Item {
    const Batch* batch;
    double received;
    std::optional<EventStore::Stored> result;  // set by the write; none: failed with `error`
    std::string error;
  };
  // Writes the group whole, setting every item's result (or its error).
  using Write = std::function<void(const std::vector<Item*>& group)>;

  explicit GroupCommit(Write write) : write_(std::move(write)) {}

  std::optional<EventStore::Stored> Submit(const Batch& batch, double received, std::string* error);

 private:
  struct Waiting {
    Item item;
    bool done = false;
  };

  Write write_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<Waiting*> queue_;
  bool writing_ = false;
};

}  // namespace toybox::collector
