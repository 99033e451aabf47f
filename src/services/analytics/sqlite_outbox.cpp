// The outbox in an SQLite file:
//
//   CREATE TABLE meta (key TEXT PRIMARY KEY, value NOT NULL)  -- "install", "next", "dropped"
//   CREATE TABLE outbox (seq INTEGER PRIMARY KEY, record TEXT NOT NULL)
//
// The next sequence number moves in the same transaction as the records it numbered, so a
// kill between the two cannot hand one number out twice.
#include <sqlite3.h>

#include "services/analytics/outbox.h"
#include "services/analytics/sqlite_file.h"

namespace tb::analytics {
namespace {

// Open must succeed before any other call, as it prepares the statements and loads the counters.
// next_, dropped_ and size_ mirror the file and change only after a commit, so a failed write
// leaves them matching what is stored. They are not read again later, so another writer to the
// same file would put them out of step.
class Sqlite final : public Outbox {
 public:
  Sqlite(sqlite3* db, std::size_t capacity) : db_(db), capacity_(capacity) {}
  ~Sqlite() override {
    // Statements go before the connection, since sqlite3_close refuses while one is left.
    // Finalizing null does nothing, so this also cleans up after an Open that failed halfway.
    for (sqlite3_stmt* s : {insert_, oldest_, remove_, count_, trim_, set_meta_, get_meta_}) {
      sqlite3_finalize(s);
    }
    sqlite3_close(db_);
  }

  bool Open(std::string* error) {
    sqlite3_busy_timeout(db_, 2000);
    const char* setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value NOT NULL);"
        "CREATE TABLE IF NOT EXISTS outbox (seq INTEGER PRIMARY KEY, record TEXT NOT NULL);";
    // The tables must exist before the statements that name them can be prepared, so the order of
    // this chain matters.
    if (sqlite3_exec(db_, setup, nullptr, nullptr, nullptr) != SQLITE_OK ||
        !Prepare("INSERT INTO outbox (seq, record) VALUES (?1, ?2)", &insert_) ||
        !Prepare("SELECT seq, record FROM outbox ORDER BY seq LIMIT ?1", &oldest_) ||
        !Prepare("DELETE FROM outbox WHERE seq BETWEEN ?1 AND ?2", &remove_) ||
        !Prepare("SELECT count(*) FROM outbox", &count_) ||
        !Prepare("DELETE FROM outbox WHERE seq IN (SELECT seq FROM outbox ORDER BY seq LIMIT ?1)",
                 &trim_) ||
        !Prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)", &set_meta_) ||
        !Prepare("SELECT value FROM meta WHERE key = ?1", &get_meta_)) {
      *error = sqlite3_errmsg(db_);
      return false;
    }
    install_ = MetaText("install");
    // A new file gives an empty text here; that, or any other length than 32, gets a fresh id,
    // stored at once so that the next run finds it.
    if (install_.size() != 32) {
      install_ = NewInstallId();
      if (!SetMeta("install", install_)) {
        *error = sqlite3_errmsg(db_);
        return false;
      }
    }
    // MetaInt gives 0 for a missing key, so a new file starts numbering at 1.
    next_ = std::max<std::int64_t>(1, MetaInt("next"));
    dropped_ = MetaInt("dropped");
    size_ = static_cast<std::size_t>(Count());
    return true;
  }

  const std::string& install() const override { return install_; }

  bool Append(std::vector<UploadRecord>& records) override {
    if (records.empty()) return true;
    // The work is done on copies, so a rollback needs no undoing in memory and the numbers it used
    // are given out again.
    std::int64_t next = next_;
    std::size_t size = size_;
    std::int64_t dropped = dropped_;
    // IMMEDIATE takes the write lock at the start, so waiting for another connection happens here
    // and not halfway through.
    bool ok = Exec("BEGIN IMMEDIATE");
    for (UploadRecord& r : records) {
      if (!ok) break;
      r.seq = next++;
      const std::string text = EncodeRecord(r);
      sqlite3_bind_int64(insert_, 1, r.seq);
      sqlite3_bind_text(insert_, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      ok = Done(insert_);
      ++size;
    }
    // With capacity 20000, 19990 records held and 30 added, size is 20020: the 20 lowest numbers
    // are deleted and dropped grows by 20. The trim comes after the inserts, so a batch larger
    // than the capacity loses its own oldest records too.
    if (ok && size > capacity_) {
      sqlite3_bind_int64(trim_, 1, static_cast<std::int64_t>(size - capacity_));
      ok = Done(trim_);
      dropped += static_cast<std::int64_t>(size - capacity_);
      size = capacity_;
    }
    // The first failure skips the rest, so COMMIT runs only when the records and both counters
    // were written.
    ok = ok && SetMeta("next", next) && SetMeta("dropped", dropped) && Exec("COMMIT");
    if (!ok) {
      // Autocommit is off only inside a transaction; a failed BEGIN, or an error that made SQLite
      // roll back by itself, leaves nothing to undo.
      if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
      return false;
    }
    next_ = next;
    size_ = size;
    dropped_ = dropped;
    return true;
  }

  std::vector<Stored> Oldest(std::size_t n) override {
    std::vector<Stored> out;
    sqlite3_bind_int64(oldest_, 1, static_cast<std::int64_t>(n));
    while (sqlite3_step(oldest_) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(oldest_, 1));
      // Copied here because SQLite's text pointer is only good until the next step or reset.
      out.push_back({sqlite3_column_int64(oldest_, 0),
                     std::string(text ? text : "",
                                 static_cast<std::size_t>(sqlite3_column_bytes(oldest_, 1)))});
    }
    // Ends the read, which would otherwise stay open on the database, and readies the statement
    // for the next call.
    sqlite3_reset(oldest_);
    return out;
  }

