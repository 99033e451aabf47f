// The HTTP client's share of a frame while a hostile promo server keeps its transfers busy:
// replies that drip a byte at a time, and bodies far over the limit. A frame's Poll must
// stay small whatever the server does; the body caps bound the memory held per transfer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "remote/tools/promo_site.h"
#include "services/http/curl_http_client.h"
#include "support/loopback_server.h"

namespace {

const std::string kPromo = std::string(TOYBOX_SOURCE_DIR) + "/content/promo";

// Polls a client with `state.range(0)` transfers to a server misbehaving as `hostile`;
// a transfer that ends is sent again, so the count holds for the whole run.
void PollAgainst(benchmark::State& state, const std::string& hostile, bool image) {
  toybox::promo::PromoSite site;
  std::string error;
  if (!site.Load(kPromo, hostile, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  tb::test::LoopbackServer server;
  site.Mount(server.http());
  server.Start();
  {
    tb::CurlHttpClient client;
    const std::string url = server.Url(image ? "/promo/squish-lab.png" : "/promo/squish-lab.txt");
    std::function<void(tb::HttpResult)> again;
    std::int64_t ended = 0;
    again = [&](tb::HttpResult) {
      ++ended;
      image ? client.GetImage(url, again) : client.GetText(url, again);
    };
    for (int i = 0; i < state.range(0); ++i) {
      image ? client.GetImage(url, again) : client.GetText(url, again);
    }
    for (auto _ : state) client.Poll();
    state.counters["transfers"] = static_cast<double>(state.range(0));
    state.counters["ended"] = static_cast<double>(ended);
  }
  site.Stop();
  server.Stop();
}

void BM_PollWhileRepliesDrip(benchmark::State& state) {
  PollAgainst(state, "drip", true);
}
BENCHMARK(BM_PollWhileRepliesDrip)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_PollWhileBodiesFlood(benchmark::State& state) {
  PollAgainst(state, "huge", true);
}
BENCHMARK(BM_PollWhileBodiesFlood)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_PollWhileTextsFlood(benchmark::State& state) {
  PollAgainst(state, "huge", false);
}
BENCHMARK(BM_PollWhileTextsFlood)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
