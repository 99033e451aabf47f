// A test world on the "Gameplay" content, with a finger: presses, slides and releases at
// the screen points of scene objects, one frame per step.
#pragma once

#include <gtest/gtest.h>

#include <glm/vec2.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ads/fake_ad_layer.h"
#include "app/trace_lines.h"
#include "engine/camera.h"
#include "modes/popit/fidget_manager.h"
#include "modes/popit/game_manager.h"
#include "modes/popit/level_handling.h"
#include "modes/popit/object_dragging.h"
#include "modes/popit/pop_down2.h"
#include "support/shared_content.h"
#include "support/test_world.h"

namespace toybox::testing {

class PopitWorld {
 public:
  // Loads "Gameplay" showing `board`; with `tutorial_done` the saved tutorial is over.
  // With `ads` a live ad service (music at 0.5) is there before the scene loads.
  explicit PopitWorld(int board = 0, bool tutorial_done = false, bool ads = false) {
    if (ads) AddAdService(t.world);
    t.prefs.SetInt("Fidget", board);
    if (tutorial_done) t.prefs.SetInt("Tutorial", 2);
    t.world.trace().SetObjects(true);
    // Prefs writes as the program traces them.
    t.prefs.SetObserver(
        [this](std::string_view op, std::string_view key, const tb::PrefValue* v, tb::PrefWrite) {
          nlohmann::ordered_json fields{{"op", op}, {"key", key}};
          if (v) std::visit([&fields](const auto& x) { fields["value"] = x; }, *v);
          t.world.trace().Emit("prefs", std::move(fields));
        });
    tb::testing::StartOnSharedContent(t.world, "Gameplay");
    t.Frames(1);
  }

  // Shows another board by reloading the scene, as the advance commands do.
  void Reload(int board) {
    t.prefs.SetInt("Fidget", board);
    t.world.LoadSceneNow(t.world.ScenePosition("Gameplay"));
    t.Frames(1);
  }

  tb::GameObject& Object(const std::string& name) {
    tb::GameObject* o = t.world.Find(name);
    EXPECT_NE(o, nullptr) << name;
    if (!o) throw std::runtime_error("no active object " + name);
    return *o;
  }
  GameManager& game() { return *GameManager::instance(t.world); }
  LevelHandling& handler() { return *LevelHandling::instance(t.world); }
  ObjectDragging& piece(int k) {
    return *Object("Piece" + std::to_string(k)).GetComponent<ObjectDragging>();
  }
  int piece_count() { return LevelHandling::instance(t.world)->totalElements; }

  glm::vec2 ScreenOf(const tb::GameObject& o) {
    const glm::vec3 p = tb::Camera::Main(t.world)->WorldToScreenPoint(o.transform().position());
    return {p.x, p.y};
  }
  glm::vec2 ScreenOf(const std::string& name) { return ScreenOf(Object(name)); }

  void Down(glm::vec2 p, int frames = 1) {
    t.world.input().PushDown(p);
    t.Frames(frames);
  }
  void Move(glm::vec2 p, int frames = 1) {
    t.world.input().PushMove(p);
    t.Frames(frames);
  }
  void Up(glm::vec2 p, int frames = 1) {
    t.world.input().PushUp(p);
    t.Frames(frames);
  }

  // Presses piece k at its centre, slides onto place k, waits for the trigger, releases.
  void DropPieceOnPlace(int k) {
    Down(ScreenOf("Piece" + std::to_string(k)));
    Move(ScreenOf("Place" + std::to_string(k)), 3);
    Up(ScreenOf("Place" + std::to_string(k)));
  }
  void SolvePuzzle() {
    for (int k = 1; k <= piece_count(); ++k) DropPieceOnPlace(k);
  }
  // Bubble names of the live bubble set, in the order of its list.
  std::vector<std::string> Bubbles() {
    std::vector<std::string> out;
    for (const auto& b : FidgetManager::instance(t.world)->fidgetBubble) {
      out.push_back(b->name());
    }
    return out;
  }
  // One finger slide over the named bubbles, a frame on each.
  void Slide(const std::vector<std::string>& bubbles) {
    Down(ScreenOf(bubbles.front()));
    for (std::size_t i = 1; i < bubbles.size(); ++i) Move(ScreenOf(bubbles[i]));
    Up(ScreenOf(bubbles.back()));
  }

  // Drags every piece home-to-place, taps colour `colour`, waits for the pop-it view.
  void PlayToPopping(int colour = 0) {
    SolvePuzzle();
    t.Seconds(1.2);
    game().setColor(colour);
    t.Frames(2);
  }

  int Vibrations() const { return t.system.vibrations; }

  // Trace lines of `kind` whose `field` equals `value`.
  std::vector<Line> Lines(const std::string& kind, const std::string& field,
                          const std::string& value) {
    std::vector<Line> out;
    for (const auto& l : LinesOf(t.world, kind)) {
      if (l.contains(field) && l[field] == value) out.push_back(l);
    }
    return out;
  }
  // "object" lines switching `name` on.
  int Activations(const std::string& name) {
    int n = 0;
    for (const auto& l : Lines("object", "object", name)) n += l["active"] == true;
    return n;
  }

  tb::testing::TestWorld t;
};

}  // namespace toybox::testing
