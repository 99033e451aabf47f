// Where the collector keeps what it takes: one interface, an embedded SQLite file for one
// machine and ClickHouse for many players. Both keep a record once per (install, seq),
// however often its batch arrives, and both answer the report's queries, written once in
// the SQL both speak with the few differences in Dialect.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collector/batch.h"

namespace toybox::collector {

// The table every store holds (ClickHouse's types in brackets):
//   records(install, seq, session, time [Float64: seconds since 1970], kind, name, level,
//           version, audience, platform, received [seconds since 1970, the collector's],
//           day ["YYYY-MM-DD", UTC, of `time`; Date])
//   drops(install, dropped): the largest running count of dropped records each install sent
struct Dialect {
  std::string records;  // the records table as a query reads it (FINAL where needed)
  std::string drops;    // the drops table, likewise
};

using Rows = std::vector<std::vector<std::string>>;

class EventStore {
 public:
  struct Stored {
    std::int64_t accepted = 0;    // records new to the store
    std::int64_t duplicates = 0;  // records it already had
  };
  virtual ~EventStore() = default;
  // Keeps the batch, all or nothing; none when the store failed (with why).
  virtual std::optional<Stored> Insert(const Batch& batch, double received, std::string* error) = 0;
  // Records of kind "event" kept, each counted once; none when the store failed.
  virtual std::optional<std::int64_t> CountEvents(std::string* error) = 0;
  // The rows of a query, every value as text (NULL as ""); none on failure.
  virtual std::optional<Rows> Query(const std::string& sql, std::string* error) = 0;
  virtual const Dialect& dialect() const = 0;
  virtual const char* kind() const = 0;  // "sqlite", "clickhouse"
};

// Opens or creates the file. Null, with why, when it cannot.
std::unique_ptr<EventStore> OpenSqliteStore(const std::string& path, std::string* error);
// `url`: ClickHouse's HTTP interface, http://HOST:PORT[/?database=NAME]. Makes the tables
// when missing. Null, with why, when the server does not answer.
std::unique_ptr<EventStore> OpenClickHouseStore(const std::string& url, std::string* error);

}  // namespace toybox::collector
