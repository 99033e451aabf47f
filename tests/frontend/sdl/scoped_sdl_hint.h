// An SDL hint for a scope, at override priority: a test's own choice (of an audio or video
// driver, say) outranks the caller's environment (SDL_AUDIODRIVER=dummy, which the README
// suggests for silence, would otherwise win), and the hint is reset afterwards, so the next
// test in the process meets SDL as it was.
#pragma once

#include <SDL.h>

#include <string>

namespace tb::testing {

class ScopedSdlHint {
 public:
  ScopedSdlHint(const char* name, const char* value) : name_(name) {
    SDL_SetHintWithPriority(name, value, SDL_HINT_OVERRIDE);
  }
  ~ScopedSdlHint() { SDL_ResetHint(name_.c_str()); }
  ScopedSdlHint(const ScopedSdlHint&) = delete;
  ScopedSdlHint& operator=(const ScopedSdlHint&) = delete;

 private:
  std::string name_;
};

}  // namespace tb::testing
