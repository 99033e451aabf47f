#include "frontend/web/browser_page.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "engine/world.h"
#include "runtime/session.h"

namespace tb::frontend {
namespace {

constexpr std::uint32_t kBar = 0x1c142c;  // the window's bars: a deep plum
// The frame times kept for the page to read.
constexpr int kKeptFrames = 4000;

// clang-format off
EM_JS(void, tb_page_frame_done, (double now_ms, double work_ms, int keep), {
  var page = Module.toyboxPage || (Module.toyboxPage = {});
  var times = page.frameMs || (page.frameMs = []);
  var at = page.frameAt || (page.frameAt = []);
  times.push(work_ms);
  at.push(now_ms);
  if (times.length > keep) {
    times.splice(0, times.length - keep);
    at.splice(0, at.length - keep);
  }
  if (!("firstFrameAt" in page)) {
    page.firstFrameAt = performance.now();
    if (Module.toyboxFirstFrame) Module.toyboxFirstFrame();
  }
});
// clang-format on

// clang-format off
EM_JS(double, tb_device_pixel_ratio, (), { return window.devicePixelRatio || 1; });
// clang-format on

}  // namespace

// Members are built in the header's order: audio_ takes a reference to mixer_, so mixer_ must stay
// declared before it.
BrowserPage::BrowserPage(toybox::runtime::Session& session, std::shared_ptr<AdPresenter> ads,
                         const char* canvas)
    : session_(session),
      ads_(std::move(ads)),
      canvas_(canvas),
      system_(session.system()),
      audio_(mixer_),
      input_(session.world(), canvas) {}

int BrowserPage::MakeContext(const char* canvas, std::string* error) {
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = EM_FALSE;
  attrs.depth = EM_FALSE;  // the renderer draws into a framebuffer of its own
  attrs.stencil = EM_FALSE;
  attrs.antialias = EM_FALSE;
  attrs.premultipliedAlpha = EM_TRUE;
  attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_LOW_POWER;
  // WebGL 2 itself has all the renderer draws with; of the extensions only the one below is
  // asked for, rather than every one the browser has (enabling each costs the start time).
  attrs.enableExtensionsByDefault = EM_FALSE;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(canvas, &attrs);
  if (context <= 0) {
    *error = "WINDOW: this browser gives no WebGL 2 context";
    return 0;
  }
  emscripten_webgl_make_context_current(context);
  // Where the browser compiles shaders in parallel, the renderer asks it whether a program
  // is done rather than waiting for it (absent from a software rasteriser such as Debian
  // chromium's).
  emscripten_webgl_enable_extension(context, "KHR_parallel_shader_compile");
  return static_cast<int>(context);
}

std::unique_ptr<BrowserPage> BrowserPage::Open(toybox::runtime::Session& session,
                                               std::shared_ptr<AdPresenter> ads, const char* canvas,
                                               int context, std::string* error) {
  std::unique_ptr<BrowserPage> page(new BrowserPage(session, std::move(ads), canvas));
  page->context_ = context;
  emscripten_webgl_make_context_current(page->context_);
  World& world = session.world();
  page->gles_ =
      GlesTarget::Create(world.screen().width, world.screen().height, ShaderDialect::kEs300, error);
  if (!page->gles_) return nullptr;
  page->gles_->SetLinksInBackground(true);

  // The device's services replace the recording ones for the page's life.
  page->system_.WireLike(session.system());  // its trace, and the parental gate at its door
  world.SetSystem(&page->system_);
  AdPresenter* presenter = page->ads_.get();
  page->renderer_.AddOverlay([presenter](PaintContext& ctx) { presenter->Draw(ctx); });
  page->input_.SetOverlay(page->ads_);
  page->Fit();
  world.log().Info("WINDOW: open (WebGL 2 in the browser)");
  return page;
}

BrowserPage::~BrowserPage() {
  // The world outlives this page and would otherwise keep a pointer to the dying system_.
  session_.world().SetSystem(&session_.system());
  // Released by hand because members are destroyed after this body, when the context would already
  // be gone.
  gles_.reset();
  if (context_ > 0) emscripten_webgl_destroy_context(context_);
}

bool BrowserPage::Fit() {
  double css_w = 0, css_h = 0;
  emscripten_get_element_css_size(canvas_.c_str(), &css_w, &css_h);
  World& world = session_.world();
  // The game draws its picture at the logical size; a canvas with more pixels than that only
  // enlarges it, which the compositor does anyway when it puts the canvas on the screen. So
  // the canvas has at most the logical picture's pixels across the letterbox: on a 3x phone
  // that is a third of the pixels to clear, copy and composite, for the same picture.
  const double fit = std::min(std::max(css_w, 1.0) / world.screen().width,
                              std::max(css_h, 1.0) / world.screen().height);
  const double ratio = std::min(tb_device_pixel_ratio(), 1.0 / fit);
  const int w = std::max(1, static_cast<int>(std::lround(css_w * ratio)));
  const int h = std::max(1, static_cast<int>(std::lround(css_h * ratio)));
  const bool resized = w != pixel_width_ || h != pixel_height_;
  if (resized) {
    emscripten_set_canvas_element_size(canvas_.c_str(), w, h);
    pixel_width_ = w;
    pixel_height_ = h;
  }
  box_ = FitLetterbox(
      world.screen().width, world.screen().height,
      {static_cast<float>(std::max(css_w, 1.0)), static_cast<float>(std::max(css_h, 1.0))},
      {static_cast<float>(w), static_cast<float>(h)});
  input_.SetLetterbox(box_);
  return resized;
}

void BrowserPage::LayOut() {
  Fit();  // the size read back: the browser lays the page out to answer
}

void BrowserPage::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (hidden) {
    input_.Cancel();
    mixer_.SetPaused(true);
    // Stays set after the page is shown again, until Frame has used it to resume the mixer and to
    // ignore the time away.
    was_hidden_ = true;
  }
}

