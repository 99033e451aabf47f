// The collector's SQLite store. Batches are committed with a sync (WAL, synchronous=FULL)
// before the collector answers, those arriving together in one transaction
// (group_commit.h), so a batch acknowledged survives a kill of the collector or of the
// machine. (install, seq) is the primary key: a batch posted again adds nothing. Requests
// arrive on the server's threads; one connection behind a lock serves them, since SQLite
// writes one transaction at a time anyway.
#include <sqlite3.h>

#include <mutex>

#include "collector/event_store.h"
#include "collector/group_commit.h"
#include "services/analytics/sqlite_file.h"

namespace toybox::collector {
namespace {

// Keeps records and drop counts in two SQLite tables behind one connection. Insert hands a batch
// to group_, which calls WriteGroup with the batches to commit together; WriteGroup runs them
// through two statements prepared once in Open and puts a result or an error into each item. Query
// prepares its own statement per call and shares mutex_ with WriteGroup, so a read never falls in
// the middle of a group's transaction. Open must succeed before any other use, since the tables
// and the prepared statements come from it.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
    "CREATE TABLE IF NOT EXISTS records ("
    " install TEXT NOT NULL, seq INTEGER NOT NULL, session TEXT NOT NULL, time REAL NOT NULL,"
    " kind TEXT NOT NULL, name TEXT NOT NULL, level INTEGER NOT NULL, version TEXT NOT NULL,"
    " audience TEXT NOT NULL, platform TEXT NOT NULL, received REAL NOT NULL, day TEXT NOT NULL,"
    " PRIMARY KEY (install, seq)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS records_by_time ON records (time);"
    "CREATE TABLE IF NOT EXISTS drops (install TEXT PRIMARY KEY, dropped INTEGER NOT NULL);";

class SqliteStore final : public EventStore {
 public:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  // Statements go before the connection, because sqlite3_close refuses to close while one is still
  // open. Finalizing a null statement does nothing, so this also works after Open failed halfway.
  ~SqliteStore() override {
    sqlite3_finalize(insert_);
    sqlite3_finalize(drop_);
    sqlite3_close(db_);
  }

  bool Open(std::string* error) {
    // Set first, so that the schema statements too wait up to five seconds for a lock held by
    // another process.
    sqlite3_busy_timeout(db_, 5000);
    // The order matters: preparing a statement needs its table to exist. OR IGNORE turns a
    // repeated (install, seq) into a row not added rather than an error. The drops upsert keeps
    // the larger number, so with 7 stored a late 5 changes nothing and a 9 replaces it.
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_,
                           "INSERT OR IGNORE INTO records (install, seq, session, time, kind, "
                           "name, level, version, audience, platform, received, day) VALUES "
                           "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                           -1, &insert_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_,
                           "INSERT INTO drops (install, dropped) VALUES (?1, ?2) ON CONFLICT "
                           "(install) DO UPDATE SET dropped = max(dropped, excluded.dropped)",
                           -1, &drop_, nullptr) != SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      return false;
    }
    return true;
  }

  // Batches arriving together go in as one transaction, one sync (group_commit.h).
  std::optional<Stored> Insert(const Batch& batch, double received, std::string* error) override {
    // mutex_ must not be held here: WriteGroup locks it itself, and it is not recursive.
    return group_.Submit(batch, received, error);
  }

  std::optional<std::int64_t> CountEvents(std::string* error) override {
    auto rows = Query("SELECT count(*) FROM records WHERE kind = 'event'", error);
    if (!rows || rows->empty()) return std::nullopt;
    // An aggregate without GROUP BY gives exactly one row, and Query hands its number over as
    // text.
    return std::stoll(rows->front().front());
  }

