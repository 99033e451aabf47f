/*
 * Converts preference values to and from tagged text, and rebuilds the map from a JSON list entry
 * by entry, so a bad entry costs only itself.
 */
#include "services/prefs/storage_entries.h"

#include <charconv>

#include "engine/json_parse.h"

namespace tb {

std::string EncodeStoredValue(const PrefValue& value) {
  if (const auto* i = std::get_if<std::int32_t>(&value)) return "i:" + std::to_string(*i);
  return "s:" + std::get<std::string>(value);
}

std::optional<PrefValue> DecodeStoredValue(std::string_view text) {
  if (text.size() < 2 || text[1] != ':') return std::nullopt;
  const std::string_view body = text.substr(2);
  if (text[0] == 's') return PrefValue(std::string(body));
  // "s:" decodes to an empty string, but "i:" has no digits and is refused.
  if (text[0] != 'i' || body.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  // The end check refuses "i:12x", where parsing stops at the x; the error check refuses
  // "i:2147483648", one past the 32-bit range.
  if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return PrefValue(value);
}

StorageEntries ParseStorageEntries(std::string_view json) {
  StorageEntries out;
  std::string error;
  // Two levels are all the list has; anything deeper is someone else's.
  const auto list = ParseJson(json, 2, &error);
  if (!list || !list->is_array()) return out;
  // Set before any entry is read, so an empty list still counts as readable.
  out.readable = true;
  for (const auto& entry : *list) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string()) {
      ++out.skipped;
      continue;
    }
    auto value = DecodeStoredValue(entry[1].get_ref<const std::string&>());
    if (!value) {
      ++out.skipped;
      continue;
    }
    // When a key is listed twice, the last entry that decodes wins.
    out.values.insert_or_assign(entry[0].get<std::string>(), std::move(*value));
  }
  return out;
}

}  // namespace tb
