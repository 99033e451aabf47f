// Analytics kept in an SQLite table, so a run's events can be counted with SQL:
//
//   CREATE TABLE events (time REAL NOT NULL,    -- seconds since 1970 (UTC), when sent
//                        session TEXT NOT NULL, -- one value per run of the game
//                        name TEXT NOT NULL)    -- the event name as sent
//
// Events are stamped when sent and kept in a list until Flush, which the session calls at the
// end of every frame: a frame's events go in as one transaction (WAL, synchronous=NORMAL),
// so a burst of ad events costs one commit, and a kill takes at most the events not yet
// flushed. No storage work of note happens on the game's thread: a commit takes at most
// kMaxBatch events (a longer list goes in over the next frames, oldest first; the close
// stores all of it), and SQLite's own checkpoint, which would copy the log into the file and
// sync it in the middle of a frame, is off; a worker checkpoints instead (see WalSyncer),
// every kCommitsPerSync commits and at the close. Names only ever reach SQL as bound
// parameters. LogEvent may be called from any
// thread; Flush only from the main thread. A file that cannot be opened or written costs the
// events (one log line, "ANALYTICS: " prefix, for the first failure) and nothing else: the
// game goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "services/analytics/analytics_service.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tb {

class WalSyncer;
}  // namespace tb

namespace tb::analytics {

class SqliteAnalyticsSink final : public AnalyticsService {
 public:
  // The most events one Flush commits: about 0.3 ms of inserts.
  static constexpr std::size_t kMaxBatch = 200;
  // Commits between two checkpoints: each adds a page or two to the log, which so stays
  // under a MiB.
  static constexpr int kCommitsPerSync = 100;

  using Log = std::function<void(const std::string& line)>;
  using Clock = std::function<double()>;  // seconds since 1970, UTC

  // Opens or creates the file (and its folder). `session` tags every row of this run.
  SqliteAnalyticsSink(std::string path, std::string session, Log log, Clock clock = {});
  // Stores what is still waiting.
  ~SqliteAnalyticsSink() override;
  SqliteAnalyticsSink(const SqliteAnalyticsSink&) = delete;
  SqliteAnalyticsSink& operator=(const SqliteAnalyticsSink&) = delete;

  void LogEvent(std::string_view name) override;
  void Flush() override;
  std::string SessionTag() const override { return session_; }

  bool open() const { return db_ != nullptr; }
  // Events sent but not stored yet.
  std::size_t waiting() const;
  // Blocks until the checkpoints asked for so far are done (tests and benchmarks).
  void WaitForSync();
  const std::string& session() const { return session_; }

  // A fresh session tag: the start time and a random part, unique enough across runs.
  static std::string NewSessionId();

 private:
  struct Pending {
    double time;
    std::string name;
  };

  void Fail(const std::string& what);
  void CloseDb();
  // Runs one of the prepared statements that take no parameters.
  bool Step(sqlite3_stmt* statement);

  // Stores the oldest waiting events, at most `limit`; false when nothing was waiting.
  bool StoreBatch(std::size_t limit);

  mutable std::mutex mutex_;  // guards pending_ and the clock
  std::vector<Pending> pending_;
  std::vector<Pending> writing_;  // the batch being stored, oldest first; main thread only
  std::size_t written_ = 0;       // of writing_, already stored
  std::string path_;
  std::string session_;
  Log log_;
  Clock clock_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  std::unique_ptr<WalSyncer> syncer_;
  int commits_since_sync_ = 0;
  bool reported_ = false;
};

// $XDG_DATA_HOME/toybox/analytics.sqlite, else $HOME/.local/share/toybox/analytics.sqlite;
// empty when neither gives a place.
std::string DefaultAnalyticsPath();

}  // namespace tb::analytics
