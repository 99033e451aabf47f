// The game in a browser page: one started session played on the page's canvas, a frame per
// animation frame of the browser, drawn by the GPU renderer on WebGL 2 and letterboxed like
// the window, with the mixer's sound through Web Audio and the sandbox's ads over the game.
// While the page is hidden the app is paused (no frames, no game or real time, sound
// suspended, a held pointer let go), as when a phone puts the app in the background. A phone
// held sideways pauses it too (SetTurned), the last picture kept under the page's prompt.
//
// The page reads what happens through the JS object Module.toyboxPage: "trace" (the trace's
// lines), "frameMs" (the work inside each frame's callback, game and draw, in milliseconds,
// the last few thousand frames), "frameAt" (the animation frame's time of each of them) and
// "firstFrameAt" (performance.now() when the first frame was on screen).
#pragma once

#include <memory>
#include <string>

#include "frontend/audio/audio_mixer.h"
#include "frontend/render/ad_presenter.h"
#include "frontend/render/gles_target.h"
#include "frontend/render/letterbox.h"
#include "frontend/render/scene_renderer.h"
#include "frontend/web/browser_input.h"
#include "frontend/web/browser_system.h"
#include "frontend/web/web_audio_output.h"

namespace toybox::runtime {
class Session;
}

namespace tb::frontend {

class BrowserPage {
 public:
  // The WebGL 2 context on `canvas` (a CSS selector), made current; 0 with a reason when the
  // browser has none. Apart from Open, so that a start may make it in a task of its own.
  static int MakeContext(const char* canvas, std::string* error);
  // Everything drawn on the canvas, on its `context` (MakeContext's, which the page owns from
  // now on, even when it fails); null with a reason when the renderer cannot start.
  static std::unique_ptr<BrowserPage> Open(toybox::runtime::Session& session,
                                           std::shared_ptr<AdPresenter> ads, const char* canvas,
                                           int context, std::string* error);
  ~BrowserPage();
  BrowserPage(const BrowserPage&) = delete;
  BrowserPage& operator=(const BrowserPage&) = delete;

  // Has the browser lay out the canvas's new size now (Open sets it), in a task of the
  // caller's, rather than in the first frame's, the longest of the start.
  void LayOut();
  // One animation frame at the browser's time `now_ms`.
  void Frame(double now_ms);
  void SetHidden(bool hidden);
  // The page shows its "turn your phone" picture over the game, paused meanwhile.
  void SetTurned(bool turned);
  WebAudioOutput& audio() { return audio_; }

 private:
  BrowserPage(toybox::runtime::Session& session, std::shared_ptr<AdPresenter> ads,
              const char* canvas);
  // Matches the canvas's pixels to its size on the page and sets the letterbox; true when the
  // canvas was resized.
  bool Fit();
  // The world as it stands, onto the canvas.
  void Draw();

  toybox::runtime::Session& session_;
  std::shared_ptr<AdPresenter> ads_;
  std::string canvas_;
  int context_ = 0;  // EMSCRIPTEN_WEBGL_CONTEXT_HANDLE
  std::unique_ptr<GlesTarget> gles_;
  SceneRenderer renderer_;
  BrowserSystem system_;
  AudioMixer mixer_;
  WebAudioOutput audio_;
  BrowserInput input_;
  Letterbox box_;
  int pixel_width_ = 0, pixel_height_ = 0;
  double last_ms_ = -1;
  bool hidden_ = false;
  bool turned_ = false;
  bool was_hidden_ = false;
};

}  // namespace tb::frontend
