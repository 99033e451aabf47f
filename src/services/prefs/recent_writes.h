// The recent-writes file beside a preferences store ("<store>-recent").
//
// Every write the game makes goes into this file first, as one record appended by a single
// write() call, and Put returns once it is there: the kernel has it, so it survives the game
// being killed at any moment. Committing it into the SQLite file (a transaction, with its
// locks and log) happens on a worker, behind the game (see WriteBehind), which empties this
// file whenever everything in it is in the store. Opening the store puts whatever a killed
// run left here into it before anything else.
//
// Why a file of our own rather than committing into SQLite on the game's thread: a commit
// there costs its file locks on every write, and exclusive locking, which would save them,
// would lock out the second copy of the game (which reads the values saved so far) and any
// backup or viewer, and would put the checkpoint's syncs back on the game's connection.
//
// A record is: "TBrw", the body's length and its CRC-32 (both little-endian 32-bit), then the
// body: an op byte (0 delete, 1 int, 2 text), the key's length and bytes, and the int (4
// bytes) or the text's length and bytes. A record cut short (a power loss in the middle of an
// append) or damaged fails its check; reading stops there and nothing after it is taken.
//
// A reader other than the store's owner (a second copy of the game) holds a shared lock on
// the file while it reads the store and then this file, and the worker empties the file only
// under an exclusive one: whatever the reader finds here is at least as new as what it read
// from the store, so laying these writes over the store's values, in order, gives the latest.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prefs.h"

namespace tb {

struct RecentWrite {
  std::string key;
  std::optional<PrefValue> value;  // nothing: the key was deleted
};

struct RecentWrites {
  std::vector<RecentWrite> writes;  // in the order they were made
  std::uint64_t whole = 0;          // bytes of whole records from the start of the file
  std::uint64_t ignored = 0;        // bytes after them that are not a whole record
  std::string error;                // why the file could not be read (empty when it could)
};

std::string RecentWritesPath(const std::string& store_path);

// Appends the record of one write (`value` null: a delete) to `out`.
void EncodeRecentWrite(std::string& out, std::string_view key, const PrefValue* value);

// The whole records at the start of `bytes`.
RecentWrites ParseRecentWrites(std::string_view bytes);

// Lays `writes` over `values`, in order.
void ApplyRecentWrites(const std::vector<RecentWrite>& writes,
                       std::map<std::string, PrefValue, std::less<>>& values);

// Reads `length` bytes at `offset` of `fd` into `out`; false (errno set) when it cannot.
bool ReadBytesAt(int fd, std::uint64_t offset, std::uint64_t length, std::string& out);

// The recent-writes file of a store, opened for reading and held under a shared lock until
// this goes away, so that the store's owner cannot empty it meanwhile. No file: no writes.
class RecentWritesReader {
 public:
  explicit RecentWritesReader(const std::string& store_path);
  ~RecentWritesReader();
  RecentWritesReader(const RecentWritesReader&) = delete;
  RecentWritesReader& operator=(const RecentWritesReader&) = delete;

  RecentWrites Read() const;

 private:
  int fd_ = -1;
  int open_error_ = 0;
};

}  // namespace tb
