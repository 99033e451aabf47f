// The game's window: a resizable portrait window titled "Toybox" showing the logical
// 720 x 1280 screen letterboxed at the drawable's full (high-density) resolution.
//
// Frames are drawn on the GPU (gles_target.h) in an OpenGL ES 3.0 context (a desktop core
// context where the platform offers no ES one) and shown letterboxed. Without either, the
// window falls back to the software renderer, whose frames go up to one streaming texture of
// SDL's renderer; the environment's TOYBOX_RENDERER ("gpu" or "software") forces either. Both
// paint with the same painters (scene_renderer.h), so the window shows what headless
// screenshots write. F12 saves what the window shows (read back from the GPU or the
// renderer) as a PNG and logs where.
//
// Going to the background: the window pauses the game (no frames, no game or real time,
// audio stopped) while the app is in the background on a phone (SDL_APP_WILLENTERBACKGROUND
// until SDL_APP_DIDENTERFOREGROUND) or the window is minimised or hidden on a desktop. Losing
// the keyboard focus on a desktop does not pause: a toy keeps playing beside other windows,
// as a desktop player expects, and a held pointer is let go.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/render/framebuffer.h"
#include "frontend/render/gles_target.h"
#include "frontend/render/letterbox.h"
#include "frontend/render/scene_renderer.h"
#include "frontend/sdl/input_mapper.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace tb {
class World;
}

namespace tb::frontend {

struct WindowOptions {
  std::string title = "Toybox";
  int logical_width = 720;
  int logical_height = 1280;
  // Window size in points; 0 fits a portrait window to 90% of the display's usable height.
  // The environment's TOYBOX_WINDOW_SIZE ("360x640") overrides it.
  int width = 0;
  int height = 0;
  std::string capture_dir = "screenshots";  // where F12 writes
  // Why a capture may not be written at a path (it is one of the run's inputs), or empty
  // when it may. Null: every path may be written.
  std::function<std::string(const std::string& path)> capture_refusal;
  // Which renderer draws; TOYBOX_RENDERER ("gpu", "software") overrides kAuto.
  enum class Renderer { kAuto, kGpu, kSoftware } renderer = Renderer::kAuto;
};

class Window {
 public:
  // Opens the window (SDL video must be initialised); null with a reason when it cannot.
  // `meanwhile`, when given, runs with the window's renderer on a helper thread while the
  // window and its GL context are made (SceneRenderer::Prepare, say); what it touches is the
  // caller's to keep still until Open returns.
  static std::unique_ptr<Window> Open(const WindowOptions& options, std::string* error,
                                      const std::function<void(SceneRenderer&)>& meanwhile = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Handles every pending event: input into the world, resizes, going to the background.
  // False once the player has closed the window.
  bool PumpEvents(World& world);
  // In the background or minimised: the game should not advance.
  bool paused() const { return background_ || minimised_; }

  // Draws the world and shows it.
  void Present(World& world);
  // Writes what the window shows now as a PNG (the letterboxed picture, at drawable size).
  bool Capture(const std::string& path, std::string* error);

  // Offered every press (logical pixels) before the game: the ad presenter.
  void SetOverlay(std::shared_ptr<toybox::runtime::Overlay> overlay) {
    input_.SetOverlay(std::move(overlay));
  }
  SceneRenderer& renderer() { return renderer_; }
  // Which renderer draws and why, one line for the log.
  const std::string& renderer_note() const { return note_; }
  // The GPU's draw target (null when the software renderer draws).
  GlesTarget* gpu() const { return gpu_.get(); }
  const Letterbox& letterbox() const { return box_; }
  SDL_Window* sdl_window() const { return window_; }

 private:
  explicit Window(const WindowOptions& options);
  void UpdateLetterbox();
  // The frame into the texture: the rows that changed since the last upload.
  void Upload();
  void HandleWindowEvent(World& world, int event);
  // The GPU path: a GL context and its draw target; false (with the reason) when none.
  bool OpenGpu(std::string* why);
  bool OpenSoftware(std::string* error);
  bool CaptureGpu(const std::string& path, std::string* error);
  void WriteCapture(World& world);  // F12: the next numbered PNG, logged

  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdl_renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  void* gl_context_ = nullptr;  // SDL_GLContext
  World* shown_ = nullptr;      // the world last presented: a capture draws it again
  std::unique_ptr<GlesTarget> gpu_;
  std::string note_;
  // What the software renderer draws into (a screen of pixels and depths): made only when
  // it draws, since the GPU draws into a frame of its own.
  std::optional<Framebuffer> frame_;
  SceneRenderer renderer_;
  InputMapper input_;
  Letterbox box_;
  bool background_ = false;
  bool minimised_ = false;
  bool reorder_ = false;  // the texture holds RGBA bytes (the frame's red and blue swapped)
  std::vector<std::uint32_t> staged_;  // what the texture was last given, row by row
  bool texture_filled_ = false;        // staged_ is in the texture
  // The next capture's file: toybox-N.png in the capture folder.
  std::string CapturePath();

  bool capture_requested_ = false;
  int captures_ = 0;
};

}  // namespace tb::frontend
