// The saved preferences as the browser's storage hands them back: the page lists every entry
// under the store's prefix as one JSON text, an array of [key, stored text] pairs (JSON, so
// that any character of a key or value, NUL included, comes through as it went in). Each
// entry is read on its own: one that is not a pair of texts, or whose stored text is not of
// the store's form ("i:<decimal>" or "s:<text>"), is skipped and counted, and the others
// are kept.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/prefs.h"

namespace tb {

struct StorageEntries {
  std::map<std::string, PrefValue, std::less<>> values;
  int skipped = 0;        // entries left out
  bool readable = false;  // false: the list itself is not JSON of that shape (nothing kept)
};

// The text of a value as stored, and back (nothing for text of another shape).
std::string EncodeStoredValue(const PrefValue& value);
std::optional<PrefValue> DecodeStoredValue(std::string_view text);

StorageEntries ParseStorageEntries(std::string_view json);

}  // namespace tb
