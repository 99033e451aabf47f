// Where records wait until the collector has acknowledged them. Every record that goes in
// gets the install's next sequence number, kept with the outbox so it never repeats, even
// across runs. The outbox holds at most `capacity` records: past that the oldest are dropped
// and counted, and the running count goes out with every batch, so the publisher sees what a
// long offline spell cost.
//
// An outbox is used by one thread at a time (the uploader's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/analytics/upload_record.h"

namespace tb::analytics {

class Outbox {
 public:
  struct Stored {
    std::int64_t seq;
    std::string record;  // EncodeRecord's text
  };

  virtual ~Outbox() = default;
  virtual const std::string& install() const = 0;
  // Numbers the records (their `seq` is set) and keeps them, in one step: all or none.
  // False when the store failed (the records are lost; the caller says so once).
  virtual bool Append(std::vector<UploadRecord>& records) = 0;
  // Up to `n` of the oldest records, oldest first.
  virtual std::vector<Stored> Oldest(std::size_t n) = 0;
  // Removes the records numbered `first` to `last`; counts them as dropped when asked.
  virtual bool Remove(std::int64_t first, std::int64_t last, bool dropped) = 0;
  virtual std::size_t size() = 0;
  // Records dropped so far, in all.
  virtual std::int64_t dropped() = 0;
};

// In memory: for runs whose preferences are kept in memory too.
std::unique_ptr<Outbox> MemoryOutbox(std::size_t capacity);

// An SQLite file (WAL): a record acknowledged is gone, one appended survives a kill. A file
// that cannot be opened gives null, with why in `error`.
std::unique_ptr<Outbox> SqliteOutbox(const std::string& path, std::size_t capacity,
                                     std::string* error);

}  // namespace tb::analytics
