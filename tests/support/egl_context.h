// An offscreen OpenGL ES 3.0 context for tests and benchmarks, made through EGL without a
// window (Mesa's surfaceless platform, else the default display with a small pbuffer).
#pragma once

#include <string>

namespace tb::testing {

class EglContext {
 public:
  EglContext();
  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  // Whether the context is current; `why` says why not.
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

 private:
  void* display_ = nullptr;
  void* context_ = nullptr;
  void* surface_ = nullptr;
  bool ok_ = false;
  std::string why_;
};

}  // namespace tb::testing
