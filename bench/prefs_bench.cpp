// Cost of saved-preference reads and writes through Prefs on the SQLite store, and of
// analytics events through the SQLite sink, each beside bare SQLite doing the same in the
// same run:
//   BM_BareUpsert/full     an autocommit upsert, WAL, synchronous=FULL (a sync per write)
//   BM_BareUpsert/normal   the same with synchronous=NORMAL (what the store does)
//   BM_BareEventInsert     an autocommit insert per event, WAL, FULL (an event per commit)
// Goals: a preference set within 15 us (and nothing lost on a kill: see the killed-run
// test), an analytics event within 5 us amortised over a burst of 20 in one frame.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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
  BareDb(const char* create, const char* statement, const char* synchronous) {
    sqlite3_open(dir_.File("bare.sqlite").c_str(), &db_);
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

}  // namespace
