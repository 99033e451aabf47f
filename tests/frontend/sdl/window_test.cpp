// The window shows what the software renderer drew: its colours as they are, whichever byte
// order the renderer's texture takes, and every change of the picture, however small, while
// an unchanged picture is not sent again. On SDL's offscreen video driver (no display needed);
// skipped where no window can be opened.
#include "frontend/sdl/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/camera.h"
#include "frontend/sdl/scoped_sdl_hint.h"
#include "services/http/image_decoder.h"
#include "support/test_world.h"

namespace tb::frontend {
namespace {

// SDL's offscreen video, whatever the caller's SDL_VIDEODRIVER says.
struct OffscreenVideo {
  OffscreenVideo() { ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
  ~OffscreenVideo() {
    if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  testing::ScopedSdlHint driver{SDL_HINT_VIDEODRIVER, "offscreen"};
  bool ok = false;
};

// The window's picture (RGBA bytes), as F12 saves it.
HttpImage Shown(Window& window) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("toybox-window-test-" + std::to_string(::getpid()) + ".png"))
                               .string();
  std::string err;
  EXPECT_TRUE(window.Capture(path, &err)) << err;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  auto image = DecodeImage(bytes, 8192, 8192, &err);
  EXPECT_TRUE(image) << err;
  return image ? *image : HttpImage{};
}

// Red, green, blue at (x, y) of a shown picture, as "r g b".
std::string At(const HttpImage& image, int x, int y) {
  if (x >= image.width || y >= image.height) return "outside";
  const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

TEST(Window, ShowsTheColoursDrawnAndEveryChange) {
  OffscreenVideo video;
  if (!video.ok) GTEST_SKIP() << "no offscreen video: " << SDL_GetError();
  testing::TestWorld t;
  auto* camera = t.world.CreateObject("Main Camera").AddComponent<Camera>();
  camera->backgroundColor = {1.0f, 0.5f, 0.0f, 1.0f};  // red and blue apart: no swap hides
  // A small square drawn over the picture, in a colour the test changes.
  std::uint32_t square = 0xff0000ffu;
  WindowOptions options;
  options.width = 360;  // half the logical size: 2 frame pixels to a window pixel
  options.height = 640;
  options.renderer = WindowOptions::Renderer::kSoftware;
  std::string err;
  auto window = Window::Open(options, &err);
  if (!window) GTEST_SKIP() << err;
  window->renderer().AddOverlay([&](PaintContext& ctx) {
    QuadStyle style;
    style.tint = {((square >> 16) & 0xffu) / 255.0f, ((square >> 8) & 0xffu) / 255.0f,
                  (square & 0xffu) / 255.0f, 1.0f};
    DrawQuad(ctx.frame, ScreenQuad{{200.0f, 600.0f}, {40.0f, 0.0f}, {0.0f, 40.0f}}, style);
  });

  window->Present(t.world);
  HttpImage shown = Shown(*window);
  ASSERT_GT(shown.width, 0);
  const int k = shown.width / 360;  // window pixels per point on a high-density screen
  EXPECT_EQ(At(shown, 20 * k, 20 * k), "255 128 0");
  EXPECT_EQ(At(shown, 110 * k, 310 * k), "0 0 255");

  // The square alone changes: only those rows differ from the last frame.
  square = 0xff00ff00u;
  window->Present(t.world);
  shown = Shown(*window);
  EXPECT_EQ(At(shown, 110 * k, 310 * k), "0 255 0");
  EXPECT_EQ(At(shown, 20 * k, 20 * k), "255 128 0");

  // The whole picture changes; then nothing does, and the window keeps showing it.
  camera->backgroundColor = {0.0f, 0.25f, 1.0f, 1.0f};
  window->Present(t.world);
  window->Present(t.world);
  shown = Shown(*window);
  EXPECT_EQ(At(shown, 20 * k, 20 * k), "0 64 255");
  EXPECT_EQ(At(shown, 350 * k, 630 * k), "0 64 255");
  EXPECT_EQ(At(shown, 110 * k, 310 * k), "0 255 0");
}

}  // namespace
}  // namespace tb::frontend
