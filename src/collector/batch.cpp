/*
 * Checks an uploaded analytics batch and turns its JSON into typed records, or into a Refusal with
 * a status and a one-line reason. ParseBatch tests the size, parses the text, checks the batch's
 * own fields and then hands each record to ParseRecord. The first fault refuses the whole batch,
 * so a caller gets all records or none. Status 413 means too much data, 400 the wrong JSON shape
 * and 422 a field that breaks a rule.
 */
#include "collector/batch.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>

#include "ads/event_names.h"
#include "engine/json_parse.h"

namespace toybox::collector {
namespace {

using nlohmann::json;
using tb::analytics::UploadRecord;

// A batch is an object of records that are objects: nothing deeper is ever needed.
constexpr int kMaxDepth = 3;

// Compares ASCII ranges directly, so the locale has no say and any byte of a non-ASCII letter
// fails. An empty text fails too.
bool Word(std::string_view s, std::size_t max) {
  return !s.empty() && s.size() <= max && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

// Capital digits fail, so the same id cannot arrive in two spellings.
bool Hex32(std::string_view s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The pointer leads into `object` and is good only while that lives. A key holding JSON null
// counts as present.
const json* Field(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A missing key and a value of another type give the same empty answer, so callers need one test
// for both.
std::optional<std::string> Text(const json& object, const char* key) {
  const json* v = Field(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<double> Number(const json& object, const char* key) {
  const json* v = Field(object, key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Integers as JSON integers within what a double holds exactly.
std::optional<std::int64_t> Integer(const json& object, const char* key) {
  const json* v = Field(object, key);
  if (!v || !(v->is_number_integer() || v->is_number_unsigned())) return std::nullopt;
  // Must come before the signed read: 18446744073709551615 would turn into -1 there and pass the
  // range test below.
  if (v->is_number_unsigned() && v->get<std::uint64_t>() > (1ull << 53)) return std::nullopt;
  const std::int64_t i = v->get<std::int64_t>();
  if (i < -(1ll << 53) || i > (1ll << 53)) return std::nullopt;
  return i;
}

bool Printable(std::string_view s, std::size_t max) {
  // Bytes from 0x80 up fail whether char is signed or not: as negative values they miss the lower
  // bound, otherwise the upper. An empty text passes.
  return s.size() <= max &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// A field name from the batch quoted in a refusal. A refusal is one line, in the reply and in
// the collector's log, so a name carrying a line break or any other control character (JSON
// lets a key hold "\n") must not start a line of its own: every byte that is not printable
// ASCII shows as '?'.
std::string Shown(std::string_view s, std::size_t max) {
  std::string out(s.substr(0, max));
  for (char& c : out) {
    if (c < 0x20 || c >= 0x7f) c = '?';
  }
  return out;
}

// For JSON that has the right shape but holds a missing or unacceptable field.
Refusal Bad(std::string reason) {
  return {422, std::move(reason)};
}

// `index` counts from 0 and only serves the messages. `sent` must already have been checked
// against the collector's clock, since the record's time is judged by it.
std::variant<UploadRecord, Refusal> ParseRecord(const json& j, std::size_t index, double sent,
                                                const BatchLimits& limits) {
  const std::string at = "record " + std::to_string(index) + ": ";
  if (!j.is_object()) return Refusal{400, at + "not an object"};
  static const std::set<std::string> kKeys = {"seq",  "session", "time",    "kind",
                                              "name", "level",   "version", "audience"};
  for (const auto& [key, value] : j.items()) {
    // A misspelt field is refused by name and not silently lost.
    if (!kKeys.count(key)) return Bad(at + "unknown field \"" + Shown(key, 32) + "\"");
  }
  UploadRecord r;
  const auto seq = Integer(j, "seq");
  if (!seq || *seq < 1) return Bad(at + "seq must be a whole number from 1");
  r.seq = *seq;
  const auto session = Text(j, "session");
  if (!session || !Word(*session, 64))
    return Bad(at + "session must be 1 to 64 letters, digits, '-' or '_'");
  r.session = *session;
  const auto time = Number(j, "time");
  if (!time) return Bad(at + "time must be a number of seconds");
  // Both times come from the device, so its clock error cancels out. With `sent` at 1000, a time
  // of 1060 passes and 1061 is refused.
  if (*time > sent + 60) return Bad(at + "time is later than the batch was sent");
  if (*time < sent - limits.max_age) return Bad(at + "time is older than the collector keeps");
  r.time = *time;
  const auto kind = Text(j, "kind");
  const auto name = Text(j, "name");
  if (!kind || !name) return Bad(at + "kind and name must be texts");
  r.kind = *kind;
  r.name = *name;
  if (r.kind == "event") {
    if (!toybox::IsKnownEventName(r.name)) return Bad(at + "unknown event name");
  } else if (r.kind == "scene" || r.kind == "level") {
    if (!Word(r.name, 64))
      return Bad(at + "a scene name must be 1 to 64 letters, digits, '-' or '_'");
  } else {
    return Bad(at + "kind must be \"event\", \"scene\" or \"level\"");
  }
  // The level is optional, but once the key is there it must be valid: null is refused. The upper
  // limit also keeps the cast to 32 bits exact.
  if (Field(j, "level")) {
    const auto level = Integer(j, "level");
    if (!level || *level < 0 || *level > 1'000'000) return Bad(at + "level must be 0 to 1000000");
    r.level = static_cast<std::int32_t>(*level);
  }
  const auto version = Text(j, "version");
  if (!version || !Printable(*version, 32)) return Bad(at + "version must be a short text");
  r.version = *version;
  const auto audience = Text(j, "audience");
  if (!audience || (*audience != "general" && *audience != "children" && *audience != "mixed")) {
    return Bad(at + "audience must be \"general\", \"children\" or \"mixed\"");
  }
  r.audience = *audience;
  return r;
}

}  // namespace

std::string UtcDay(double seconds) {
  // floor, not a plain cast, keeps times before 1970 on the right day: -0.5 becomes -1, which is
  // 1969-12-31, where a cast would give 0 and 1970-01-01.
  const auto t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
  return buffer;
}

std::variant<Batch, Refusal> ParseBatch(std::string_view body, double now,
                                        const BatchLimits& limits) {
  // Comes before parsing, so an oversized body costs no parsing work.
  if (body.size() > limits.max_body_bytes) return Refusal{413, "the batch is too large"};
  std::string error;
  const auto parsed = tb::ParseJson(body, kMaxDepth, &error);
  if (!parsed) return Refusal{400, "not a JSON batch: " + error};
  const json& j = *parsed;
  if (!j.is_object()) return Refusal{400, "a batch is a JSON object"};
  Batch batch;
  const auto install = Text(j, "install");
  if (!install || !Hex32(*install)) return Bad("install must be 32 lowercase hexadecimal digits");
  batch.install = *install;
  const auto platform = Text(j, "platform");
  if (!platform || (*platform != "desktop" && *platform != "web")) {
    return Bad("platform must be \"desktop\" or \"web\"");
  }
  batch.platform = *platform;
  const auto sent = Number(j, "sent");
  if (!sent) return Bad("sent must be a number of seconds");
  // Applies in both directions and must come before the records, whose times are measured against
  // `sent`. In the message a positive number means the device's clock is ahead.
  if (std::abs(*sent - now) > limits.max_skew) {
    return Bad("clock skew: the device's clock is " + std::to_string(std::lround(*sent - now)) +
               " s off the collector's");
  }
  batch.sent = *sent;
  const auto dropped = Integer(j, "dropped");
  if (!dropped || *dropped < 0) return Bad("dropped must be a whole number from 0");
  batch.dropped = *dropped;
  const json* records = Field(j, "records");
  if (!records || !records->is_array() || records->empty()) {
    return Bad("records must be a list of at least one record");
  }
  if (records->size() > limits.max_records) return Refusal{413, "too many records in one batch"};
  std::set<std::int64_t> seen;
  for (std::size_t i = 0; i < records->size(); ++i) {
    auto record = ParseRecord((*records)[i], i, batch.sent, limits);
    if (auto* refusal = std::get_if<Refusal>(&record)) return *refusal;
    auto& r = std::get<UploadRecord>(record);
    // Numbers need not be in order, only different: 5, 3, 4 passes and 5, 3, 5 is refused at
    // record 2. Repeats across separate batches are not looked for here.
    if (!seen.insert(r.seq).second) return Bad("record " + std::to_string(i) + ": seq repeated");
    batch.records.push_back(std::move(r));
  }
  return batch;
}

}  // namespace toybox::collector
