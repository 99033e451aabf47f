// Feeds arbitrary bytes to the collector as a batch body: a batch or one refusal (400, 413
// or 422 with a reason on one line), and a batch taken is stored whole, each record once.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ads/event_names.h"
#include "collector/batch.h"
#include "collector/event_store.h"

namespace {

// A fixed clock, so the seed corpus's times stay within the collector's window.
constexpr double kNow = 1.8e9;

toybox::collector::EventStore& Store() {
  static auto store = [] {
    std::string error;
    auto s = toybox::collector::OpenSqliteStore(":memory:", &error);
    if (!s) __builtin_trap();
    return s;
  }();
  return *store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace toybox::collector;
  const std::string body(reinterpret_cast<const char*>(data), size);
  auto parsed = ParseBatch(body, kNow);
  if (const auto* refusal = std::get_if<Refusal>(&parsed)) {
    const bool known = refusal->status == 400 || refusal->status == 413 || refusal->status == 422;
    if (!known || refusal->reason.empty() || refusal->reason.find('\n') != std::string::npos) {
      __builtin_trap();
    }
    return 0;
  }
  const Batch& batch = std::get<Batch>(parsed);
  if (batch.install.size() != 32 || batch.records.empty()) __builtin_trap();
  for (const auto& r : batch.records) {
    if (r.seq < 1 || (r.kind == "event" && !toybox::IsKnownEventName(r.name))) __builtin_trap();
  }
  std::string error;
  const auto stored = Store().Insert(batch, kNow, &error);
  if (!stored) __builtin_trap();
  if (stored->accepted + stored->duplicates != static_cast<std::int64_t>(batch.records.size())) {
    __builtin_trap();
  }
  return 0;
}