  // Runs one statement and returns all values as text, with SQL NULL turned into an empty string.
  // An error midway discards the rows already read, so a caller gets the full result or nullopt.
  std::optional<Rows> Query(const std::string& sql, std::string* error) override {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      return std::nullopt;
    }
    Rows rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        // SQLite owns this text and may free it at the next step, hence the copy into the row.
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        row.emplace_back(t ? t : "");
      }
    }
    // The message is copied while the lock is held and before finalize, as later calls on the
    // connection can replace it.
    if (rc != SQLITE_DONE) *error = sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) return std::nullopt;
    return rows;
  }

  const Dialect& dialect() const override {
    static const Dialect kDialect{"records", "drops"};
    return kDialect;
  }
  const char* kind() const override { return "sqlite"; }

 private:
  // Writes the group as one transaction, all or nothing: one failing record fails every batch in
  // it, and each item gets the same error. Once ok is false, the remaining inserts are skipped.
  void WriteGroup(const std::vector<GroupCommit::Item*>& group) {
    std::lock_guard lock(mutex_);
    std::vector<Stored> stored(group.size());
    // IMMEDIATE takes the write lock at the start, so waiting for another process happens here and
    // not after part of the group is written.
    bool ok = Exec("BEGIN IMMEDIATE");
    for (std::size_t g = 0; ok && g < group.size(); ++g) {
      const Batch& batch = *group[g]->batch;
      for (const auto& r : batch.records) {
        if (!ok) break;
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so each bound string must
        // live until Step has run. That is why day is a named local and not a temporary.
        const auto text = [this](int i, const std::string& s) {
          sqlite3_bind_text(insert_, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
        };
        text(1, batch.install);
        sqlite3_bind_int64(insert_, 2, r.seq);
        text(3, r.session);
        sqlite3_bind_double(insert_, 4, r.time);
        text(5, r.kind);
        text(6, r.name);
        sqlite3_bind_int(insert_, 7, r.level);
        text(8, r.version);
        text(9, r.audience);
        text(10, batch.platform);
        sqlite3_bind_double(insert_, 11, group[g]->received);
        const std::string day = UtcDay(r.time);
        text(12, day);
        ok = Step(insert_);
        // sqlite3_changes is 1 for a row added and 0 for one ignored: five records of which two
        // were already stored count as accepted 3, duplicates 2.
        if (ok) (sqlite3_changes(db_) ? stored[g].accepted : stored[g].duplicates) += 1;
      }
      if (ok && batch.dropped > 0) {
        sqlite3_bind_text(drop_, 1, batch.install.data(), static_cast<int>(batch.install.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int64(drop_, 2, batch.dropped);
        ok = Step(drop_);
      }
    }
    ok = ok && Exec("COMMIT");
    if (!ok) {
      // Copied before ROLLBACK, which would overwrite the message. Some errors make SQLite roll
      // back by itself, and a failed BEGIN opens nothing; autocommit is then on and there is
      // nothing to undo.
      const std::string error = sqlite3_errmsg(db_);
      if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
      for (GroupCommit::Item* item : group) item->error = error;
      return;
    }
    // Counts leave the local vector only after COMMIT succeeded, so no batch is reported stored
    // before it is durable.
    for (std::size_t g = 0; g < group.size(); ++g) group[g]->result = stored[g];
  }

  bool Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Resets even after a failure, leaving the statement ready for the next record, and clears the
  // bindings so that no pointer to a caller's string stays behind.
  static bool Step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
  }

  std::mutex mutex_;  // the connection: one writer or reader at a time
  sqlite3* db_;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* drop_ = nullptr;
  GroupCommit group_{[this](const std::vector<GroupCommit::Item*>& g) { WriteGroup(g); }};
};

}  // namespace

std::unique_ptr<EventStore> OpenSqliteStore(const std::string& path, std::string* error) {
  sqlite3* db = tb::analytics::OpenSqliteFile(path, error);
  if (!db) return nullptr;
  // The store owns the connection from here on, so returning early when Open fails also closes it.
  auto store = std::make_unique<SqliteStore>(db);
  if (!store->Open(error)) {
    *error = "\"" + path + "\" is not a usable store: " + *error;
    return nullptr;
  }
  return store;
}

}  // namespace toybox::collector
