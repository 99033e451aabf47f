// Feeds arbitrary bytes to the reader of a preferences store's recent-writes file, which a
// power loss can cut short and anyone can edit: the reader stays inside the bytes, stops at
// the first record that is not whole, and what it keeps is written back byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/prefs/recent_writes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tb::RecentWrites read = tb::ParseRecentWrites(bytes);
  if (read.whole + read.ignored != size) __builtin_trap();
  std::string again;
  for (const tb::RecentWrite& write : read.writes)
    tb::EncodeRecentWrite(again, write.key, write.value ? &*write.value : nullptr);
  if (again != bytes.substr(0, read.whole)) __builtin_trap();
  return 0;
}
