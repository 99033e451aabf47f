// The trading scene of the repository's content in a test world, with helpers to reach the
// hands, the screen and the store, tap the table's objects and wait for the duel to move.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/trace_lines.h"
#include "engine/camera.h"
#include "engine/physics.h"
#include "modes/trading/hand_controller.h"
#include "modes/trading/progress_store.h"
#include "modes/trading/trading_screen.h"
#include "support/test_world.h"

namespace toybox::testing {

class TradingWorld : public tb::testing::TestWorld {
 public:
  // Opens the trading scene on a fresh store (or on `prepare`'s keys, written first).
  explicit TradingWorld(const std::function<void(tb::Prefs&)>& prepare = {}) {
    if (prepare) prepare(prefs);
    prefs.SetObserver(
        [this](std::string_view op, std::string_view key, const tb::PrefValue* v, tb::PrefWrite) {
          // The shared sound holder's flag is not trading's.
          if (key == "Sound") return;
          const auto* n = v ? std::get_if<std::int32_t>(v) : nullptr;
          writes.push_back({std::string(op), std::string(key), n ? *n : 0});
        });
    LoadContent("game");
    Frames(1);  // every component has had its first frame
  }

  struct Write {
    std::string op, key;
    std::int32_t value = 0;  // ints only; 0 for deletes and strings
    friend bool operator==(const Write&, const Write&) = default;
  };
  std::vector<Write> writes;  // every trading write to the store since the scene first opened

  handctr& player() { return *Hand("myhand"); }
  handctr& computer() { return *Hand("enem"); }
  UiManager& screen() { return *world.FindObjectOfType<UiManager>(); }
  gamemanager& store() { return *gamemanager::instance(world); }

  // Presses and lifts the finger over the centre of a collider's object, a frame apart, as
  // the script's "tap" does.
  void Tap(const std::string& object_name) {
    tb::GameObject* o = world.Find(object_name);
    ASSERT_NE(o, nullptr) << object_name;
    tb::Camera* camera = tb::Camera::Main(world);
    ASSERT_NE(camera, nullptr);
    const glm::vec3 p = camera->WorldToScreenPoint(o->transform().position());
    world.input().PushDown({p.x, p.y});
    Frames(1);
    world.input().PushUp({p.x, p.y});
    Frames(1);
  }

  // Steps until `done` holds, at most `seconds`; answers whether it came to hold.
  bool RunUntil(const std::function<bool()>& done, double seconds = 10.0) {
    const int frames = static_cast<int>(seconds / kStep);
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      Frames(1);
    }
    return done();
  }

  // A hand with none of its moves wanted or under way.
  static bool AtRest(const handctr& h) { return !h.go && !h.add && !h.deal && !h.goback && !h.end; }
  bool BothAtRest() { return AtRest(player()) && AtRest(computer()); }

  // Runs the opening turn: the player fetches item `i`, the computer answers with its first
  // fetch, and both hands come to rest.
  void OpeningTurn(int i) {
    screen().btnobj(i);
    ASSERT_TRUE(RunUntil([&] { return computer().firstime && BothAtRest(); }));
  }

  // How many times a clip was started.
  int Plays(const std::string& clip) {
    int n = 0;
    for (const auto& l : LinesOf(world, "sound")) {
      if (l["op"] == "play" && l["clip"] == clip) ++n;
    }
    return n;
  }
  // The frame of the first play of a clip; 0 when it never played.
  std::uint64_t FirstPlayFrame(const std::string& clip) {
    for (const auto& l : LinesOf(world, "sound")) {
      if (l["op"] == "play" && l["clip"] == clip) return l["frame"].get<std::uint64_t>();
    }
    return 0;
  }
  // How many debug lines read exactly `text`.
  int LogCount(const std::string& text) {
    int n = 0;
    for (const auto& l : world.log().lines()) n += l == text ? 1 : 0;
    return n;
  }

 private:
  handctr* Hand(const char* tag) {
    handctr* h = handctr::WithTag(world, tag);
    EXPECT_NE(h, nullptr) << tag;
    return h;
  }
};

}  // namespace toybox::testing
