#include "frontend/sdl/window.h"

#include <GLES3/gl3.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/world.h"
#include "frontend/render/palette.h"

namespace tb::frontend {

namespace {

// The bars around the picture: a deep plum, darker than anything in the palette's scenes.
constexpr Uint8 kBar[3] = {28, 20, 44};

// Copies a row of the frame into what the texture was last given (red and blue swapped when
// `reorder`); answers whether anything changed. One pass without branches: vector code.
template <bool kReorder>
bool StageRow(const std::uint32_t* __restrict in, std::uint32_t* __restrict staged, int n) {
  std::uint32_t changed = 0;
  for (int i = 0; i < n; ++i) {
    std::uint32_t c = in[i];
    if constexpr (kReorder) c = (c & 0xff00ff00u) | ((c >> 16) & 0xffu) | ((c & 0xffu) << 16);
    changed |= c ^ staged[i];
    staged[i] = c;
  }
  return changed != 0;
}

// The same, as one 0xRRGGBB word (the GPU path).
constexpr std::uint32_t kBarColour = (28u << 16) | (20u << 8) | 44u;

void SizeFromEnvironment(int& w, int& h) {
  const char* env = std::getenv("TOYBOX_WINDOW_SIZE");
  int ew = 0, eh = 0;
  if (env && std::sscanf(env, "%dx%d", &ew, &eh) == 2 && ew > 0 && eh > 0) {
    w = ew;
    h = eh;
  }
}

}  // namespace

Window::Window(const WindowOptions& options) : options_(options) {}

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string* error,
                                     const std::function<void(SceneRenderer&)>& meanwhile) {
  int w = options.width, h = options.height;
  SizeFromEnvironment(w, h);
  if (w <= 0 || h <= 0) {
    SDL_Rect usable{0, 0, 1280, 800};
    SDL_GetDisplayUsableBounds(0, &usable);
    h = std::max(320, usable.h * 9 / 10);
    w = h * options.logical_width / options.logical_height;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // The game handles touches itself; SDL's mouse events made from touches would double them.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // Clicking an unfocused window should still press what is under the pointer.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");

  WindowOptions::Renderer choice = options.renderer;
  const char* env = std::getenv("TOYBOX_RENDERER");
  if (choice == WindowOptions::Renderer::kAuto && env && *env) {
    const std::string asked = env;
    if (asked == "gpu") {
      choice = WindowOptions::Renderer::kGpu;
    } else if (asked == "software") {
      choice = WindowOptions::Renderer::kSoftware;
    } else {
      if (error) *error = "WINDOW: TOYBOX_RENDERER is \"" + asked + "\" (gpu or software)";
      return nullptr;
    }
  }
  const bool try_gpu = choice != WindowOptions::Renderer::kSoftware;
  if (try_gpu) {
    // Frames are drawn straight into the window's own buffer, 3D and all, so it has a depth
    // buffer (without one, every frame is drawn offscreen and copied in).
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  }

  std::unique_ptr<Window> win(new Window(options));
  // The helper has the renderer to itself until Open returns, whichever way it does (the
  // window is let go after the helper is done with it).
  struct Helper {
    std::thread thread;
    ~Helper() {
      if (thread.joinable()) thread.join();
    }
  } helper;
  if (meanwhile) {
    helper.thread = std::thread([&meanwhile, &renderer = win->renderer_] { meanwhile(renderer); });
  }
  win->window_ = SDL_CreateWindow(
      options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (try_gpu ? SDL_WINDOW_OPENGL : 0));
  if (!win->window_ && try_gpu && choice == WindowOptions::Renderer::kAuto) {
    win->window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                         h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  }
  if (!win->window_) {
    if (error) *error = std::string("WINDOW: could not open a window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(win->window_, options.logical_width / 4, options.logical_height / 4);
  std::string why = "not asked for";
  if (try_gpu && (SDL_GetWindowFlags(win->window_) & SDL_WINDOW_OPENGL) && win->OpenGpu(&why)) {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* device = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    win->note_ = std::string("WINDOW: drawing on the GPU (") + (version ? version : "?") + ", " +
                 (device ? device : "?") + ")";
  } else if (choice == WindowOptions::Renderer::kGpu) {
    if (error) *error = "WINDOW: no GPU renderer: " + why;
    return nullptr;
  } else {
    if (!win->OpenSoftware(error)) return nullptr;
    win->note_ =
        choice == WindowOptions::Renderer::kSoftware
            ? "WINDOW: drawing with the software renderer (as asked)"
            : "WINDOW: no OpenGL ES 3.0 context (" + why + "); drawing with the software renderer";
  }
  win->UpdateLetterbox();
  return win;
}

bool Window::OpenGpu(std::string* why) {
  // OpenGL ES 3.0 first (what phones and browsers have), else a desktop core context.
  struct Attempt {
    int profile, major, minor;
    ShaderDialect dialect;
  };
  const Attempt attempts[] = {{SDL_GL_CONTEXT_PROFILE_ES, 3, 0, ShaderDialect::kEs300},
                              {SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, ShaderDialect::kCore330}};
  for (const Attempt& a : attempts) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
    SDL_GLContext context = SDL_GL_CreateContext(window_);
    if (!context) {
      *why = SDL_GetError();
      continue;
    }
    SDL_GL_MakeCurrent(window_, context);
    SDL_GL_SetSwapInterval(1);  // with vsync where the display has it
    gpu_ = GlesTarget::Create(options_.logical_width, options_.logical_height, a.dialect, why);
    if (gpu_) {
      gl_context_ = context;
      return true;
    }
    SDL_GL_DeleteContext(context);
  }
  return false;
}

bool Window::OpenSoftware(std::string* error) {
  sdl_renderer_ =
      SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!sdl_renderer_) sdl_renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!sdl_renderer_) {
    if (error) *error = std::string("WINDOW: no renderer: ") + SDL_GetError();
    return false;
  }
  // OpenGL takes RGBA bytes as they are; handed the frame's own order (ARGB words, BGRA
  // bytes) it may reorder every texel itself, slowly (Mesa's software GL does). There the
  // frame is written into the texture already reordered; elsewhere it goes as it is.
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(sdl_renderer_, &info);
  reorder_ = info.name && std::strncmp(info.name, "opengl", 6) == 0;
  texture_ = SDL_CreateTexture(
      sdl_renderer_, reorder_ ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_ARGB8888,
      SDL_TEXTUREACCESS_STREAMING, options_.logical_width, options_.logical_height);
  if (!texture_) {
    if (error) *error = std::string("WINDOW: no texture: ") + SDL_GetError();
    return false;
  }
  frame_.emplace(options_.logical_width, options_.logical_height);
  return true;
}

