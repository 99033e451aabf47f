#include "frontend/render/text_renderer.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "frontend/render/font_check.h"

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tb::frontend {

namespace {

constexpr std::uint64_t kRunKeepFrames = 120;  // an unused run survives two seconds at 60 Hz

// Below this a run is not shrunk further; it is clipped by its box instead.
constexpr float kMinShrink = 0.5f;

// Atlas pages past which the atlas starts afresh at the end of a frame (a long run through
// many sizes of many texts).
constexpr int kMaxGlyphPages = 16;

// The next code point of UTF-8 text; malformed bytes read as U+FFFD, one byte each.
char32_t NextCodePoint(const std::string& s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = 0;
  char32_t cp = 0;
  if ((b & 0xe0) == 0xc0) {
    extra = 1;
    cp = b & 0x1f;
  } else if ((b & 0xf0) == 0xe0) {
    extra = 2;
    cp = b & 0x0f;
  } else if ((b & 0xf8) == 0xf0) {
    extra = 3;
    cp = b & 0x07;
  } else {
    return 0xfffd;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) return 0xfffd;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3f);
  }
  return cp;
}

}  // namespace

// A font file's bytes, read once for the whole process whatever the number of renderers
// (the window's and the screenshots'), and kept while any renderer uses them. Where the
// system can, the file is mapped rather than read: only the tables and glyphs a run uses
// are ever brought into memory (a few screens' text touch a small part of a font), and the
// pages are the file's own, shared with every other program using it. (Font files are
// replaced whole by the system, never rewritten in place, so the mapping stays valid.) Not
// file-local: a face holds one.
class FontBytes {
 public:
  static std::shared_ptr<const FontBytes> Read(const std::string& path) {
    auto f = std::shared_ptr<FontBytes>(new FontBytes);
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* m =
          ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (m != MAP_FAILED) {
        f->mapped_ = m;
        f->data_ = static_cast<const unsigned char*>(m);
        f->size_ = static_cast<std::size_t>(st.st_size);
      }
    }
    ::close(fd);
    if (f->mapped_) return f;
#endif
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return nullptr;
    const std::streamoff size = in.tellg();
    if (size <= 0) return nullptr;
    f->read_.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(f->read_.data()), size)) return nullptr;
    f->data_ = f->read_.data();
    f->size_ = f->read_.size();
    return f;
  }
  ~FontBytes() {
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
    if (mapped_) ::munmap(mapped_, size_);
#endif
  }
  FontBytes(const FontBytes&) = delete;
  FontBytes& operator=(const FontBytes&) = delete;
  const unsigned char* data() const {
    return data_;
  }
  std::size_t size() const {
    return size_;
  }

 private:
  FontBytes() = default;
  void* mapped_ = nullptr;
  std::vector<unsigned char> read_;
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

namespace {

std::shared_ptr<const FontBytes> ReadFontFile(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<const FontBytes>> files;
  std::lock_guard<std::mutex> lock(mutex);
  std::weak_ptr<const FontBytes>& slot = files[path];
  if (auto kept = slot.lock()) return kept;
  auto bytes = FontBytes::Read(path);
  if (bytes) slot = bytes;
  return bytes;
}

}  // namespace

struct TextRenderer::Face {
  std::shared_ptr<const FontBytes> data;  // stb_truetype reads it in place
  std::optional<FontCheck> check;         // what of it may be handed to stb_truetype
  stbtt_fontinfo info{};
  int index = 0;                              // 0 regular, 1 bold (atlas keys)
  int ascent = 0, descent = 0, line_gap = 0;  // font units

  // Null, with the reason in `why`, when the file cannot be read or is not a whole font.
  static std::unique_ptr<Face> Open(const std::string& path, int index, std::string* why) {
    if (path.empty()) return nullptr;
    auto f = std::make_unique<Face>();
    f->data = ReadFontFile(path);
    if (!f->data) {
      *why = "cannot be read";
      return nullptr;
    }
    const unsigned char* bytes = f->data->data();
    f->check = FontCheck::Open(bytes, f->data->size(), why);
    if (!f->check) return nullptr;
    if (!stbtt_InitFont(&f->info, bytes, 0)) {
      *why = "not a font the rasteriser reads";
      return nullptr;
    }
    f->index = index;
    stbtt_GetFontVMetrics(&f->info, &f->ascent, &f->descent, &f->line_gap);
    return f;
  }

