// The collector under load: N simulated players, each posting through the game's own
// uploader (its thread, outbox, batching and gzip, libcurl), to K collector processes on
// loopback (players spread over them as a load balancer would), storing into SQLite (one
// file the K processes share) or a ClickHouse server of our own. Reports the records stored
// per second from the first hand-over to the last acknowledgement, and the 50th and 99th
// percentile of a post's time as the uploader sees it (send to answer).
//
//   toybox_bench --benchmark_filter=CollectorLoad
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "collector/collector_fixture.h"
#include "services/analytics/outbox.h"
#include "services/analytics/uploader.h"
#include "services/prefs/scratch_dir.h"
#include "support/clickhouse_server.h"
#include "support/player_simulation.h"

namespace {

using namespace std::chrono;
using toybox::collector::test::ForkedCollector;

// Times every post of the real transport.
class TimedTransport final : public tb::analytics::UploadTransport {
 public:
  TimedTransport(std::unique_ptr<UploadTransport> inner, std::mutex& m, std::vector<double>& out)
      : inner_(std::move(inner)), mutex_(m), out_(out) {}
  tb::analytics::PostResult Post(const std::string& url, const std::string& body,
                                 const std::string& key, Deadline deadline,
                                 const std::atomic<bool>& cancel) override {
    const auto start = steady_clock::now();
    auto result = inner_->Post(url, body, key, deadline, cancel);
    const double ms = duration<double, std::milli>(steady_clock::now() - start).count();
    std::lock_guard lock(mutex_);
    out_.push_back(ms);
    return result;
  }

 private:
  std::unique_ptr<UploadTransport> inner_;
  std::mutex& mutex_;
  std::vector<double>& out_;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void Load(benchmark::State& state, bool clickhouse) {
  const int players = static_cast<int>(state.range(0));
  const int processes = static_cast<int>(state.range(1));
  tb::testutil::ScratchDir dir;
  std::unique_ptr<tb::test::ClickHouseServer> server;
  if (clickhouse) {
    server = std::make_unique<tb::test::ClickHouseServer>();
    if (!server->available()) {
      state.SkipWithError(server->why().c_str());
      return;
    }
  }
  const std::string db = dir.File("collected.sqlite");
  const std::string ch = server ? server->url() : "";
  const auto open = [&](std::string* error) {
    return clickhouse ? toybox::collector::OpenClickHouseStore(ch, error)
                      : toybox::collector::OpenSqliteStore(db, error);
  };
  const std::vector<std::string> store =
      clickhouse ? std::vector<std::string>{"--clickhouse", ch} : std::vector<std::string>{"--db", db};
  {  // the tables are made once, before the processes race to make them
    std::string error;
    if (!open(&error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  const double now = duration<double>(system_clock::now().time_since_epoch()).count();
  // Each player plays its simulated days five times over (as five more sessions), so the
  // uploaders post full batches back to back for a while.
  auto simulated = tb::test::SimulatePlayers(7, players, 3, now);
  for (auto& p : simulated) {
    const auto once = p.records;
    for (int round = 1; round < 5; ++round) {
      for (auto r : once) {
        r.session += "-" + std::to_string(round);
        p.records.push_back(std::move(r));
      }
    }
  }
  std::size_t total = 0;
  for (const auto& p : simulated) total += p.records.size();

  for (auto _ : state) {
    std::vector<std::unique_ptr<ForkedCollector>> collectors;
    for (int k = 0; k < processes; ++k)
      collectors.push_back(std::make_unique<ForkedCollector>(store, 0));
    std::mutex mutex;
    std::vector<double> latencies;
    std::vector<std::unique_ptr<tb::analytics::Uploader>> uploaders;
    for (int i = 0; i < players; ++i) {
      tb::analytics::UploadSettings s;
      s.collector = collectors[static_cast<std::size_t>(i % processes)]->url();
      s.interval = 0.05;
      s.backoff_first = 0.05;
      s.backoff_max = 0.5;
      std::string error;
      auto transport = tb::analytics::CurlUploadTransport(&error);
      uploaders.push_back(std::make_unique<tb::analytics::Uploader>(
          s, tb::analytics::MemoryOutbox(100000),
          std::make_unique<TimedTransport>(std::move(transport), mutex, latencies), nullptr,
          static_cast<std::uint32_t>(i)));
    }
    const auto start = steady_clock::now();
    for (int i = 0; i < players; ++i) {
      auto records = simulated[static_cast<std::size_t>(i)].records;
      for (auto& r : records) r.seq = 0;
      uploaders[static_cast<std::size_t>(i)]->Hand(std::move(records));
    }
    for (auto& u : uploaders) {
      u->WaitStored();
      while (u->counters().waiting > 0) std::this_thread::sleep_for(milliseconds(2));
    }
    const double seconds = duration<double>(steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    std::uint64_t acked = 0;
    for (auto& u : uploaders) acked += u->counters().acked;
    uploaders.clear();
    state.counters["records_per_s"] = static_cast<double>(acked) / seconds;
    state.counters["records"] = static_cast<double>(acked);
    state.counters["posts"] = static_cast<double>(latencies.size());
    state.counters["post_p50_ms"] = Percentile(latencies, 0.50);
    state.counters["post_p99_ms"] = Percentile(latencies, 0.99);
    if (acked != total) state.SkipWithError("not every record was acknowledged");
  }
}

void BM_CollectorLoadSqlite(benchmark::State& state) {
  Load(state, false);
}
void BM_CollectorLoadClickHouse(benchmark::State& state) {
  Load(state, true);
}

// {players, collector processes}
void LoadArgs(benchmark::internal::Benchmark* b) {
  b->Args({50, 1})->Args({200, 1})->Args({200, 2})->Args({200, 4});
  b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_CollectorLoadSqlite)->Apply(LoadArgs);
BENCHMARK(BM_CollectorLoadClickHouse)->Apply(LoadArgs);

}  // namespace