Window::~Window() {
  gpu_.reset();  // its GL objects go while the context is current
  if (gl_context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_context_));
  if (texture_) SDL_DestroyTexture(texture_);
  if (sdl_renderer_) SDL_DestroyRenderer(sdl_renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

void Window::UpdateLetterbox() {
  int pw = 0, ph = 0, ww = 0, wh = 0;
  if (gpu_) {
    SDL_GL_GetDrawableSize(window_, &pw, &ph);
  } else {
    SDL_GetRendererOutputSize(sdl_renderer_, &pw, &ph);
  }
  SDL_GetWindowSize(window_, &ww, &wh);
  box_ = FitLetterbox(options_.logical_width, options_.logical_height,
                      {static_cast<float>(ww), static_cast<float>(wh)},
                      {static_cast<float>(pw), static_cast<float>(ph)});
  // The GPU draws the picture at the size it is shown, on whole pixels of the window.
  if (gpu_ && box_.width >= 1 && box_.height >= 1) {
    const int x = static_cast<int>(std::lround(box_.x)), y = static_cast<int>(std::lround(box_.y));
    gpu_->SetOutput(0, pw, ph,
                    {x, y, x + static_cast<int>(std::lround(box_.width)),
                     y + static_cast<int>(std::lround(box_.height))},
                    kBarColour);
  }
}

void Window::HandleWindowEvent(World& world, int event) {
  switch (event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
      UpdateLetterbox();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      minimised_ = true;
      input_.Cancel(world);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
      minimised_ = false;
      UpdateLetterbox();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_LEAVE:
      // The button may be let go outside the window, where we would never hear of it.
      if (event == SDL_WINDOWEVENT_FOCUS_LOST) input_.Cancel(world);
      break;
    default:
      break;
  }
}

bool Window::PumpEvents(World& world) {
  SDL_Event e;
  bool open = true;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_APP_TERMINATING:
        open = false;
        break;
      case SDL_APP_WILLENTERBACKGROUND:
      case SDL_APP_DIDENTERBACKGROUND:
        background_ = true;
        input_.Cancel(world);
        break;
      case SDL_APP_WILLENTERFOREGROUND:
      case SDL_APP_DIDENTERFOREGROUND:
        background_ = false;
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        texture_filled_ = false;  // the texture's contents may be gone: all of it again
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID == SDL_GetWindowID(window_)) HandleWindowEvent(world, e.window.event);
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_F12 && !e.key.repeat) {
          capture_requested_ = true;
          break;
        }
        input_.Handle(e, world, box_);
        break;
      default:
        input_.Handle(e, world, box_);
        break;
    }
  }
  return open;
}