  // The first of the face's files that is a whole font; each one that is not is said in one
  // line, and the next is tried.
  static std::unique_ptr<Face> OpenFirstWhole(bool bold, std::string* first);
};

std::unique_ptr<TextRenderer::Face> TextRenderer::Face::OpenFirstWhole(bool bold,
                                                                       std::string* first) {
  const auto files = FontFiles(bold);
  if (first) *first = files.empty() ? std::string() : files.front();
  for (const std::string& file : files) {
    std::string why;
    if (auto face = Open(file, bold ? 1 : 0, &why)) return face;
    std::fprintf(stderr, "TEXT: [%s] is not a whole font (%s); trying the next\n", file.c_str(),
                 why.c_str());
  }
  return nullptr;
}

std::vector<std::string> FontFiles(bool bold) {
  const char* name = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
  std::vector<std::filesystem::path> dirs;
  if (const char* env = std::getenv("TOYBOX_FONT_DIR")) dirs.emplace_back(env);
  dirs.emplace_back("/usr/share/fonts/truetype/dejavu");
  dirs.emplace_back("/usr/share/fonts/dejavu");
  dirs.emplace_back("/usr/local/share/fonts");
  std::vector<std::string> files;
  for (const auto& d : dirs) {
    std::error_code ec;
    if (std::filesystem::exists(d / name, ec)) files.push_back((d / name).string());
  }
  return files;
}

std::string FindFontFile(bool bold) {
  const auto files = FontFiles(bold);
  return files.empty() ? std::string() : files.front();
}

TextRenderer::TextRenderer() = default;

TextRenderer::~TextRenderer() = default;

bool TextRenderer::ok() const {
  if (!opened_) {
    // The faces are opened when text is first needed: a run that draws none reads no font.
    opened_ = true;
    std::string regular;
    regular_ = Face::OpenFirstWhole(false, &regular);
    bold_ = Face::OpenFirstWhole(true, nullptr);
    if (!regular_) {
      std::fprintf(stderr,
                   "TEXT: [%s] no usable DejaVu font found (install fonts-dejavu-core); text is "
                   "not drawn\n",
                   regular.empty() ? "DejaVuSans.ttf" : regular.c_str());
    }
  }
  return regular_ != nullptr;
}

const TextRun& TextRenderer::Layout(const TextRequest& request) {
  if (request.text.empty() || !ok()) return empty_;
  auto it = cache_.find(request);
  if (it == cache_.end()) {
    it = cache_.emplace(request, Entry{Shape(request), 0}).first;
    ++runs_made_;
  }
  it->second.last_used = frame_;
  return it->second.run;
}

void TextRenderer::EndFrame() {
  ++frame_;
  if (atlas_.pages() > kMaxGlyphPages) {
    // Runs point into the pages: both go.
    cache_.clear();
    atlas_.Reset();
    return;
  }
  if (cache_.size() < 64) return;
  std::erase_if(cache_,
                [&](const auto& kv) { return frame_ - kv.second.last_used > kRunKeepFrames; });
}

TextRun TextRenderer::Shape(const TextRequest& r) {
  Face& face = (r.bold && bold_) ? *bold_ : *regular_;
  // Shrink in steps until the run fits its box.
  TextRun run;
  for (float k = 1.0f;; k -= 0.08f) {
    const int size = std::max(6, static_cast<int>(r.size * std::max(k, kMinShrink)));
    run = ShapeAt(r, size, face);
    // A word wider than the box shows as a line wider than the wrap width.
    const bool fits = (r.box_width <= 0 || run.width <= r.box_width) &&
                      (r.box_height <= 0 || run.height <= r.box_height + size / 4);
    if (fits || k <= kMinShrink) break;
  }
  return run;
}

