#include "frontend/render/text_renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace tb::frontend {

namespace {

constexpr std::uint64_t kKeepRunFrames = 120;  // an unused run survives two seconds at 60 Hz

// Below this a run is not shrunk further; it is clipped by its box instead.
constexpr float kMinShrink = 0.5f;

}  // namespace

std::string FindFontFile(bool bold) {
  const char* name = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
  std::vector<std::filesystem::path> dirs;
  if (const char* env = std::getenv("TOYBOX_FONT_DIR")) dirs.emplace_back(env);
  dirs.emplace_back("/usr/share/fonts/truetype/dejavu");
  dirs.emplace_back("/usr/share/fonts/dejavu");
  dirs.emplace_back("/usr/local/share/fonts");
  for (const auto& d : dirs) {
    std::error_code ec;
    if (std::filesystem::exists(d / name, ec)) return (d / name).string();
  }
  return {};
}

TextRenderer::TextRenderer() {
  if (!TTF_WasInit()) {
    if (TTF_Init() != 0) {
      SDL_Log("TEXT: TTF_Init failed: %s", TTF_GetError());
      return;
    }
    owns_ttf_ = true;
  }
  const std::string regular = FindFontFile(false);
  const std::string bold = FindFontFile(true);
  if (!regular.empty()) regular_ = TTF_OpenFont(regular.c_str(), 32);
  if (!bold.empty()) bold_ = TTF_OpenFont(bold.c_str(), 32);
  if (!regular_) {
    SDL_Log("TEXT: [%s] no DejaVu font found (install fonts-dejavu-core); text is not drawn",
            regular.empty() ? "DejaVuSans.ttf" : regular.c_str());
  }
  if (!bold_) bold_ = regular_;
  for (TTF_Font* f : {regular_, bold_}) {
    if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  }
}

TextRenderer::~TextRenderer() {
  if (bold_ && bold_ != regular_) TTF_CloseFont(bold_);
  if (regular_) TTF_CloseFont(regular_);
  if (owns_ttf_) TTF_Quit();
}

const Bitmap& TextRenderer::Render(const TextRequest& request) {
  if (request.text.empty() || !ok()) return empty_;
  auto it = cache_.find(request);
  if (it == cache_.end()) {
    it = cache_.emplace(request, Entry{Rasterise(request), 0}).first;
  }
  it->second.last_used = frame_;
  return it->second.bitmap;
}

void TextRenderer::EndFrame() {
  ++frame_;
  if (cache_.size() < 64) return;
  std::erase_if(cache_, [&](const auto& kv) { return frame_ - kv.second.last_used > kKeepRunFrames; });
}

Bitmap TextRenderer::Rasterise(const TextRequest& r) {
  TTF_Font* font = r.bold ? bold_ : regular_;
  TTF_SetFontWrappedAlign(font, std::clamp(r.align, 0, 2));
  const int wrap = r.box_width > 0 ? r.box_width : 0;
  SDL_Surface* surface = nullptr;
  // Shrink in steps until the run fits its box.
  for (float k = 1.0f;; k -= 0.08f) {
    const int size = std::max(6, static_cast<int>(r.size * std::max(k, kMinShrink)));
    TTF_SetFontSize(font, size);
    if (surface) SDL_FreeSurface(surface);
    const SDL_Color white{255, 255, 255, 255};
    surface =
        TTF_RenderUTF8_Blended_Wrapped(font, r.text.c_str(), white, static_cast<Uint32>(wrap));
    if (!surface) break;
    // A word wider than the box shows as a line wider than the wrap width.
    const bool fits = (r.box_width <= 0 || surface->w <= r.box_width) &&
                      (r.box_height <= 0 || surface->h <= r.box_height + size / 4);
    if (fits || k <= kMinShrink) break;
  }
  if (!surface) return {};
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(surface);
  if (!argb) return {};
  Bitmap out(argb->w, argb->h);
  SDL_LockSurface(argb);
  for (int y = 0; y < argb->h; ++y) {
    const auto* src =
        reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                               static_cast<std::ptrdiff_t>(y) * argb->pitch);
    for (int x = 0; x < argb->w; ++x) {
      // White glyphs: premultiplied, every channel equals the coverage.
      const std::uint32_t a = src[x] >> 24;
      out.at(x, y) = (a << 24) | (a << 16) | (a << 8) | a;
    }
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  return out;
}

}  // namespace tb::frontend
