// Cost of saved-preference reads and writes through Prefs on the SQLite store, and of
// analytics events through the SQLite sink, each beside bare SQLite doing the same in the
// same run:
//   BM_BareUpsert/full     an autocommit upsert, WAL, synchronous=FULL (a sync per write)
//   BM_BareUpsert/normal   the same with synchronous=NORMAL (what the store's worker does)
//   BM_BareUpsertExclusive the same, NORMAL, with locking_mode=EXCLUSIVE (no file locks per
//                          commit, and no other connection or process can read the file)
//   BM_PrefsWorstFrame     the largest frame of three sets (a sync every 50 frames) on the
//                          game's thread, while the worker commits beside it
//   BM_BareEventInsert     an autocommit insert per event, WAL, FULL (an event per commit)
//   BM_AnalyticsWorstBurst/rows:N  the largest frame cost of 3,000 bursts of 20 events on a
//                          store already holding N rows, beside BM_BareBurstAutoCheckpoint/
//                          rows:N, the same bursts through bare SQLite with its automatic
//                          checkpoint (how the sink stored them before)
// Goals: a preference set within 7 us (and nothing lost on a kill: see the killed-run
// test and RecentWrites.AWriteSurvivesAKillBeforeTheWorkerCommitsIt), an analytics event within 5
// us amortised over a burst of 20 in one frame, and no burst frame over 1 ms at any store size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "engine/prefs.h"
#include "services/analytics/sqlite_analytics_sink.h"
#include "services/prefs/sqlite_prefs_store.h"

namespace {

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "toybox-prefs-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class PrefsOnDisk {
 public:
  PrefsOnDisk() : store_(dir_.File("prefs.sqlite"), {}), prefs_(store_) {}
  tb::Prefs& prefs() { return prefs_; }

 private:
  TempDir dir_;
  tb::SqlitePrefsStore store_;
  tb::Prefs prefs_;
};

void BM_PrefsSetInt(benchmark::State& state) {
  PrefsOnDisk disk;
  std::int32_t value = 0;
  for (auto _ : state) disk.prefs().SetInt("mySpeed", -300 - (value++ & 511));
}
BENCHMARK(BM_PrefsSetInt);
// The same with the worker's share: CPU time of the whole process (the worker's commits and
// checkpoints included) per set.
BENCHMARK(BM_PrefsSetInt)->MeasureProcessCPUTime()->UseRealTime();

void BM_PrefsSetString(benchmark::State& state) {
  PrefsOnDisk disk;
  const std::string names[] = {"ModeSelection", "Gameplay", "SlimeAsmr", "BaloonScene"};
  std::size_t i = 0;
  for (auto _ : state) disk.prefs().SetString("sceneName", names[i++ & 3]);
}
BENCHMARK(BM_PrefsSetString);

void BM_PrefsGetInt(benchmark::State& state) {
  PrefsOnDisk disk;
  for (int i = 0; i < 40; ++i) disk.prefs().SetInt("skin" + std::to_string(i), i);
  disk.prefs().SetInt("mySpeed", -500);
  for (auto _ : state) benchmark::DoNotOptimize(disk.prefs().GetInt("mySpeed", -300));
}
BENCHMARK(BM_PrefsGetInt);

// Bare SQLite: one prepared statement on a WAL file, autocommit, with `pragma` applied.
class BareDb {
 public:
  BareDb(const char* create, const char* statement, const char* synchronous,
         const char* locking = "PRAGMA locking_mode=NORMAL") {
    sqlite3_open(dir_.File("bare.sqlite").c_str(), &db_);
    sqlite3_exec(db_, locking, nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, synchronous, nullptr, nullptr, nullptr);
    sqlite3_exec(db_, create, nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_, statement, -1, &stmt_, nullptr);
  }
  ~BareDb() {
    sqlite3_finalize(stmt_);
    sqlite3_close(db_);
  }
  sqlite3_stmt* stmt() { return stmt_; }
  void Step() {
    if (sqlite3_step(stmt_) != SQLITE_DONE) std::abort();
    sqlite3_reset(stmt_);
  }

