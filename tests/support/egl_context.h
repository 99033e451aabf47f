// An offscreen OpenGL ES 3.0 context (or a desktop core one) for tests and benchmarks, made
// through EGL without a window (Mesa's surfaceless platform, else the default display with a
// small pbuffer).
#pragma once

#include <string>

namespace tb::testing {

class EglContext {
 public:
  enum class Api {
    kEs3,         // OpenGL ES 3.0
    kDesktopCore  // a desktop OpenGL 3.3 core profile, as a desktop without ES offers
  };
  explicit EglContext(Api api = Api::kEs3);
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
