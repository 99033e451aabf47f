// Where the program's start-up spends its time and memory. With TOYBOX_STARTUP_TIMES set
// (to anything but "" or "0"), every mark writes one line on stderr:
//   startup   41.2 ms  peak  52.3 MiB  content read
// the time since main began, the process's peak resident memory so far (VmHWM) and what was
// just done. The first line also tells how long the process ran before main (loading and
// linking its libraries), as the kernel counts it (in steps of a clock tick). Without the
// variable a mark costs one test of a flag.
#pragma once

#include <string_view>

namespace toybox::runtime {

// Whether marks are written (read once from the environment).
bool StartupMarksOn();
// Writes the line for `what` when marks are on.
void StartupMark(std::string_view what);

}  // namespace toybox::runtime
