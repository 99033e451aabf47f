// Every button a child may press carries a picture that says what it does, drawn from
// content/art: on the picture itself, the button's picture rectangle shows the picture (many
// colours, and not what the button shows without it), on every screen and panel. One action
// has one picture wherever it is offered.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "frontend/render/scene_renderer.h"
#include "modes/popit/game_manager.h"
#include "modes/trading/trading_screen.h"
#include "support/test_world.h"

namespace tb::frontend {
namespace {

using Box = std::array<float, 4>;  // x, y, w, h on screen, origin top-left

bool IsArt(const std::string& sprite) {
  return std::filesystem::exists(std::string(TOYBOX_SOURCE_DIR) + "/content/art/" + sprite +
                                 ".svg");
}

// The image that is a button's picture: its "Icon" child's, or its own when its face is a
// picture itself (the speaker, the pump, a colour drop). Null when it has none.
Image* PictureOf(GameObject& button) {
  for (std::size_t i = 0; i < button.transform().child_count(); ++i) {
    GameObject& child = button.transform().child(i)->object();
    if (child.name() != "Icon") continue;
    if (auto* image = child.GetComponent<Image>()) return image;
  }
  auto* own = button.GetComponent<Image>();
  return own && IsArt(own->sprite) ? own : nullptr;
}

std::optional<Box> RectOf(GameObject& o) {
  for (const auto& c : o.components()) {
    if (auto r = c->ScreenRect()) return *r;
  }
  return std::nullopt;
}

struct Screen {
  std::string name;
  std::string scene;
  std::function<void(testing::TestWorld&)> prepare;  // brings up the panel to look at
};

void Show(testing::TestWorld& t, const std::string& object) {
  GameObject* o = nullptr;
  for (GameObject* each : t.world.objects()) {
    if (each && each->name() == object) o = each;
  }
  ASSERT_NE(o, nullptr) << object;
  o->SetActive(true);
}

TEST(ButtonPictures, EveryButtonShowsItsPictureAndEachActionHasOne) {
  const std::vector<Screen> screens = {
      {"splash", "Splash", {}},
      {"main menu", "MainMenu", {}},
      {"loading", "FakeLoading", {}},
      {"loading again", "loading", {}},
      {"toys", "ModeSelection", {}},
      {"pop-it", "Gameplay", {}},
      {"pop-it colours", "Gameplay", [](testing::TestWorld& t) { Show(t, "ColorPanel"); }},
      {"pop-it complete", "Gameplay",
       [](testing::TestWorld& t) { toybox::GameManager::instance(t.world)->onComplete(); }},
      {"trading", "game", {}},
      {"trading won", "game", [](testing::TestWorld& t) { Show(t, "WinPanel"); }},
      {"trading lost", "game", [](testing::TestWorld& t) { Show(t, "LosePanel"); }},
      {"slime", "SlimeAsmr", {}},
      {"fruit", "FruitCollecting", {}},
      {"fruit done", "FruitCollecting", [](testing::TestWorld& t) { Show(t, "NextButton"); }},
      {"bulbs", "BulbScene", {}},
      {"lights", "LightSceneOn", {}},
      {"balloons", "BaloonScene", {}},
  };
  SceneRenderer renderer;
  std::map<std::string, std::string> picture_of_action;  // "component.command" -> sprite
  std::size_t checked = 0;
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    testing::TestWorld t;
    t.prefs.SetInt("Tutorial", 2);  // no tutorial hint over the buttons
    t.LoadContent(screen.scene);
    t.Frames(2);
    if (screen.prepare) screen.prepare(t);
    t.Seconds(1.5);  // panels and buttons have grown in
    Framebuffer with(t.world.screen().width, t.world.screen().height);
    renderer.Draw(t.world, with);
    for (Button* button : t.world.FindObjectsOfType<Button>()) {
      GameObject& o = button->object();
      if (!o.active_in_hierarchy() || !button->IsInteractable()) continue;
      if (o.GetComponent<RawImage>()) continue;  // a promo tile: its picture is downloaded
      SCOPED_TRACE(o.name());
      Image* picture = PictureOf(o);
      ASSERT_NE(picture, nullptr) << "a button without a picture";
      EXPECT_TRUE(IsArt(picture->sprite)) << picture->sprite;
      if (!button->onClick.empty()) {
        // An action is a command with its arguments (each item button fetches its own item).
        const CommandBinding& b = button->onClick[0];
        std::string action = b.component + "." + b.command;
        for (const CommandArg& arg : b.args) {
          std::visit(
              [&](const auto& v) {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                  action += " " + v;
                } else {
                  action += " " + std::to_string(v);
                }
              },
              arg);
        }
        auto [it, fresh] = picture_of_action.emplace(action, picture->sprite);
        EXPECT_EQ(it->second, picture->sprite) << action << " has two pictures";
      }
      const auto box = RectOf(picture->object());
      ASSERT_TRUE(box);
      // The picture's rectangle, as drawn, and without the picture.
      picture->SetEnabled(false);
      Framebuffer without(t.world.screen().width, t.world.screen().height);
      renderer.Draw(t.world, without);
      picture->SetEnabled(true);
      std::set<std::uint32_t> colours;
      int pixels = 0, changed = 0;
      for (int y = std::max(0, int((*box)[1]));
           y < std::min(with.height(), int((*box)[1] + (*box)[3])); ++y) {
        for (int x = std::max(0, int((*box)[0]));
             x < std::min(with.width(), int((*box)[0] + (*box)[2])); ++x) {
          ++pixels;
          colours.insert(with.row(y)[x]);
          changed += with.row(y)[x] != without.row(y)[x];
        }
      }
      ASSERT_GT(pixels, 1000) << "the picture is on screen and of a size to see";
      EXPECT_GT(colours.size(), 20u) << "a picture, not a flat colour";
      EXPECT_GT(changed, pixels / 4) << "the picture shows";
      ++checked;
    }
  }
  EXPECT_GT(checked, 60u);
}

}  // namespace
}  // namespace tb::frontend
