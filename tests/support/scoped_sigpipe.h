// SIGPIPE ignored for a scope and put back as it was afterwards. A test server whose client
// hangs up mid-reply must not end the test run, and the tests after it must find the process
// as it was.
#pragma once

#include <csignal>

namespace tb::testing {

class ScopedSigpipeIgnored {
 public:
  ScopedSigpipeIgnored() : old_(std::signal(SIGPIPE, SIG_IGN)) {}
  ~ScopedSigpipeIgnored() { std::signal(SIGPIPE, old_); }
  ScopedSigpipeIgnored(const ScopedSigpipeIgnored&) = delete;
  ScopedSigpipeIgnored& operator=(const ScopedSigpipeIgnored&) = delete;

 private:
  void (*old_)(int);
};

}  // namespace tb::testing