 private:
  TempDir dir_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

void BM_BareUpsert(benchmark::State& state) {
  BareDb db("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID",
            "INSERT INTO prefs (key, value) VALUES ('mySpeed', ?1)"
            " ON CONFLICT (key) DO UPDATE SET value = excluded.value",
            state.range(0) ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  int value = 0;
  for (auto _ : state) {
    sqlite3_bind_int(db.stmt(), 1, -300 - (value++ & 511));
    db.Step();
  }
}
BENCHMARK(BM_BareUpsert)->ArgName("full")->Arg(1)->Arg(0);

void BM_BareUpsertExclusive(benchmark::State& state) {
  BareDb db("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID",
            "INSERT INTO prefs (key, value) VALUES ('mySpeed', ?1)"
            " ON CONFLICT (key) DO UPDATE SET value = excluded.value",
            "PRAGMA synchronous=NORMAL", "PRAGMA locking_mode=EXCLUSIVE");
  int value = 0;
  for (auto _ : state) {
    sqlite3_bind_int(db.stmt(), 1, -300 - (value++ & 511));
    db.Step();
  }
}
BENCHMARK(BM_BareUpsertExclusive);

constexpr int kBurst = 20;  // ad events in one frame: a banner and an interstitial going round

void BM_AnalyticsBurst(benchmark::State& state) {
  TempDir dir;
  tb::analytics::SqliteAnalyticsSink sink(dir.File("analytics.sqlite"), "bench", {},
                                          [] { return 1.0; });
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) sink.LogEvent("BannerAdLoadedMediumEcpm");
    sink.Flush();
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_AnalyticsBurst);

void BM_BareEventInsert(benchmark::State& state) {
  BareDb db("CREATE TABLE events (time REAL NOT NULL, session TEXT NOT NULL, name TEXT NOT NULL)",
            "INSERT INTO events (time, session, name) VALUES (1.0, 'bench', "
            "'BannerAdLoadedMediumEcpm')",
            "PRAGMA synchronous=FULL");
  for (auto _ : state) db.Step();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareEventInsert);

// A store file holding `rows` events, made once per size for the whole run (10 M rows are
// about 400 MB and take a few seconds), copied nowhere: each benchmark appends to it.
const std::string& StoreWithRows(std::int64_t rows) {
  static TempDir dir;
  static std::map<std::int64_t, std::string> made;
  auto [it, fresh] = made.try_emplace(rows, dir.File(("events-" + std::to_string(rows)).c_str()));
  if (fresh) {
    sqlite3* db = nullptr;
    sqlite3_open(it->second.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE events (time REAL NOT NULL, session TEXT NOT NULL,"
                 " name TEXT NOT NULL)",
                 nullptr, nullptr, nullptr);
    const std::string fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(rows) +
        ") INSERT INTO events SELECT i * 0.01, 'earlier', 'BannerAdLoadedMediumEcpm' FROM n";
    if (rows > 0 && sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      std::abort();
    sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(db);
    // On the disk before the timing starts: the kernel writing back 400 MB of fresh pages
    // would hold up the benchmark's writes, which a player's store, long since written, never
    // sees.
    if (const int fd = open(it->second.c_str(), O_RDONLY); fd >= 0) {
      fsync(fd);
      close(fd);
    }
  }
  return it->second;
}

constexpr int kBursts = 3000;  // enough commits for SQLite's own checkpoint to come round
                               // enough commits for SQLite's own checkpoint to come round

struct ThreadUse {
  double cpu_ms;
  long waits;        // voluntary switches: blocked on the disk or a lock
  long preemptions;  // put aside for another thread: the machine was busy
};

ThreadUse ThreadNow() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  rusage use{};
  getrusage(RUSAGE_THREAD, &use);
  return {static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6,
          use.ru_nvcsw, use.ru_nivcsw};
}

// Times `burst` (one frame's events and their commit) kBursts times: the largest frame, the
// 99th percentile and the mean, in milliseconds of wall time; the most processor time one
// took (what the thread itself spent, which a busy machine does not inflate); and how many
// took over 1 ms of wall time while the thread waited in the kernel ("over_1ms_waited": the
// storage's fault) or only because it was put aside for other work ("over_1ms_preempted":
// the machine's, as other builds share it).
template <class F>
void TimeBursts(benchmark::State& state, F&& burst) {
  std::vector<double> ms;
  ms.reserve(kBursts);
  double worst_cpu = 0;
  int waited = 0, preempted = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const ThreadUse u0 = ThreadNow();
    burst();
    const ThreadUse u1 = ThreadNow();
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    worst_cpu = std::max(worst_cpu, u1.cpu_ms - u0.cpu_ms);
    if (ms.back() > 1.0) {
      if (u1.waits > u0.waits)
        ++waited;
      else if (u1.preemptions > u0.preemptions)
        ++preempted;
    }
  }
  double sum = 0;
  for (double t : ms) sum += t;
  std::sort(ms.begin(), ms.end());
  state.counters["max_ms"] = ms.back();
  state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
  state.counters["mean_ms"] = sum / static_cast<double>(ms.size());
  state.counters["max_cpu_ms"] = worst_cpu;
  state.counters["over_1ms_waited"] = waited;
  state.counters["over_1ms_preempted"] = preempted;
}

void BM_AnalyticsWorstBurst(benchmark::State& state) {
  tb::analytics::SqliteAnalyticsSink sink(StoreWithRows(state.range(0)), "bench", {},
                                          [] { return 1.0; });
  if (!sink.open()) {
    state.SkipWithError("the store did not open");
    return;
  }
  TimeBursts(state, [&] {
    for (int i = 0; i < kBurst; ++i) sink.LogEvent("BannerAdLoadedMediumEcpm");
    sink.Flush();
  });
  sink.WaitForSync();
}
BENCHMARK(BM_AnalyticsWorstBurst)
    ->ArgName("rows")
    ->Arg(0)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(kBursts)
    ->Unit(benchmark::kMicrosecond);

// The game's thread's largest frame of preference writes: a level won each frame (three
// sets), a scene change (a sync) every 50 frames, while the worker commits, checkpoints and
// empties the recent writes beside it.
void BM_PrefsWorstFrame(benchmark::State& state) {
  PrefsOnDisk disk;
  std::int32_t frame = 0;
  TimeBursts(state, [&] {
    ++frame;
    disk.prefs().SetInt("Level", frame);
    disk.prefs().SetInt("coin", frame * 3);
    disk.prefs().SetString("sceneName", (frame & 1) ? "Gameplay" : "MainMenu");
    if (frame % 50 == 0) disk.prefs().Sync();
  });
}
BENCHMARK(BM_PrefsWorstFrame)->Iterations(kBursts)->Unit(benchmark::kMicrosecond);

void BM_BareBurstAutoCheckpoint(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(StoreWithRows(state.range(0)).c_str(), &db);
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO events (time, session, name) VALUES (1.0, 'bench',"
                     " 'BannerAdLoadedMediumEcpm')",
                     -1, &insert, nullptr);
  TimeBursts(state, [&] {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kBurst; ++i) {
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  });
  sqlite3_finalize(insert);
  sqlite3_close(db);
}
BENCHMARK(BM_BareBurstAutoCheckpoint)
    ->ArgName("rows")
    ->Arg(0)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(kBursts)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
