// Scripts: timed input for a run, as a JSON array of steps.
//
//   [{"at": 8, "call": {"component": "mainMenu", "command": "playBtn", "args": []}},
//    {"at": 9, "tap": "PlayButton"},
//    {"at": 10, "drag": {"from": [100, 200], "to": "Bin", "seconds": 0.5}}]
//
// Every step has "at" (real time since start-up, seconds, >= 0) and exactly one action:
//   call        {"component": TYPE, "command": NAME, "args": [...]?, "object": NAME?}
//   tap         TARGET          down this frame, up at the same point the next frame
//   down/move/up TARGET
//   drag        {"from": TARGET, "to": TARGET, "seconds": S}
//   key         "A"
//   screenshot  "PATH.png"
//   offline     true | false
// A TARGET is an object name (the centre of its screen rectangle, looked up when the step
// runs) or a screen point [x, y] (pixels, origin top-left).
//
// Steps may be written in any order: they run sorted by "at", and steps with the same "at"
// in the order written. Loading checks the shape of every step; whether the objects,
// components and commands exist is only known when a step runs.
#pragma once

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace toybox::runtime {

struct Target {
  std::string object;  // empty: `point` is meant
  glm::vec2 point{0.0f};
};

struct CallAction {
  std::string component;
  std::string command;
  nlohmann::json args = nlohmann::json::array();  // checked against the command when run
  std::string object;                             // empty: the first carrier of `component`
};

struct TapAction {
  Target target;
};

struct PointerAction {
  enum Kind { Down, Move, Up } kind;
  Target target;
};

struct DragAction {
  Target from;
  Target to;
  double seconds = 0;
};

struct KeyAction {
  std::string key;
};

struct ScreenshotAction {
  std::string path;
};

struct OfflineAction {
  bool offline = true;
};

using Action = std::variant<CallAction, TapAction, PointerAction, DragAction, KeyAction,
                            ScreenshotAction, OfflineAction>;

struct Step {
  double at = 0;
  int number = 0;  // 1-based place in the file, for messages
  Action action;
};

struct Script {
  std::vector<Step> steps;  // sorted by `at`, stable
};

// On failure answers nullopt and sets `error` to one line ("step 3: ...").
std::optional<Script> ParseScript(std::string_view text, std::string* error);
// Reads and parses a file; errors start with the file name.
std::optional<Script> LoadScript(const std::string& path, std::string* error);

// How a step reads in messages: "step 3 (at 8 s, tap)".
std::string Describe(const Step& step);

}  // namespace toybox::runtime
