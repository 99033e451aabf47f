// Plays a script into a world, frame by frame.
//
// Each frame, before the world steps, the runner first carries on the gestures in progress
// (a tap's release, a drag's moves), then runs every step whose "at" has come: the first
// frame whose real time is at or past "at" (within a microsecond, so float frame steps do
// not push a step one frame late). Pointer and key input is pushed into the world's input
// and so is seen by that frame; commands are called at once.
//
// A step that cannot run (an object that is not there, an unknown component or command,
// arguments that do not fit) stops the run: BeforeFrame answers false with one line.
#pragma once

#include <cstddef>
#include <functional>
#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <vector>

#include "runtime/pointer_route.h"
#include "runtime/script.h"

namespace tb {
class World;
class HeadlessSystem;
}  // namespace tb

namespace toybox::runtime {

// Writes a picture of the world as it was last drawn to `path` (PNG). Answers false with a
// reason when it cannot. Supplied by a build that has a renderer.
using ScreenshotHook =
    std::function<bool(tb::World& world, const std::string& path, std::string* error)>;

class ScriptRunner {
 public:
  ScriptRunner(Script script, tb::World& world, tb::HeadlessSystem& system,
               ScreenshotHook screenshot, std::shared_ptr<Overlay> overlay = {});

  // Runs what is due at the start of a frame whose real time will be `frame_time`.
  bool BeforeFrame(double frame_time, std::string* error);

  // Adds steps to a running script, their "at" counted from `now` (real time since start-up):
  // how a page's console or a test drives a live run.
  void Append(Script more, double now);

  // Every step has run and no gesture is in progress.
  bool finished() const { return next_ >= script_.steps.size() && gestures_.empty(); }

 private:
  // A tap waiting for its release, or a drag in progress.
  struct Gesture {
    glm::vec2 from{0.0f};
    glm::vec2 to{0.0f};
    double start = 0;
    double seconds = 0;  // 0 for a tap: up at `from` on the next frame
    bool tap = false;
  };

  bool Run(const Step& step, double frame_time, std::string* error);
  bool Resolve(const Target& target, glm::vec2* point, std::string* error) const;
  bool Call(const CallAction& call, std::string* error);
  bool Screenshot(const std::string& path, std::string* error);

  Script script_;
  tb::World& world_;
  tb::HeadlessSystem& system_;
  ScreenshotHook screenshot_;
  PointerRoute route_;
  std::size_t next_ = 0;
  std::vector<Gesture> gestures_;
};

}  // namespace toybox::runtime
