#include "runtime/startup_marks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__linux__)
#include <time.h>
#include <unistd.h>
#endif

namespace toybox::runtime {

namespace {

using Clock = std::chrono::steady_clock;

// The peak resident set so far in KiB (0 where /proc has none).
long PeakKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// How long the process had run before the first mark, in milliseconds (negative when unknown):
// its start from /proc/self/stat (field 22, clock ticks since boot) against the boot clock.
double MsBeforeFirstMark() {
#if defined(__linux__)
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name (field 2) may hold spaces: count fields after its closing parenthesis.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && rest >> field; ++i) {
  }
  unsigned long long start_ticks = 0;
  if (!(rest >> start_ticks)) return -1;
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (now.tv_sec + now.tv_nsec * 1e-9 - start_ticks / ticks) * 1000.0;
#else
  return -1;
#endif
}

}  // namespace

bool StartupMarksOn() {
  static const bool on = [] {
    const char* v = std::getenv("TOYBOX_STARTUP_TIMES");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return on;
}

void StartupMark(std::string_view what) {
  if (!StartupMarksOn()) return;
  static const Clock::time_point first = Clock::now();
  static const bool said_before = [] {
    if (const double before = MsBeforeFirstMark(); before >= 0) {
      std::fprintf(stderr, "startup  %7.1f ms before main (the kernel's clock ticks)\n", before);
    }
    return true;
  }();
  (void)said_before;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - first).count();
  std::fprintf(stderr, "startup  %7.1f ms  peak %6.1f MiB  %.*s\n", ms, PeakKib() / 1024.0,
               static_cast<int>(what.size()), what.data());
}

}  // namespace toybox::runtime