TextRun TextRenderer::ShapeAt(const TextRequest& r, int size, Face& face) {
  const stbtt_fontinfo* info = &face.info;
  const float scale = stbtt_ScaleForMappingEmToPixels(info, static_cast<float>(size));
  const int ascent = static_cast<int>(std::ceil(face.ascent * scale));
  const int descent = static_cast<int>(std::ceil(-face.descent * scale));
  const int skip = std::max(
      1, static_cast<int>(std::lround((face.ascent - face.descent + face.line_gap) * scale)));

  // Words of glyph indices with their advances, then greedy lines.
  struct Glyph {
    int index;
    float advance;  // pixels, kerning with the next glyph included
  };
  struct Line {
    std::vector<Glyph> glyphs;
    float width = 0;
  };
  std::vector<Line> lines(1);
  const float space = [&] {
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(info, stbtt_FindGlyphIndex(info, ' '), &adv, &lsb);
    return adv * scale;
  }();
  std::vector<Glyph> word;
  float word_width = 0;
  bool pending_space = false;  // a space between the line so far and the next word
  // A glyph whose outline is not whole is drawn as the font's missing-glyph box, or not at
  // all when that is not whole either.
  auto glyph_of = [&](char32_t cp) {
    int g = stbtt_FindGlyphIndex(info, static_cast<int>(cp));
    if (g == 0) g = stbtt_FindGlyphIndex(info, 0xfffd);
    return face.check->GlyphWhole(g) ? g : 0;
  };
  auto flush_word = [&]() {
    Line* line = &lines.back();
    const float gap = (pending_space && !line->glyphs.empty()) ? space : 0.0f;
    if (r.box_width > 0 && !line->glyphs.empty() && line->width + gap + word_width > r.box_width) {
      lines.emplace_back();
      line = &lines.back();
    } else if (gap > 0) {
      line->glyphs.push_back({-1, gap});
      line->width += gap;
    }
    line->glyphs.insert(line->glyphs.end(), word.begin(), word.end());
    line->width += word_width;
    word.clear();
    word_width = 0;
    pending_space = false;
  };
  for (std::size_t i = 0; i < r.text.size();) {
    const char32_t cp = NextCodePoint(r.text, i);
    if (cp == '\n' || cp == ' ' || cp == '\t') {
      if (!word.empty()) flush_word();
      if (cp == '\n') {
        lines.emplace_back();
        pending_space = false;
      } else {
        pending_space = true;
      }
      continue;
    }
    if (cp == '\r') continue;
    const int g = glyph_of(cp);
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(info, g, &adv, &lsb);
    if (!word.empty()) {
      const float kern = stbtt_GetGlyphKernAdvance(info, word.back().index, g) * scale;
      word.back().advance += kern;
      word_width += kern;
    }
    word.push_back({g, adv * scale});
    word_width += adv * scale;
  }
  if (!word.empty()) flush_word();

  TextRun run;
  float widest = 0;
  for (const Line& l : lines) widest = std::max(widest, l.width);
  run.width = static_cast<int>(std::ceil(widest));
  run.height = skip * static_cast<int>(lines.size() - 1) + ascent + descent;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    float pen = 0;
    const float extra = static_cast<float>(run.width) - l.width;
    if (r.align == 1) pen = std::floor(extra * 0.5f);
    if (r.align == 2) pen = extra;
    const int baseline = static_cast<int>(li) * skip + ascent;
    for (const Glyph& g : l.glyphs) {
      if (g.index >= 0 && face.check->GlyphWhole(g.index)) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(info, g.index, scale, scale, &x0, &y0, &x1, &y1);
        if (x1 > x0 && y1 > y0) {
          const int index = g.index;
          PlacedGlyph p;
          p.glyph = atlas_.Find({face.index, size, index}, x1 - x0, y1 - y0,
                                [info, scale, index](std::uint8_t* out, int w, int h) {
                                  stbtt_MakeGlyphBitmap(info, out, w, h, w, scale, scale, index);
                                });
          p.x = static_cast<int>(std::lround(pen)) + x0;
          p.y = baseline + y0;
          if (p.glyph.page >= 0) run.glyphs.push_back(p);
        }
      }
      pen += g.advance;
    }
  }
  return run;
}

void TextRenderer::Draw(DrawTarget& target, const TextRun& run, glm::vec2 origin, glm::vec2 du,
                        glm::vec2 dv, const glm::vec4& tint) const {
  for (const PlacedGlyph& g : run.glyphs) {
    const AtlasGlyph& a = g.glyph;
    const Bitmap& page = atlas_.page(a.page);
    const float pw = static_cast<float>(page.width), ph = static_cast<float>(page.height);
    ScreenQuad q;
    q.origin = origin + du * static_cast<float>(g.x) + dv * static_cast<float>(g.y);
    q.axis_u = du * static_cast<float>(a.w);
    q.axis_v = dv * static_cast<float>(a.h);
    QuadStyle style;
    style.texture = &page;
    style.uv = {a.x / pw, a.y / ph, (a.x + a.w) / pw, (a.y + a.h) / ph};
    style.tint = tint;
    target.Quad(q, style);
  }
}

}  // namespace tb::frontend
