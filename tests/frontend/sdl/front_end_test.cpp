// What the front end adds around the renderer: screenshots without a display, visible
// pressed states, and SDL input mapped to the engine's one touch-like pointer.
#include "frontend/sdl/front_end.h"

#include <SDL_events.h>
#include <SDL_touch.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cli/run.h"
#include "engine/input.h"
#include "frontend/render/scene_renderer.h"
#include "frontend/sdl/input_mapper.h"
#include "support/scoped_env.h"
#include "support/test_world.h"

namespace tb::frontend {
namespace {

std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("toybox-fe-" + std::to_string(::getpid()) + "-" + name);
}

glm::vec2 CentreOf(World& world, const std::string& name) {
  for (GameObject* o : world.objects()) {
    if (!o || o->name() != name || !o->active_in_hierarchy()) continue;
    for (const auto& c : o->components()) {
      if (auto r = c->ScreenRect()) return {(*r)[0] + (*r)[2] / 2, (*r)[1] + (*r)[3] / 2};
    }
  }
  ADD_FAILURE() << "no " << name;
  return {};
}

TEST(FrontEnd, ScreenshotHookWritesAPngWithoutADisplay) {
  testing::TestWorld t;
  t.LoadContent("MainMenu");
  t.Frames(2);
  const std::filesystem::path path = TempPath("shots") / "menu.png";
  std::string error;
  toybox::runtime::FrontEnd fe = toybox::frontend::MakeFrontEnd();
  ASSERT_TRUE(fe.screenshot);
  ASSERT_TRUE(fe.screenshot(t.world, path.string(), &error)) << error;
  std::ifstream in(path, std::ios::binary);
  char magic[8] = {};
  in.read(magic, 8);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  EXPECT_GT(std::filesystem::file_size(path), 4000u);  // a drawn menu, not a flat colour
  std::filesystem::remove_all(path.parent_path());

  EXPECT_FALSE(fe.screenshot(t.world, "/proc/no-such-dir/x.png", &error));
  EXPECT_NE(error.find("SCREENSHOT"), std::string::npos);
}

TEST(FrontEnd, PressedButtonLooksPressedUntilLetGo) {
  testing::TestWorld t;
  t.LoadContent("MainMenu");
  t.Frames(2);
  SceneRenderer renderer;
  const glm::vec2 play = CentreOf(t.world, "PlayButton");
  auto picture = [&] {
    Framebuffer f(t.world.screen().width, t.world.screen().height);
    renderer.Draw(t.world, f);
    return f.pixels();
  };
  const auto rest = picture();
  t.world.input().PushDown(play);
  t.Frames(1);
  const auto pressed = picture();
  EXPECT_NE(rest, pressed);
  // Let go away from the button: no click, and the button is back as it was.
  t.world.input().PushMove({10, 10});
  t.world.input().PushUp({10, 10});
  t.Frames(1);
  EXPECT_EQ(picture(), rest);
}

// With no display SDL would fall back to a driver that draws nowhere; the program says so
// and stops instead of playing a game nobody can see.
TEST(FrontEnd, NoDisplayMeansNoInvisibleWindow) {
  testing::ScopedEnv display("DISPLAY", nullptr);
  testing::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  testing::ScopedEnv video("SDL_VIDEODRIVER", nullptr);
  testing::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
  toybox::cli::Program program;
  program.register_types = toybox::RegisterGame;
  program.front_end = toybox::frontend::MakeFrontEnd();
  const std::vector<std::string> args = {"--seconds", "1", "--prefs", ""};
  std::ostringstream out, err;
  EXPECT_EQ(toybox::cli::Main(args, program, out, err), 1);
  EXPECT_NE(err.str().find("WINDOW: no display"), std::string::npos) << err.str();
}

SDL_Event MouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.which = which;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event MouseMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

TEST(InputMapper, MouseIsAFingerOnlyWhileHeld) {
  testing::TestWorld t;
  Input& input = t.world.input();
  InputMapper mapper;
  // A 360 x 640 window shows the 720 x 1280 screen at half size.
  const Letterbox box = FitLetterbox(720, 1280, {360, 640}, {360, 640});
  EXPECT_FALSE(mapper.Handle(MouseMotion(100, 100), t.world, box));  // hovering does nothing
  t.Frames(1);
  EXPECT_FALSE(input.held());

  EXPECT_TRUE(mapper.Handle(MouseButton(SDL_MOUSEBUTTONDOWN, 180, 320), t.world, box));
  t.Frames(1);
  EXPECT_TRUE(input.held());
  EXPECT_EQ(input.position(), glm::vec2(360, 640));
  EXPECT_TRUE(mapper.Handle(MouseMotion(90, 160), t.world, box));
  // A second finger while the mouse holds the pointer is ignored.
  EXPECT_FALSE(mapper.Handle(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f), t.world, box));
  t.Frames(1);
  EXPECT_EQ(input.position(), glm::vec2(180, 320));
  EXPECT_TRUE(mapper.Handle(MouseButton(SDL_MOUSEBUTTONUP, 90, 160), t.world, box));
  t.Frames(1);
  EXPECT_FALSE(input.held());

  // Mouse events SDL makes from touches would count a tap twice.
  EXPECT_FALSE(
      mapper.Handle(MouseButton(SDL_MOUSEBUTTONDOWN, 180, 320, SDL_TOUCH_MOUSEID), t.world, box));
}

TEST(InputMapper, FingersAndTheLetterboxBars) {
  testing::TestWorld t;
  Input& input = t.world.input();
  InputMapper mapper;
  // A wide 1280 x 640 window: the picture is 360 wide in the middle, bars on both sides.
  const Letterbox box = FitLetterbox(720, 1280, {1280, 640}, {1280, 640});
  EXPECT_FALSE(mapper.Handle(MouseButton(SDL_MOUSEBUTTONDOWN, 20, 320), t.world, box));
  EXPECT_FALSE(mapper.held());

  EXPECT_TRUE(mapper.Handle(Finger(SDL_FINGERDOWN, 3, 0.5f, 0.25f), t.world, box));
  t.Frames(1);
  EXPECT_TRUE(input.held());
  EXPECT_EQ(input.position(), glm::vec2(360, 320));
  EXPECT_FALSE(mapper.Handle(Finger(SDL_FINGERMOTION, 4, 0.5f, 0.5f), t.world, box));  // another
  // Sliding onto a bar keeps the pointer on the picture's edge.
  EXPECT_TRUE(mapper.Handle(Finger(SDL_FINGERMOTION, 3, 0.0f, 0.5f), t.world, box));
  t.Frames(1);
  EXPECT_EQ(input.position(), glm::vec2(0, 640));
  // Going to the background lets the held pointer go.
  mapper.Cancel(t.world);
  t.Frames(1);
  EXPECT_FALSE(input.held());
  EXPECT_FALSE(mapper.held());
}

}  // namespace
}  // namespace tb::frontend
