#include "cli/run.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "cli/options.h"
#include "engine/log.h"
#include "runtime/script.h"
#include "runtime/session.h"
#include "runtime/startup_marks.h"

namespace toybox::cli {
namespace {

// Every refusal is one line, whatever the file or argument it quotes holds.
int Refuse(std::ostream& err, std::string_view what) {
  err << "toybox: " << tb::OneLine(what) << '\n';
  return kExitBadInput;
}

}  // namespace

using runtime::Session;

int RunHeadless(Session& session, std::ostream& err) {
  const Options& options = session.options();
  const std::uint64_t frames = options.FrameLimit();
  for (std::uint64_t i = 0; i < frames; ++i) {
    std::string error;
    if (!session.Frame(options.step, &error)) return Refuse(err, error);
  }
  return kExitOk;
}

std::uint32_t SeedFromClock() {
  static std::atomic<std::uint64_t> calls{0};
  const auto now =
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // A 64-bit mix (splitmix64's finaliser) so nearby clock values give unrelated seeds.
  std::uint64_t x = now + 0x9e3779b97f4a7c15ull * (calls.fetch_add(1) + 1);
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  x ^= x >> 31;
  return static_cast<std::uint32_t>(x ^ (x >> 32));
}

int Main(std::span<const std::string> args, const Program& program, std::ostream& out,
         std::ostream& err) {
  runtime::StartupMark("main");
  ParseResult parsed = ParseOptions(args, Defaults::FromEnvironment());
  if (!parsed.options) return Refuse(err, parsed.error + " (toybox --help lists the options)");
  Options& options = *parsed.options;
  if (options.help) {
    out << UsageText();
    return kExitOk;
  }

  runtime::Script script;
  if (!options.script.empty()) {
    std::string error;
    auto loaded = runtime::LoadScript(options.script, &error);
    if (!loaded) return Refuse(err, "script " + error);
    script = std::move(*loaded);
  }

  const bool windowed = !options.headless && program.front_end.run_windowed;
  // Before any thread of the session's starts (runtime::FrontEnd::start_windowed); whether it
  // worked is the window's to find out and say.
  const std::shared_ptr<void> started =
      windowed && program.front_end.start_windowed ? program.front_end.start_windowed() : nullptr;
  if (!options.seed) options.seed = windowed && program.seed_source ? program.seed_source() : 0;
  Session::Setup setup;
  setup.register_types = program.register_types;
  setup.screenshot = program.front_end.screenshot;
  setup.overlay = program.front_end.overlay;
  if (windowed)
    setup.default_ads = (std::filesystem::path(options.content) / runtime::kWindowAds).string();
  setup.out = &out;
  setup.err = &err;
  // Until a window exists, a plain `toybox` shows what it played as its trace.
  setup.trace_to_out_by_default = !options.headless && !windowed;
  std::string error;
  auto session = Session::Open(options, std::move(script), setup, &error);
  if (!session) return Refuse(err, error);
  runtime::StartupMark("session open");
  if (!session->Start(&error)) return Refuse(err, error);
  runtime::StartupMark("first scene built");
  const int code = windowed ? program.front_end.run_windowed(*session) : RunHeadless(*session, err);
  session.reset();
  runtime::StartupMark("session closed");
  if (windowed && program.front_end.ends_process) {
    // The session is closed (its preferences, trace and events written and synced); what is
    // left, the window and the driver's state, the system takes back with the process.
    out.flush();
    err.flush();
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}

}  // namespace toybox::cli