  bool Remove(std::int64_t first, std::int64_t last, bool dropped) override {
    bool ok = Exec("BEGIN IMMEDIATE");
    sqlite3_bind_int64(remove_, 1, first);
    sqlite3_bind_int64(remove_, 2, last);
    ok = ok && Done(remove_);
    // Read before SetMeta, whose own insert would replace the count of deleted rows. It is used
    // only when the delete succeeded.
    const auto gone = static_cast<std::int64_t>(sqlite3_changes(db_));
    if (ok && dropped) ok = SetMeta("dropped", dropped_ + gone);
    ok = ok && Exec("COMMIT");
    if (!ok) {
      if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
      return false;
    }
    if (dropped) dropped_ += gone;
    // The min keeps the unsigned size from wrapping below zero.
    size_ -= std::min<std::size_t>(size_, static_cast<std::size_t>(gone));
    return true;
  }

  std::size_t size() override { return size_; }
  std::int64_t dropped() override { return dropped_; }

 private:
  bool Prepare(const char* sql, sqlite3_stmt** out) {
    return sqlite3_prepare_v2(db_, sql, -1, out, nullptr) == SQLITE_OK;
  }
  bool Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // For statements that return no rows. The bindings are cleared because SQLITE_STATIC texts
  // belong to the caller and may be gone before the next use.
  static bool Done(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
  }
  // Strings are stored as text and other types as 64-bit integers; the value column has no
  // declared type, so each keeps its own. Within an open transaction the write is committed or
  // undone with it.
  template <typename T>
  bool SetMeta(const char* key, const T& value) {
    sqlite3_bind_text(set_meta_, 1, key, -1, SQLITE_STATIC);
    if constexpr (std::is_same_v<T, std::string>) {
      sqlite3_bind_text(set_meta_, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    } else {
      sqlite3_bind_int64(set_meta_, 2, value);
    }
    return Done(set_meta_);
  }
  // A missing key gives an empty string.
  std::string MetaText(const char* key) {
    std::string out;
    sqlite3_bind_text(get_meta_, 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(get_meta_) == SQLITE_ROW) {
      if (const auto* t = sqlite3_column_text(get_meta_, 0)) out = reinterpret_cast<const char*>(t);
    }
    // The key stays bound, which holds because the callers pass string literals.
    sqlite3_reset(get_meta_);
    return out;
  }
  // A missing key gives 0, the same as a stored 0.
  std::int64_t MetaInt(const char* key) {
    std::int64_t out = 0;
    sqlite3_bind_text(get_meta_, 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(get_meta_) == SQLITE_ROW) out = sqlite3_column_int64(get_meta_, 0);
    sqlite3_reset(get_meta_);
    return out;
  }
  // Scans the table, so it runs once in Open; after that size_ is kept by arithmetic.
  std::int64_t Count() {
    std::int64_t n = 0;
    if (sqlite3_step(count_) == SQLITE_ROW) n = sqlite3_column_int64(count_, 0);
    sqlite3_reset(count_);
    return n;
  }

  sqlite3* db_;
  std::size_t capacity_;
  std::string install_;
  std::int64_t next_ = 1;
  std::int64_t dropped_ = 0;
  std::size_t size_ = 0;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* oldest_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
  sqlite3_stmt* trim_ = nullptr;
  sqlite3_stmt* set_meta_ = nullptr;
  sqlite3_stmt* get_meta_ = nullptr;
};

}  // namespace

std::unique_ptr<Outbox> SqliteOutbox(const std::string& path, std::size_t capacity,
                                     std::string* error) {
  sqlite3* db = tb::analytics::OpenSqliteFile(path, error);
  if (!db) return nullptr;
  // The outbox owns the connection from here on, so the early return below closes it through the
  // destructor.
  auto outbox = std::make_unique<Sqlite>(db, capacity);
  if (!outbox->Open(error)) {
    *error = "\"" + path + "\" is not a usable outbox: " + *error;
    return nullptr;
  }
  return outbox;
}

}  // namespace tb::analytics