void BrowserPage::SetTurned(bool turned) {
  if (turned == turned_) return;
  turned_ = turned;
  if (turned) {
    input_.Cancel();
    mixer_.SetPaused(true);
    was_hidden_ = true;
  }
}

void BrowserPage::Draw() {
  emscripten_webgl_make_context_current(context_);
  renderer_.Draw(session_.world(), *gles_);
  gles_->PresentTo(pixel_width_, pixel_height_, box_.x, box_.y, box_.width, box_.height, kBar);
}

void BrowserPage::Frame(double now_ms) {
  if (hidden_) return;
  const double start = emscripten_get_now();
  if (turned_) {
    // Paused under the page's picture: the game stands still, drawn again only when a turn
    // resized the canvas (which clears it).
    if (Fit()) Draw();
    return;
  }
  Fit();
  const toybox::runtime::Options& options = session_.options();
  // Time spent hidden does not count: the first frame back is a normal one.
  double dt = last_ms_ < 0 || was_hidden_ ? options.step : (now_ms - last_ms_) / 1000.0;
  if (!(dt > 0)) dt = options.step;
  last_ms_ = now_ms;
  if (was_hidden_) mixer_.SetPaused(false);
  was_hidden_ = false;

  World& world = session_.world();
  std::string why;
  // A step the page's console queued that cannot run is reported and the game goes on.
  if (!session_.Frame(dt, &why)) world.log().Error(why);
  mixer_.Sync(world, dt);
  Draw();
  // A little of what a scene built ahead will show (the loading screen's scene) is made now,
  // so that the frame that loads it mostly draws.
  renderer_.PrepareAhead(world, gles_.get());
  world.trace().Flush();
  tb_page_frame_done(now_ms, emscripten_get_now() - start, kKeptFrames);
}

}  // namespace tb::frontend