void Window::Upload() {
  // Only the band of rows that changed since the last frame goes up: a still picture (a
  // board waiting for a touch) costs the window a comparison, not an upload.
  const Framebuffer& frame = *frame_;
  const int w = frame.width(), h = frame.height();
  staged_.resize(static_cast<std::size_t>(w) * h);
  int first = h, last = -1;
  for (int y = 0; y < h; ++y) {
    std::uint32_t* staged = staged_.data() + static_cast<std::size_t>(y) * w;
    const bool changed = reorder_ ? StageRow<true>(frame.row(y), staged, w)
                                  : StageRow<false>(frame.row(y), staged, w);
    if (changed) {
      first = std::min(first, y);
      last = y;
    }
  }
  if (!texture_filled_) {
    first = 0;
    last = h - 1;
  }
  if (last < first) return;
  const SDL_Rect band{0, first, w, last - first + 1};
  if (SDL_UpdateTexture(texture_, &band, staged_.data() + static_cast<std::size_t>(first) * w,
                        w * static_cast<int>(sizeof(std::uint32_t))) == 0) {
    texture_filled_ = true;
  }
}

std::string Window::CapturePath() {
  return (std::filesystem::path(options_.capture_dir) /
          ("toybox-" + std::to_string(++captures_) + ".png"))
      .string();
}

void Window::Present(World& world) {
  if (gpu_) {
    shown_ = &world;
    renderer_.Draw(world, *gpu_);  // into the window's buffer
    if (capture_requested_) {
      capture_requested_ = false;
      WriteCapture(world);
    }
    SDL_GL_SwapWindow(window_);
    return;
  }
  renderer_.Draw(world, *frame_);
  Upload();
  SDL_SetRenderDrawColor(sdl_renderer_, kBar[0], kBar[1], kBar[2], 255);
  SDL_RenderClear(sdl_renderer_);
  const SDL_FRect dst{box_.x, box_.y, box_.width, box_.height};
  SDL_RenderCopyF(sdl_renderer_, texture_, nullptr, &dst);
  if (capture_requested_) {
    capture_requested_ = false;
    WriteCapture(world);
    // Capture drew the picture again; draw it once more for the present.
    SDL_RenderClear(sdl_renderer_);
    SDL_RenderCopyF(sdl_renderer_, texture_, nullptr, &dst);
  }
  SDL_RenderPresent(sdl_renderer_);
}

void Window::WriteCapture(World& world) {
  std::string path = CapturePath();
  // A capture never lands on a file the run reads: that name is passed over.
  for (std::string why; options_.capture_refusal && !(why = options_.capture_refusal(path)).empty();
       path = CapturePath()) {
    world.log().Warning("SCREENSHOT: " + why + "; writing the next capture name instead");
  }
  std::string err;
  if (Capture(path, &err)) {
    world.log().Info("SCREENSHOT: wrote " + path);
  } else {
    world.log().Warning(err);
  }
}

bool Window::CaptureGpu(const std::string& path, std::string* error) {
  if (!shown_) {
    if (error) *error = "SCREENSHOT: nothing shown yet";
    return false;
  }
  // The window's buffer is undefined once shown, and the offscreen frame lags behind one drawn
  // straight into the window: the world shown is drawn again (unchanged, so through the
  // offscreen frame, which is then copied in) and read back.
  renderer_.Draw(*shown_, *gpu_);
  int pw = 0, ph = 0;
  SDL_GL_GetDrawableSize(window_, &pw, &ph);
  const int x = static_cast<int>(std::lround(box_.x)), y = static_cast<int>(std::lround(box_.y));
  const int w = static_cast<int>(std::lround(box_.width));
  const int h = static_cast<int>(std::lround(box_.height));
  std::vector<std::uint8_t> rgba;
  if (w <= 0 || h <= 0 || !gpu_->ReadShown(ph, x, y, w, h, rgba)) {
    if (error) *error = "SCREENSHOT: could not read the window back from the GPU";
    return false;
  }
  return WriteRgbaPng(path, rgba, w, h, error);
}

bool Window::Capture(const std::string& path, std::string* error) {
  if (gpu_) return CaptureGpu(path, error);
  SDL_SetRenderDrawColor(sdl_renderer_, kBar[0], kBar[1], kBar[2], 255);
  SDL_RenderClear(sdl_renderer_);
  const SDL_FRect dst{box_.x, box_.y, box_.width, box_.height};
  SDL_RenderCopyF(sdl_renderer_, texture_, nullptr, &dst);
  const SDL_Rect area{static_cast<int>(box_.x), static_cast<int>(box_.y),
                      static_cast<int>(box_.width), static_cast<int>(box_.height)};
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(area.w) * area.h * 4);
  if (area.w <= 0 || area.h <= 0 ||
      SDL_RenderReadPixels(sdl_renderer_, &area, SDL_PIXELFORMAT_ABGR8888, rgba.data(),
                           area.w * 4) != 0) {
    if (error) *error = std::string("SCREENSHOT: could not read the window: ") + SDL_GetError();
    return false;
  }
  return WriteRgbaPng(path, rgba, area.w, area.h, error);
}

}  // namespace tb::frontend
