// Feeds arbitrary text to the reader of the browser storage's entries: whatever the page
// hands over, the reader stays inside it, and what it keeps is what the store could have
// written.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/prefs/storage_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tb::StorageEntries entries = tb::ParseStorageEntries(text);
  if (!entries.readable && (!entries.values.empty() || entries.skipped != 0)) __builtin_trap();
  for (const auto& [key, value] : entries.values) {
    // Every value kept goes back to the text it was read from, in the store's form.
    const auto again = tb::DecodeStoredValue(tb::EncodeStoredValue(value));
    if (!again || *again != value) __builtin_trap();
  }
  return 0;
}
