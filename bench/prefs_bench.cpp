// Cost of saved-preference reads and durable writes through Prefs on the SQLite store.
// Each write is a committed, synced transaction, so set figures are mostly the disk's sync.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/prefs.h"
#include "services/prefs/sqlite_prefs_store.h"

namespace {

class PrefsOnDisk {
 public:
  PrefsOnDisk() : dir_(MakeDir()), store_(dir_ + "/prefs.sqlite", {}), prefs_(store_) {}
  ~PrefsOnDisk() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  tb::Prefs& prefs() { return prefs_; }

 private:
  static std::string MakeDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "toybox-prefs-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return pattern;
  }
  std::string dir_;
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

}  // namespace
