#include "frontend/render/gles_target.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <glm/common.hpp>
#include <string>
#include <utility>

#include "frontend/render/glyph_atlas.h"
#include "frontend/render/lighting.h"
#include "frontend/render/nearest_copy.h"

namespace tb::frontend {

namespace {

// Pictures up to this size a side share atlas textures of kAtlasSize a side, text's glyph
// pages among them: a screen's buttons and their labels draw in one call, not one call per
// change of texture. A page is made whole (the driver clears every texel), so pages are kept
// small: a scene's pictures fill one or two, and a window that shows a few pays for a few.
// The first page is about a quarter of that: the first screens show a handful of small
// pictures and a first glyph page, which it holds with its gaps (a picture too wide for it
// starts a page of the full size, and a 1024-texel page is 4 MiB of the window's start-up).
constexpr int kAtlasLimit = 512;
constexpr int kAtlasSize = 1024;
constexpr int kAtlasGap = 2;
constexpr int kFirstAtlasSize = GlyphAtlas::kPageSize + 2 * kAtlasGap;
// Atlas textures past which the atlas starts afresh at the end of a frame (the room of
// twelve whole pages at least).
constexpr std::size_t kMaxAtlasPages = 13;
// A texture of its own not used for this many frames is let go.
constexpr std::uint64_t kTextureKeepFrames = 120;

constexpr float kNoUvClamp = 1e9f;

// Draws of an atlas picture of up to this many vertices are looked at for landing texel for
// texel on the pixels (GlesTarget::TexelForPixel): sprites and glyph runs, not meshes.
constexpr std::size_t kMostAlignedVertices = 64;

// A picture of its own texture is sampled at the nearest texel (of itself, or of a copy
// enlarged for it) where that stays within this of the bilinear mix (of 255): well inside what
// would make a pixel look different, and it halves the cost of sampling on a CPU rasteriser.
constexpr int kNearestError = 6;
// The largest such copy, in texels (a megabyte).
constexpr std::size_t kMostNearestTexels = 512 * 512;

// A picture of its own texture whose marks take at most this share of it is drawn, where it
// lies flat along the frame's axes, as plain ground and marks (SplitGrounds): the ground's
// pixels then cost a plain fill instead of a texture read.
constexpr double kMostMarkShare = 0.6;

// A frame with an output is drawn straight into it when at least this share of its pixels
// is drawn again: the copy out of the offscreen frame is a full-screen copy of its own (on a
// CPU rasteriser, with a second hand-off to its threads), and drawing in parts repeats each
// draw's set-up for each part. (A squished slime, 39% drawn again: 5.0-6.0 ms of CPU a frame
// straight, 6.4-7.6 copied, with the copy a blit.)
constexpr double kDirectShare = 0.1;

// Shared by both dialects; the first line is added per dialect.
constexpr const char* kVertexBody = R"(
layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_clamp;
layout(location = 4) in vec2 a_quad;
layout(location = 5) in vec2 a_radial;
out vec4 v_color;
out vec2 v_uv;
flat out vec4 v_clamp;
out vec2 v_quad;
flat out vec2 v_radial;
void main() {
  gl_Position = a_pos;
  v_color = a_color;
  v_uv = a_uv;
  v_clamp = a_clamp;
  v_quad = a_quad;
  v_radial = a_radial;
}
)";

// Meshes from their own buffers: placed and lit here, per vertex, as the painter lights them
// on the CPU (lighting.h), then drawn by the same fragment shaders as everything else. Where
// each copy stands and its colour come per instance: copies of one mesh drawn one after the
// other (a board's bubbles) go in one draw.
constexpr const char* kMeshVertexBody = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in mat4 i_mvp;
layout(location = 7) in mat4 i_model;
layout(location = 11) in mat3 i_normal;
layout(location = 14) in vec4 i_color;
uniform vec3 u_eye;
uniform vec3 u_light;
uniform vec4 u_place;
uniform vec4 u_clamp;
uniform vec4 u_uv;
uniform int u_lit;
uniform int u_textured;
uniform vec4 u_shading;  // ambient, diffuse, specular, shininess
out vec4 v_color;
out vec2 v_uv;
flat out vec4 v_clamp;
out vec2 v_quad;
flat out vec2 v_radial;
void main() {
  vec4 p = vec4(a_pos, 1.0);
  gl_Position = i_mvp * p;
  vec4 c = i_color;
  if (u_lit != 0) {
    vec3 wp = (i_model * p).xyz;
    vec3 n = i_normal * a_normal;
    float len = length(n);
    n = len > 1e-6 ? n / len : vec3(0.0, 0.0, -1.0);
    vec3 to_eye = normalize(u_eye - wp);
    float diffuse = max(0.0, dot(n, u_light));
    vec3 halfway = normalize(u_light + to_eye);
    float spec = diffuse > 0.0 ? pow(max(0.0, dot(n, halfway)), u_shading.w) : 0.0;
    vec3 rgb = i_color.rgb * (u_shading.x + u_shading.y * diffuse) + vec3(u_shading.z * spec);
    c = vec4(min(rgb, vec3(1.0)), i_color.a);
  }
  float a = clamp(c.a, 0.0, 1.0);
  v_color = vec4(c.rgb * a, a);
  // Texture rows run from the top; mesh uvs from the bottom.
  vec2 uv = a_uv * u_uv.xy;
  uv.y = 1.0 - uv.y;
  v_uv = u_textured != 0 ? u_place.xy + (uv + u_uv.zw) * u_place.zw : vec2(0.5);
  v_clamp = u_clamp;
  v_quad = vec2(0.0);
  v_radial = vec2(-1.0, 0.0);
}
)";

// Every kind of draw gets the smallest fragment shader it can: a CPU rasteriser runs it for
// every pixel, and sets up every input it reads for every triangle. The kind's bits
// (GlesTarget::kSampled ...) become the defines before this.
constexpr const char* kFragmentBody = R"(
precision highp float;
uniform sampler2D u_texture;
in vec4 v_color;
#if SAMPLED
in vec2 v_uv;
#endif
#if CLAMPED
flat in vec4 v_clamp;
#endif
#if RADIAL
in vec2 v_quad;
flat in vec2 v_radial;
const float kTau = 6.28318530718;
#endif
layout(location = 0) out vec4 out_color;
void main() {
#if RADIAL
  if (v_radial.x >= 0.0 && v_radial.x < 1.0) {
    // Clockwise from the start direction: bottom, right, top, left.
    float a = atan(v_quad.x - 0.5, 0.5 - v_quad.y);
    if (a < 0.0) a += kTau;
    int o = int(v_radial.y);
    float start = o == 0 ? 0.5 : (o == 1 ? 0.25 : (o == 2 ? 0.0 : 0.75));
    a = a / kTau - start;
    if (a < 0.0) a += 1.0;
    if (a >= v_radial.x) discard;
  }
#endif
#if SAMPLED && CLAMPED
  vec4 c = texture(u_texture, clamp(v_uv, v_clamp.xy, v_clamp.zw)) * v_color;
#elif SAMPLED
  vec4 c = texture(u_texture, v_uv) * v_color;
#else
  vec4 c = v_color;
#endif
#if KEPT_BACK
  // What has no alpha leaves the pixel (and its depth) alone.
  if (c.a < 0.5 / 255.0) discard;
#endif
  out_color = c;
}
)";

// The finished frame onto the window: a quad over `u_rect` (x0, y0, x1, y1 in normalised
// device coordinates) made from the vertex number alone.
constexpr const char* kPresentVertexBody = R"(
uniform vec4 u_rect;
out vec2 v_uv;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  v_uv = corner;
  gl_Position = vec4(mix(u_rect.xy, u_rect.zw, corner), 0.0, 1.0);
}
)";

constexpr const char* kPresentFragmentBody = R"(
precision highp float;
uniform sampler2D u_texture;
in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() {
  out_color = vec4(texture(u_texture, v_uv).rgb, 1.0);
}
)";

GLuint Compile(GLenum kind, const std::string& source) {
  const GLuint s = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  return s;
}

// Compiles and links a program without asking how it went. Every question to the driver
// waits for it (in a browser, a round trip to the GPU process, and the compile itself), so a
// program is asked once, when it is first needed (FinishLink), by when the compiler has often
// done its work in the background; a driver that compiles in parallel may be asked sooner
// without waiting (Compiled).
GLuint StartLink(const std::string& head, const char* vertex, const char* fragment) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, head + vertex);
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, head + fragment);
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Flagged only: they go with the program, and their logs stay readable until then.
  glDeleteShader(vs);
  glDeleteShader(fs);
  return program;
}

// Whether a program StartLink began linked; when not, the reason (the first shader log that
// says something, else the program's) and the program deleted.
bool FinishLink(GLuint program, std::string* error) {
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[512] = {};
    GLuint shaders[2] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program, 2, &count, shaders);
    for (GLsizei i = 0; i < count && !log[0]; ++i) {
      GLint compiled = 0;
      glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
      if (!compiled) glGetShaderInfoLog(shaders[i], sizeof log, nullptr, log);
    }
    const bool compile_failed = log[0] != '\0';
    if (!compile_failed) glGetProgramInfoLog(program, sizeof log, nullptr, log);
    if (error) {
      *error = std::string(compile_failed ? "GPU: a shader did not compile: "
                                          : "GPU: the shaders did not link: ") +
               log;
    }
    glDeleteProgram(program);
    return false;
  }
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
  return true;
}

// 0xAARRGGBB words to RGBA bytes, as GL takes them; answers whether every alpha is full.
bool ToRgbaBytes(const std::uint32_t* in, std::size_t n, std::vector<std::uint8_t>& out) {
  out.resize(n * 4);
  std::uint8_t* o = out.data();
  std::uint32_t alpha = 0xffu;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t c = in[i];
    alpha &= c >> 24;
    o[0] = static_cast<std::uint8_t>(c >> 16);
    o[1] = static_cast<std::uint8_t>(c >> 8);
    o[2] = static_cast<std::uint8_t>(c);
    o[3] = static_cast<std::uint8_t>(c >> 24);
    o += 4;
  }
  return alpha == 0xffu;
}

// Sends a picture's pixels into the bound texture at x, y, as RGBA bytes a band of rows at a
// time: the bytes in between never take a copy of the whole picture (a full-screen picture
// would otherwise keep one of its size for the rest of the run). Answers whether every texel
// is opaque.
bool SendPixels(const Bitmap& b, int x, int y) {
  constexpr int kBandTexels = 64 * 1024;
  thread_local std::vector<std::uint8_t> bytes;
  const int rows = std::max(1, kBandTexels / std::max(b.width, 1));
  bool opaque = true;
  for (int r = 0; r < b.height; r += rows) {
    const int n = std::min(rows, b.height - r);
    opaque &= ToRgbaBytes(b.pixels.data() + static_cast<std::size_t>(r) * b.width,
                          static_cast<std::size_t>(n) * b.width, bytes);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y + r, b.width, n, GL_RGBA, GL_UNSIGNED_BYTE,
                    bytes.data());
  }
  return opaque;
}

void SetTextureDefaults() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  if (a.x1 <= a.x0 || a.y1 <= a.y0) return b;
  if (b.x1 <= b.x0 || b.y1 <= b.y0) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  const PixelRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                    std::min(a.y1, b.y1)};
  return (r.x1 > r.x0 && r.y1 > r.y0) ? r : PixelRect{};
}

double Area(const PixelRect& r) {
  return r.x1 > r.x0 && r.y1 > r.y0 ? static_cast<double>(r.x1 - r.x0) * (r.y1 - r.y0) : 0.0;
}

// The damage is kept to this many rectangles: each costs a pass over the frame's draws.
constexpr std::size_t kDamageRects = 4;
// Two rectangles whose bounds add no more than this many pixels to their own are one.
constexpr double kMergeSlack = 64.0 * 64.0;

// Adds `r` to the damage: merged with those it overlaps or nearly fills the gap to, and the
// two cheapest to merge merged while there are too many.
void AddDamage(std::vector<PixelRect>& rects, PixelRect r, std::size_t most = kDamageRects) {
  if (Area(r) <= 0.0) return;
  for (std::size_t i = 0; i < rects.size();) {
    const PixelRect u = Union(rects[i], r);
    if (Area(u) <= Area(rects[i]) + Area(r) + kMergeSlack) {
      r = u;
      rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i));
      i = 0;  // the larger one may now meet another
    } else {
      ++i;
    }
  }
  rects.push_back(r);
  while (rects.size() > most) {
    std::size_t a = 0, b = 1;
    double best = 1e300;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        const double cost = Area(Union(rects[i], rects[j])) - Area(rects[i]) - Area(rects[j]);
        if (cost < best) {
          best = cost;
          a = i;
          b = j;
        }
      }
    }
    rects[a] = Union(rects[a], rects[b]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(b));
  }
}

}  // namespace

std::unique_ptr<GlesTarget> GlesTarget::Create(int width, int height, ShaderDialect dialect,
                                               std::string* error) {
  if (width <= 0 || height <= 0) {
    if (error) *error = "GPU: a frame needs a size";
    return nullptr;
  }
  std::unique_ptr<GlesTarget> t(new GlesTarget(width, height));
  if (!t->Init(dialect, error)) return nullptr;
  return t;
}

bool GlesTarget::Init(ShaderDialect dialect, std::string* error) {
  dialect_ = dialect;
  const std::string head =
      dialect == ShaderDialect::kEs300 ? "#version 300 es\n" : "#version 330 core\n";
  head_ = head;
  // The kind that does everything, made now so that a driver that cannot compile it is known
  // at once; the others, and every kind's mesh program, are made when first drawn (and fall
  // back to it): each program linked costs the driver's compiler time and memory, and the
  // first frames use few kinds and often no mesh. Both are started before either is asked
  // about, so one wait covers the two.
  GLint extensions = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  for (GLint i = 0; i < extensions; ++i) {
    const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
    const std::string_view n = name ? name : "";
    if (n == "GL_KHR_parallel_shader_compile" || n == "GL_ARB_parallel_shader_compile") {
      parallel_compile_ = true;
    }
  }
  started_[kAllNeeds] = StartLink(head, kVertexBody, FragmentFor(kAllNeeds).c_str());
  const GLuint present = StartLink(head, kPresentVertexBody, kPresentFragmentBody);
  if (!LinkKind(kAllNeeds, error)) {
    glDeleteProgram(present);
    return false;
  }
  if (!FinishLink(present, error)) return false;
  present_program_ = present;
  present_rect_ = glGetUniformLocation(present_program_, "u_rect");
  glGenVertexArrays(1, &present_vao_);

  glGenBuffers(1, &instance_vbo_);
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  auto attribute = [&](GLuint at, GLint n, std::size_t offset) {
    glEnableVertexAttribArray(at);
    glVertexAttribPointer(at, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
  };
  attribute(0, 4, offsetof(Vertex, pos));
  attribute(1, 4, offsetof(Vertex, color));
  attribute(2, 2, offsetof(Vertex, uv));
  attribute(3, 4, offsetof(Vertex, clamp));
  attribute(4, 2, offsetof(Vertex, quad));
  attribute(5, 2, offsetof(Vertex, radial));

  glGenSamplers(4, samplers_);
  for (int i = 0; i < 4; ++i) {
    const GLint wrap = (i & 1) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    const GLint filter = (i & 2) ? GL_NEAREST : GL_LINEAR;
    glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T, wrap);
  }
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most_texture_side_);
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  SetTextureDefaults();
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

  // The offscreen frame is made when first drawn into: a window whose frames go straight into
  // it may never need one.
  if (!SetRenderSize(width_, height_)) {
    if (error)
      *error = "GPU: no offscreen framebuffer of " + std::to_string(width_) + " x " +
               std::to_string(height_);
    return false;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
    if (error) *error = "GPU: set-up failed (GL error " + std::to_string(e) + ")";
    return false;
  }
  return true;
}

std::string GlesTarget::FragmentFor(int kind) {
  std::string defines;
  for (auto [bit, name] : {std::pair{kSampled, "SAMPLED"}, std::pair{kClamped, "CLAMPED"},
                           std::pair{kRadial, "RADIAL"}, std::pair{kKeptBack, "KEPT_BACK"}}) {
    defines += std::string("#define ") + name + ((kind & bit) ? " 1\n" : " 0\n");
  }
  return defines + kFragmentBody;
}

bool GlesTarget::LinkKind(int kind, std::string* error) {
  const GLuint program =
      started_[kind] ? started_[kind] : StartLink(head_, kVertexBody, FragmentFor(kind).c_str());
  started_[kind] = 0;
  if (!FinishLink(program, error)) return false;
  programs_[kind] = program;
  return true;
}

bool GlesTarget::Compiled(unsigned program) const {
  if (!parallel_compile_) return true;
  GLint done = 0;
  glGetProgramiv(program, kCompletionStatus, &done);
  return done != 0;
}

void GlesTarget::BeginLink(unsigned& started, std::uint64_t& began, const char* vertex, int kind) {
  started = StartLink(head_, vertex, FragmentFor(kind).c_str());
  began = frame_;
  link_started_in_ = frame_ + 1;
}

bool GlesTarget::LinkDue(unsigned& started, std::uint64_t& began, const char* vertex, int kind) {
  if (!started) {
    // At most one link begun a frame, so the driver's compiler is never handed a pile at once.
    if (link_started_in_ != frame_ + 1) BeginLink(started, began, vertex, kind);
    return false;
  }
  // Asked a frame after it began: the compiler has had the time between frames.
  return parallel_compile_ ? Compiled(started) : began != frame_;
}

bool GlesTarget::Ready(int kind) {
  if (programs_[kind] || failed_[kind] || !background_links_) return true;
  if (!LinkDue(started_[kind], started_in_[kind], kVertexBody, kind)) return false;
  if (!LinkKind(kind, nullptr)) failed_[kind] = true;
  return true;
}

bool GlesTarget::LinkMeshKind(int kind) {
  const GLuint program = mesh_started_[kind]
                             ? mesh_started_[kind]
                             : StartLink(head_, kMeshVertexBody, FragmentFor(kind).c_str());
  mesh_started_[kind] = 0;
  if (!FinishLink(program, nullptr)) return false;
  MeshProgram m;
  m.id = program;
  auto at = [&](const char* name) { return glGetUniformLocation(m.id, name); };
  m.eye = at("u_eye");
  m.light = at("u_light");
  m.place = at("u_place");
  m.clamp = at("u_clamp");
  m.uv = at("u_uv");
  m.lit = at("u_lit");
  m.textured = at("u_textured");
  glUniform4f(at("u_shading"), lighting::kAmbient, lighting::kDiffuse, lighting::kSpecular,
              lighting::kShininess);
  mesh_programs_[kind] = m;
  return true;
}

bool GlesTarget::MeshReady(int kind) {
  if (mesh_programs_[kind].id || mesh_failed_[kind] || !background_links_ || kind == kAllNeeds) {
    return true;
  }
  if (!LinkDue(mesh_started_[kind], mesh_started_in_[kind], kMeshVertexBody, kind)) return false;
  if (!LinkMeshKind(kind)) mesh_failed_[kind] = true;
  return true;
}

void GlesTarget::LinkAhead() {
  if (!background_links_ || all_linked_ || frame_ < kFirstFrames) return;
  // What was begun long enough ago is asked about: by then the compiler has most likely
  // done its work, and the question does not wait for it.
  const auto due = [&](unsigned program, std::uint64_t began) {
    return parallel_compile_ ? Compiled(program) : frame_ >= began + kAskAfterFrames;
  };
  bool in_flight = false;
  for (int k = 0; k < kKinds; ++k) {
    if (started_[k] && due(started_[k], started_in_[k]) && !LinkKind(k, nullptr)) failed_[k] = true;
    if (mesh_started_[k] && due(mesh_started_[k], mesh_started_in_[k]) && !LinkMeshKind(k)) {
      mesh_failed_[k] = true;
    }
    in_flight = in_flight || started_[k] || mesh_started_[k];
  }
  // One at a time, and none in a frame that began one for its own draws: the compiler never
  // has a pile of work that a frame's own question would wait behind.
  if (in_flight || link_started_in_ == frame_ + 1) return;
  if (!mesh_programs_[kAllNeeds].id && !mesh_failed_[kAllNeeds]) {
    BeginLink(mesh_started_[kAllNeeds], mesh_started_in_[kAllNeeds], kMeshVertexBody, kAllNeeds);
    return;
  }
  for (int k = 0; k < kKinds; ++k) {
    if (!programs_[k] && !failed_[k]) {
      BeginLink(started_[k], started_in_[k], kVertexBody, k);
      return;
    }
  }
  for (int k = 0; k < kKinds; ++k) {
    if (!mesh_programs_[k].id && !mesh_failed_[k]) {
      BeginLink(mesh_started_[k], mesh_started_in_[k], kMeshVertexBody, k);
      return;
    }
  }
  all_linked_ = true;
}

int GlesTarget::programs_linked() const {
  int n = 0;
  for (int k = 0; k < kKinds; ++k) n += (programs_[k] != 0) + (mesh_programs_[k].id != 0);
  return n;
}

int GlesTarget::Usable(int kind) {
  if (!programs_[kind] && !failed_[kind] && !LinkKind(kind, nullptr)) failed_[kind] = true;
  return programs_[kind] ? kind : kAllNeeds;
}

const GlesTarget::MeshProgram& GlesTarget::MeshProgramFor(int kind) {
  kind = Usable(kind);
  if (!mesh_programs_[kind].id && !mesh_failed_[kind] && !LinkMeshKind(kind)) {
    mesh_failed_[kind] = true;
  }
  if (!mesh_programs_[kind].id && kind != kAllNeeds) return MeshProgramFor(kAllNeeds);
  return mesh_programs_[kind];
}

bool GlesTarget::SetRenderSize(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  if (w == render_width_ && h == render_height_) return true;
  GLint most_texels = 0, most_depth = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most_texels);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &most_depth);
  if (std::max(w, h) > std::min(most_texels, most_depth)) return false;
  render_width_ = w;
  render_height_ = h;
  redraw_all_ = true;  // nothing of the old picture is kept
  // A frame already made is made again at once, so that the driver's refusal shows here.
  return !fbo_ || MakeFrame();
}

bool GlesTarget::MakeFrame() {
  if (frame_w_ == render_width_ && frame_h_ == render_height_) return frame_ok_;
  if (!fbo_) {
    // Colour and a float depth like the software raster's.
    glGenFramebuffers(1, &fbo_);
    glGenTextures(1, &colour_tex_);
    glGenRenderbuffers(1, &depth_rb_);
  }
  const int w = render_width_, h = render_height_;
  frame_w_ = w;
  frame_h_ = h;
  glBindTexture(GL_TEXTURE_2D, colour_tex_);
  SetTextureDefaults();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_rb_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_tex_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_rb_);
  frame_ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, white_);
  return frame_ok_;
}

GlesTarget::~GlesTarget() {
  ForgetTextures();
  for (int k = 0; k < kKinds; ++k) {
    if (programs_[k]) glDeleteProgram(programs_[k]);
    if (started_[k]) glDeleteProgram(started_[k]);
    if (mesh_programs_[k].id) glDeleteProgram(mesh_programs_[k].id);
    if (mesh_started_[k]) glDeleteProgram(mesh_started_[k]);
  }
  if (white_) glDeleteTextures(1, &white_);
  if (samplers_[0]) glDeleteSamplers(4, samplers_);
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (layer_.fbo) glDeleteFramebuffers(1, &layer_.fbo);
  if (layer_.texture) glDeleteTextures(1, &layer_.texture);
  if (colour_tex_) glDeleteTextures(1, &colour_tex_);
  if (present_vao_) glDeleteVertexArrays(1, &present_vao_);
  if (present_program_) glDeleteProgram(present_program_);
  if (depth_rb_) glDeleteRenderbuffers(1, &depth_rb_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (instance_vbo_) glDeleteBuffers(1, &instance_vbo_);
  if (ibo_) glDeleteBuffers(1, &ibo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

void GlesTarget::ForgetTextures() {
  redraw_all_ = true;
  if (layer_.fbo) glDeleteFramebuffers(1, &layer_.fbo);
  if (layer_.texture) glDeleteTextures(1, &layer_.texture);
  layer_ = {};
  stream_kept_ = false;
  ForgetMeshes();
  for (auto& [b, t] : textures_) glDeleteTextures(1, &t.id);
  textures_.clear();
  for (AtlasPage& p : pages_) glDeleteTextures(1, &p.id);
  pages_.clear();
  atlas_.clear();
}

void GlesTarget::PlaceInAtlas(const Bitmap& b, AtlasEntry& e) {
  AtlasPage* p = pages_.empty() ? nullptr : &pages_.back();
  const auto fits = [&](int size) { return b.width + 2 * kAtlasGap <= size; };
  if (p && fits(p->size) && p->cursor_x + b.width + kAtlasGap > p->size) {
    p->shelf_y += p->shelf_h + kAtlasGap;
    p->shelf_h = 0;
    p->cursor_x = kAtlasGap;
  }
  if (!p || !fits(p->size) || p->shelf_y + b.height + kAtlasGap > p->size) {
    AtlasPage fresh;
    fresh.size =
        pages_.empty() && fits(kFirstAtlasSize) && b.height + 2 * kAtlasGap <= kFirstAtlasSize
            ? kFirstAtlasSize
            : kAtlasSize;
    glGenTextures(1, &fresh.id);
    glBindTexture(GL_TEXTURE_2D, fresh.id);
    SetTextureDefaults();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, fresh.size, fresh.size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    fresh.shelf_y = kAtlasGap;
    fresh.cursor_x = kAtlasGap;
    pages_.push_back(fresh);
    p = &pages_.back();
  }
  e.page = static_cast<int>(pages_.size()) - 1;
  e.x = p->cursor_x;
  e.y = p->shelf_y;
  e.w = b.width;
  e.h = b.height;
  p->cursor_x += b.width + kAtlasGap;
  p->shelf_h = std::max(p->shelf_h, b.height);
  UploadToAtlas(b, e);
}

void GlesTarget::UploadToAtlas(const Bitmap& b, AtlasEntry& e) {
  glBindTexture(GL_TEXTURE_2D, pages_[static_cast<std::size_t>(e.page)].id);
  e.opaque = SendPixels(b, e.x, e.y);
  ++pending_uploads_;
  pending_bytes_ += b.pixels.size() * 4;
}

GlesTarget::Placed GlesTarget::Place(const Bitmap* bitmap, bool repeat) {
  Placed p;
  if (!bitmap || bitmap->empty()) {
    p.texture = white_;
    return p;
  }
  const Bitmap& b = *bitmap;
  const float w = static_cast<float>(b.width), h = static_cast<float>(b.height);
  // A picture no serial vouches for may change under the same address: sent again each frame.
  const auto stale = [&](std::uint64_t serial, std::uint64_t used) {
    return b.serial == 0 ? used != frame_ : serial != b.serial;
  };
  if (!repeat && b.width <= kAtlasLimit && b.height <= kAtlasLimit) {
    AtlasEntry& e = atlas_[bitmap];
    if (e.w == 0) {
      PlaceInAtlas(b, e);
      e.serial = b.serial;
    } else if (stale(e.serial, e.used)) {
      if (e.w == b.width && e.h == b.height) {
        // New pixels where the old ones were: what showed them must be drawn again.
        UploadToAtlas(b, e);
        redraw_all_ = true;
      } else {
        PlaceInAtlas(b, e);
      }
      e.serial = b.serial;
    }
    e.used = frame_;
    const AtlasPage& page = pages_[static_cast<std::size_t>(e.page)];
    const float k = 1.0f / static_cast<float>(page.size);
    p.texture = page.id;
    p.opaque = e.opaque;
    p.u0 = e.x * k;
    p.v0 = e.y * k;
    p.su = e.w * k;
    p.sv = e.h * k;
    p.clamp[0] = (e.x + 0.5f) * k;
    p.clamp[1] = (e.y + 0.5f) * k;
    p.clamp[2] = (e.x + e.w - 0.5f) * k;
    p.clamp[3] = (e.y + e.h - 0.5f) * k;
    p.atlas = true;
    p.texels = static_cast<float>(page.size);
    return p;
  }
  Texture& t = textures_[{bitmap, repeat}];
  if (t.id == 0 || t.width != b.width || t.height != b.height || stale(t.serial, t.used)) {
    if (t.id != 0) redraw_all_ = true;  // new pixels in a texture already shown
    if (t.id == 0) glGenTextures(1, &t.id);
    SendOwn(t, b, repeat);
  }
  t.used = frame_;
  p.texture = t.id;
  p.opaque = t.opaque;
  p.repeat = repeat;
  p.nearest = t.scale > 0;
  p.ground = t.ground ? &*t.ground : nullptr;
  p.texels_w = t.texels_w;
  p.texels_h = t.texels_h;
  if (repeat) {
    p.clamp[0] = p.clamp[1] = -kNoUvClamp;
    p.clamp[2] = p.clamp[3] = kNoUvClamp;
  } else {
    p.clamp[0] = 0.5f / w;
    p.clamp[1] = 0.5f / h;
    p.clamp[2] = 1.0f - 0.5f / w;
    p.clamp[3] = 1.0f - 0.5f / h;
  }
  return p;
}

void GlesTarget::SendOwn(Texture& t, const Bitmap& b, bool repeat) {
  // A picture that may change every frame (no serial) is sampled as a mix: weighing it up
  // each frame would cost more than sampling saves.
  t.scale = b.serial == 0 ? 0
                          : NearestScale(StepsOf(b), b.width, b.height, kNearestError,
                                         {kMostNearestTexels, most_texture_side_});
  const int k = std::max(t.scale, 1);
  glBindTexture(GL_TEXTURE_2D, t.id);
  if (t.texels_w != b.width * k || t.texels_h != b.height * k) {
    SetTextureDefaults();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, b.width * k, b.height * k, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    t.texels_w = b.width * k;
    t.texels_h = b.height * k;
  }
  // (Weighed as sent; not for a picture that may change every frame.)
  t.ground.reset();
  if (k > 1) {
    const Bitmap copy = EnlargeForNearest(b, k, repeat);
    t.opaque = SendPixels(copy, 0, 0);
    pending_bytes_ += copy.pixels.size() * 4;
    t.ground = FindGround(copy, repeat, kMostMarkShare);
  } else {
    t.opaque = SendPixels(b, 0, 0);
    pending_bytes_ += b.pixels.size() * 4;
    if (b.serial != 0) t.ground = FindGround(b, repeat, kMostMarkShare);
  }
  t.width = b.width;
  t.height = b.height;
  t.serial = b.serial;
  ++pending_uploads_;
}

unsigned GlesTarget::SamplerFor(bool repeat, bool nearest) const {
  return samplers_[(repeat ? 1 : 0) + (nearest ? 2 : 0)];
}

GlesTarget::State GlesTarget::StyleState(const TriangleStyle& style, const Placed& p) {
  State s;
  s.texture = p.texture;
  s.repeat = p.repeat;
  s.nearest = p.nearest;
  s.additive = style.additive;
  s.depth_test = style.depth_test;
  s.depth_write = style.depth_write;
  s.cull = style.cull_back;
  return s;
}

std::uint8_t GlesTarget::KindOf(const Placed& p, bool opaque, bool radial) const {
  std::uint8_t kind = 0;
  if (p.texture != white_) kind |= kSampled;
  // (A texture of its own clamps at its edges by itself.)
  if (p.texture != white_ && p.atlas) kind |= kClamped;
  if (radial) kind |= kRadial;
  if (!opaque) kind |= kKeptBack;
  return kind;
}

void GlesTarget::Push(const State& s, std::uint32_t first, std::uint32_t count) {
  if (count == 0) return;
  if (!commands_.empty()) {
    Command& last = commands_.back();
    if (last.kind == Command::kDraw && last.state == s && last.first + last.count == first) {
      last.count += count;
      return;
    }
  }
  Command c;
  c.state = s;
  c.first = first;
  c.count = count;
  c.z0 = 1e30f;
  c.z1 = -1e30f;
  c.sub = static_cast<std::uint32_t>(subs_.size());  // (its first call is submitted next)
  commands_.push_back(c);
}

void GlesTarget::Clear(std::uint32_t argb) {
  Command c;
  c.kind = Command::kClear;
  c.colour = argb;
  commands_.push_back(c);
  Submission s;
  s.kind = Command::kClear;
  s.colour = argb;
  s.hash = 0x9e3779b97f4a7c15ull ^ argb;
  subs_.push_back(s);
}

void GlesTarget::ClearDepth() {
  Command c;
  c.kind = Command::kClearDepth;
  commands_.push_back(c);
  Submission s;
  s.kind = Command::kClearDepth;
  s.hash = 0x51ed270b27a3c1e5ull;
  subs_.push_back(s);
}

void GlesTarget::Submit(const State& state, std::uint32_t v0, std::uint32_t i0) {
  Submission s;
  s.state = state;
  s.v0 = v0;
  s.vn = static_cast<std::uint32_t>(vertices_.size()) - v0;
  s.i0 = i0;
  s.in = static_cast<std::uint32_t>(indices_.size()) - i0;
  // Its bounds on screen, a pixel more on each side for filtering and edge rules; anything at
  // or behind the eye may land anywhere.
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  bool anywhere = false;
  for (std::uint32_t i = v0; i < v0 + s.vn; ++i) {
    const Vertex& v = vertices_[i];
    if (!(v.pos[3] > 1e-6f)) {
      anywhere = true;
      break;
    }
    const float x = (v.pos[0] / v.pos[3] * 0.5f + 0.5f) * static_cast<float>(width_);
    const float y = (0.5f - v.pos[1] / v.pos[3] * 0.5f) * static_cast<float>(height_);
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  s.box = CoveredBox(x0, y0, x1, y1, anywhere);
  // A quick fingerprint to find the same draw in the last frame; Same confirms it.
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](std::uint64_t w) {
    h ^= w;
    h *= 0x100000001b3ull;
    h ^= h >> 29;
  };
  mix(state.texture);
  mix((state.repeat ? 1u : 0u) | (state.opaque ? 2u : 0u) | (state.additive ? 4u : 0u) |
      (state.depth_test ? 8u : 0u) | (state.depth_write ? 16u : 0u) | (state.cull ? 32u : 0u) |
      (state.nearest ? 64u : 0u) | (std::uint64_t{state.kind} << 8));
  mix(static_cast<std::uint32_t>(state.scissor.x0) |
      (std::uint64_t{static_cast<std::uint32_t>(state.scissor.y0)} << 32));
  mix(static_cast<std::uint32_t>(state.scissor.x1) |
      (std::uint64_t{static_cast<std::uint32_t>(state.scissor.y1)} << 32));
  const auto* v = reinterpret_cast<const std::uint32_t*>(vertices_.data() + v0);
  const std::size_t n = s.vn * (sizeof(Vertex) / 4);
  for (std::size_t i = 0; i + 1 < n; i += 2) mix(v[i] | (std::uint64_t{v[i + 1]} << 32));
  for (std::uint32_t i = i0; i < i0 + s.in; ++i) mix(indices_[i] - v0);
  s.hash = h;
  subs_.push_back(s);
  if (s.in > 0 && !commands_.empty()) commands_.back().box = Union(commands_.back().box, s.box);
}

PixelRect GlesTarget::CoveredBox(float x0, float y0, float x1, float y1, bool anywhere) const {
  if (anywhere || !(x1 - x0 < 1e7f) || !(y1 - y0 < 1e7f)) return {0, 0, width_, height_};
  return {std::clamp(static_cast<int>(std::floor(x0)) - 2, 0, width_),
          std::clamp(static_cast<int>(std::floor(y0)) - 2, 0, height_),
          std::clamp(static_cast<int>(std::ceil(x1)) + 2, 0, width_),
          std::clamp(static_cast<int>(std::ceil(y1)) + 2, 0, height_)};
}

bool GlesTarget::Same(const Submission& a, const Submission& b) const {
  if (a.hash != b.hash || a.kind != b.kind || a.colour != b.colour || !(a.state == b.state) ||
      a.vn != b.vn || a.in != b.in) {
    return false;
  }
  if (a.kind == Command::kMesh) {
    return std::memcmp(&mesh_calls_[a.v0], &last_mesh_calls_[b.v0], sizeof(MeshCall)) == 0;
  }
  // (A frame of meshes alone has no vertices here: nothing to compare.)
  if (a.vn > 0 &&
      std::memcmp(vertices_.data() + a.v0, last_vertices_.data() + b.v0, a.vn * sizeof(Vertex)))
    return false;
  for (std::uint32_t i = 0; i < a.in; ++i) {
    if (indices_[a.i0 + i] - a.v0 != last_indices_[b.i0 + i] - b.v0) return false;
  }
  return true;
}

std::vector<PixelRect> GlesTarget::Damage() const {
  // The draws of this frame and the last lined up in order, as far as they are the same; a
  // pixel that only unchanged draws touch, in the same order, shows what it showed. What is
  // left unmatched on either side is drawn again (a clear unmatched: everything).
  constexpr std::size_t kLookAhead = 64;
  const PixelRect whole{0, 0, width_, height_};
  if (redraw_all_) return {whole};
  std::vector<PixelRect> damage;
  bool all = false;
  auto lost = [&](const Submission& s) {
    if (s.kind == Command::kClear || s.kind == Command::kClearDepth) all = true;
    AddDamage(damage, Intersect(s.box, whole));
  };
  std::size_t i = 0, j = 0;
  const std::size_t n = subs_.size(), m = last_subs_.size();
  while (i < n && j < m && !all) {
    if (Same(subs_[i], last_subs_[j])) {
      ++i;
      ++j;
      continue;
    }
    std::size_t d = 1, e = 1;  // how far ahead the other side has this one
    while (d <= kLookAhead && j + d < m && !Same(subs_[i], last_subs_[j + d])) ++d;
    while (e <= kLookAhead && i + e < n && !Same(subs_[i + e], last_subs_[j])) ++e;
    const bool found_d = d <= kLookAhead && j + d < m;
    const bool found_e = e <= kLookAhead && i + e < n;
    if (found_d && (!found_e || d <= e)) {
      for (; d > 0; --d) lost(last_subs_[j++]);  // gone since the last frame
    } else if (found_e) {
      for (; e > 0; --e) lost(subs_[i++]);  // new in this one
    } else {
      lost(subs_[i++]);
      lost(last_subs_[j++]);
    }
  }
  for (; i < n && !all; ++i) lost(subs_[i]);
  for (; j < m && !all; ++j) lost(last_subs_[j]);
  if (all) return {whole};
  return damage;
}

bool GlesTarget::CoversFrame(const glm::vec2* corners, int n) const {
  // Every pixel centre is inside when the centres of the corner pixels are: the polygon is
  // convex. Inside means on the same side of every edge (either way round).
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  const glm::vec2 probes[4] = {
      {0.5f, 0.5f}, {w - 0.5f, 0.5f}, {w - 0.5f, h - 0.5f}, {0.5f, h - 0.5f}};
  for (const glm::vec2& q : probes) {
    int sign = 0;
    for (int i = 0; i < n; ++i) {
      const glm::vec2 a = corners[i], b = corners[(i + 1) % n];
      const float cross = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
      const int side = cross > 0.0f ? 1 : (cross < 0.0f ? -1 : 0);
      if (side == 0) return false;  // on an edge: a pixel the edge rule may leave out
      if (sign == 0) sign = side;
      if (side != sign) return false;
    }
  }
  return true;
}

int GlesTarget::KeepColourUnderBackdrops() {
  // A clear followed by opaque draws only (each writes its colour without reading what is
  // there) until one that paints every pixel: nothing shows the clear's colour, and the
  // backdrop is drawn once instead of on top of a full-screen fill.
  int kept = 0;
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    if (commands_[i].kind != Command::kClear) continue;
    for (std::size_t j = i + 1; j < commands_.size(); ++j) {
      const Command& c = commands_[j];
      if (c.kind == Command::kClearDepth) continue;
      if (c.kind == Command::kClear || !c.state.opaque || c.state.scissor.x1 > c.state.scissor.x0)
        break;
      if (c.covers) {
        commands_[i].colour_kept = true;
        ++kept;
        break;
      }
    }
  }
  return kept;
}

void GlesTarget::Quad(const ScreenQuad& q, const QuadStyle& style) {
  if (style.tint.w <= 0.0f || style.radial == 0.0f) return;
  const float det = q.axis_u.x * q.axis_v.y - q.axis_u.y * q.axis_v.x;
  if (std::fabs(det) < 1e-6f) return;
  const glm::vec4 cov = glm::clamp(style.coverage, glm::vec4(0.0f), glm::vec4(1.0f));
  if (cov.z <= cov.x || cov.w <= cov.y) return;

  State s;
  s.scissor = style.clip;
  if (s.scissor.x1 <= s.scissor.x0 || s.scissor.y1 <= s.scissor.y0) s.scissor = {};
  const Placed p = Place(style.texture, style.repeat);
  s.texture = p.texture;
  s.repeat = p.repeat;
  s.nearest = p.nearest;
  const bool radial = style.radial > 0.0f && style.radial < 1.0f;
  s.opaque = p.opaque && style.tint.w >= 1.0f && !radial;
  s.kind = KindOf(p, s.opaque, radial);

  const float a = std::clamp(style.tint.w, 0.0f, 1.0f);
  const float color[4] = {std::clamp(style.tint.x, 0.0f, 1.0f) * a,
                          std::clamp(style.tint.y, 0.0f, 1.0f) * a,
                          std::clamp(style.tint.z, 0.0f, 1.0f) * a, a};
  const float sx = 2.0f / static_cast<float>(width_), sy = 2.0f / static_cast<float>(height_);
  const float du = style.uv.z - style.uv.x, dv = style.uv.w - style.uv.y;
  const auto base = static_cast<std::uint32_t>(vertices_.size());
  const glm::vec2 corner[4] = {{cov.x, cov.y}, {cov.z, cov.y}, {cov.z, cov.w}, {cov.x, cov.w}};
  for (const glm::vec2& c : corner) {
    const glm::vec2 at = q.origin + q.axis_u * c.x + q.axis_v * c.y;
    Vertex v;
    v.pos[0] = at.x * sx - 1.0f;
    v.pos[1] = 1.0f - at.y * sy;
    v.pos[2] = 0.0f;
    v.pos[3] = 1.0f;
    std::memcpy(v.color, color, sizeof color);
    v.uv[0] = p.u0 + (style.uv.x + du * c.x) * p.su;
    v.uv[1] = p.v0 + (style.uv.y + dv * c.y) * p.sv;
    std::memcpy(v.clamp, p.clamp, sizeof v.clamp);
    v.quad[0] = c.x;
    v.quad[1] = c.y;
    v.radial[0] = radial ? style.radial : -1.0f;
    v.radial[1] = static_cast<float>(style.radial_origin & 3);
    vertices_.push_back(v);
  }
  const auto first = static_cast<std::uint32_t>(indices_.size());
  for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + i);
  if (p.atlas && TexelForPixel(p, first)) {
    s.nearest = true;
    s.kind = static_cast<std::uint8_t>(s.kind & ~kClamped);
  }
  Push(s, first, 6);
  commands_.back().z0 = std::min(commands_.back().z0, 0.0f);
  commands_.back().z1 = std::max(commands_.back().z1, 0.0f);
  if (s.opaque && s.scissor.x1 <= s.scissor.x0) {
    glm::vec2 at[4];
    for (int k = 0; k < 4; ++k) at[k] = q.origin + q.axis_u * corner[k].x + q.axis_v * corner[k].y;
    if (CoversFrame(at, 4)) commands_.back().covers = true;
  }
  Submit(s, base, first);
}

void GlesTarget::Triangles(std::span<const ClipVertex> vertices,
                           std::span<const std::uint32_t> indices, const TriangleStyle& style,
                           bool flip, DrawKey) {
  if (vertices.empty() || indices.size() < 3) return;
  const Placed p = Place(style.texture, style.repeat);
  State s = StyleState(style, p);
  const auto base = static_cast<std::uint32_t>(vertices_.size());
  const bool textured = style.texture && !style.texture->empty();
  vertices_.resize(vertices_.size() + vertices.size());
  Vertex* out = vertices_.data() + base;
  // Full alpha throughout (what rounds to 255 is full, as in the software raster).
  bool opaque = p.opaque && !style.additive;
  for (const ClipVertex& cv : vertices) {
    Vertex& v = *out++;
    opaque = opaque && cv.color.w >= 254.5f / 255.0f;
    std::memcpy(v.pos, &cv.position, sizeof v.pos);
    std::memcpy(v.color, &cv.color, sizeof v.color);
    if (textured) {
      v.uv[0] = p.u0 + (cv.uv.x + style.uv_offset.x) * p.su;
      v.uv[1] = p.v0 + (cv.uv.y + style.uv_offset.y) * p.sv;
    } else {
      v.uv[0] = v.uv[1] = 0.5f;
    }
    std::memcpy(v.clamp, p.clamp, sizeof v.clamp);
    v.quad[0] = v.quad[1] = 0.0f;
    v.radial[0] = -1.0f;
    v.radial[1] = 0.0f;
  }
  s.opaque = opaque;
  s.kind = KindOf(p, opaque, false);
  const auto first = static_cast<std::uint32_t>(indices_.size());
  const bool may_align = textured && p.atlas && vertices.size() <= kMostAlignedVertices;
  const std::size_t n = vertices.size();
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    if (a >= n || b >= n || c >= n) continue;
    if (flip) std::swap(b, c);
    // What the GPU would throw away after shading its corners is not sent: triangles wholly
    // beyond one side of the view, and (where culled) those facing away or without area.
    const glm::vec4& pa = vertices[a].position;
    const glm::vec4& pb = vertices[b].position;
    const glm::vec4& pc = vertices[c].position;
    if ((pa.x < -pa.w && pb.x < -pb.w && pc.x < -pc.w) ||
        (pa.x > pa.w && pb.x > pb.w && pc.x > pc.w) ||
        (pa.y < -pa.w && pb.y < -pb.w && pc.y < -pc.w) ||
        (pa.y > pa.w && pb.y > pb.w && pc.y > pc.w) ||
        (pa.z < -pa.w && pb.z < -pb.w && pc.z < -pc.w)) {
      continue;
    }
    if (style.cull_back && pa.w > 1e-6f && pb.w > 1e-6f && pc.w > 1e-6f) {
      const float ax = pa.x / pa.w, ay = pa.y / pa.w;
      const float bx = pb.x / pb.w, by = pb.y / pb.w;
      const float cx = pc.x / pc.w, cy = pc.y / pc.w;
      // Screen y runs down: a front face has a negative area here.
      if ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax) >= 0.0f) continue;
    }
    indices_.push_back(base + a);
    indices_.push_back(base + b);
    indices_.push_back(base + c);
  }
  if (may_align && TexelForPixel(p, first)) {
    s.nearest = true;
    s.kind = static_cast<std::uint8_t>(s.kind & ~kClamped);
  }
  Push(s, first, static_cast<std::uint32_t>(indices_.size()) - first);
  if (indices_.size() > first) {
    // The depths it may reach, for drawing a backdrop behind it without depth; anything at or
    // behind the eye may reach any.
    float z0 = 1e30f, z1 = -1e30f;
    for (const ClipVertex& cv : vertices) {
      if (!(cv.position.w > 1e-6f)) {
        z0 = -1e30f;
        z1 = 1e30f;
        break;
      }
      const float z = cv.position.z / cv.position.w;
      z0 = std::min(z0, z);
      z1 = std::max(z1, z);
    }
    commands_.back().z0 = std::min(commands_.back().z0, z0);
    commands_.back().z1 = std::max(commands_.back().z1, z1);
  }
  Submit(s, base, first);
}

bool GlesTarget::TexelForPixel(const Placed& p, std::uint32_t i0) const {
  if (indices_.size() == i0) return false;
  // Render pixels per frame pixel: the mapping must be one to one in the pixels drawn.
  if (render_width_ != width_ || render_height_ != height_) return false;
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  // The picture's own texels, a little inside its edges.
  constexpr float kSlack = 1.0f / 256.0f;
  const float lo_u = p.u0 * p.texels - kSlack, hi_u = (p.u0 + p.su) * p.texels + kSlack;
  const float lo_v = p.v0 * p.texels - kSlack, hi_v = (p.v0 + p.sv) * p.texels + kSlack;
  // Interpolation is exact to far less than this at a few thousand texels; a bilinear weight
  // this small moves no 8-bit channel.
  constexpr float kOff = 1.0f / 512.0f;
  for (std::size_t t = i0; t + 2 < indices_.size(); t += 3) {
    glm::vec2 at[3], tex[3];
    for (int k = 0; k < 3; ++k) {
      const Vertex& v = vertices_[indices_[t + static_cast<std::size_t>(k)]];
      if (v.pos[3] != 1.0f) return false;  // (perspective: not affine in the pixels)
      at[k] = {(v.pos[0] * 0.5f + 0.5f) * w, (0.5f - v.pos[1] * 0.5f) * h};
      tex[k] = {v.uv[0] * p.texels, v.uv[1] * p.texels};
      if (tex[k].x < lo_u || tex[k].x > hi_u || tex[k].y < lo_v || tex[k].y > hi_v) return false;
    }
    // The triangle's map from pixels to texels: tex = m * at + o.
    const glm::vec2 e1 = at[1] - at[0], e2 = at[2] - at[0];
    const float det = e1.x * e2.y - e1.y * e2.x;
    if (std::fabs(det) < 1e-3f) continue;  // no area: draws nothing
    const glm::vec2 f1 = tex[1] - tex[0], f2 = tex[2] - tex[0];
    // d tex / d x and d tex / d y.
    const glm::vec2 dx = (f1 * e2.y - f2 * e1.y) / det;
    const glm::vec2 dy = (f2 * e1.x - f1 * e2.x) / det;
    // A texel a pixel, along the axes (either way round).
    if (std::fabs(std::fabs(dx.x) - 1.0f) > 1e-4f || std::fabs(dx.y) > 1e-4f ||
        std::fabs(dy.x) > 1e-4f || std::fabs(std::fabs(dy.y) - 1.0f) > 1e-4f) {
      return false;
    }
    // The texel under the centre of the pixel at the triangle's first corner.
    const glm::vec2 centre = glm::floor(at[0]) + 0.5f;
    const glm::vec2 c = tex[0] + dx * (centre.x - at[0].x) + dy * (centre.y - at[0].y);
    const glm::vec2 off = c - glm::floor(c) - 0.5f;
    if (std::fabs(off.x) > kOff || std::fabs(off.y) > kOff) return false;
  }
  return true;
}

double GlesTarget::redrawn_share() const {
  double drawn = 0;
  for (const PixelRect& r : damage_rects_) drawn += Area(r);
  return drawn / Area(PixelRect{0, 0, width_, height_});
}

void GlesTarget::Execute(const Command& c, State& cur, const PixelRect& damage) {
  // Every pixel drawn lies in the damage: the scissor is always on.
  auto scissor_to = [&](const PixelRect& r) {
    if (r == cur.scissor) return;
    // Frame pixels to render pixels, outwards.
    const double kx = static_cast<double>(render_width_) / width_;
    const double ky = static_cast<double>(render_height_) / height_;
    const int x0 = static_cast<int>(std::floor(r.x0 * kx)),
              x1 = static_cast<int>(std::ceil(r.x1 * kx));
    const int y0 = static_cast<int>(std::floor(r.y0 * ky)),
              y1 = static_cast<int>(std::ceil(r.y1 * ky));
    glScissor(origin_x_ + x0, origin_y_ + render_height_ - y1, x1 - x0, y1 - y0);
    cur.scissor = r;
  };
  if (c.kind == Command::kClear || c.kind == Command::kClearDepth) {
    scissor_to(damage);
    glDepthMask(GL_TRUE);
    cur.depth_write = true;
    GLbitfield bits = GL_DEPTH_BUFFER_BIT;
    if (c.kind == Command::kClear && !c.colour_kept) {
      glClearColor(static_cast<float>((c.colour >> 16) & 0xffu) / 255.0f,
                   static_cast<float>((c.colour >> 8) & 0xffu) / 255.0f,
                   static_cast<float>(c.colour & 0xffu) / 255.0f, 1.0f);
      bits |= GL_COLOR_BUFFER_BIT;
    }
    glClearDepthf(1.0f);
    glClear(bits);
    return;
  }
  const PixelRect area =
      c.state.scissor.x1 > c.state.scissor.x0 ? Intersect(c.state.scissor, damage) : damage;
  if (area.x1 <= area.x0 || Area(Intersect(c.box, area)) <= 0.0) return;
  State s = c.state;
  if (frame_ < kFirstFrames || !Ready(s.kind) || (c.kind == Command::kMesh && !MeshReady(s.kind))) {
    s.kind = kAllNeeds;
    s.opaque = false;
  }
  if (s.texture != cur.texture) glBindTexture(GL_TEXTURE_2D, s.texture);
  if (s.repeat != cur.repeat || s.nearest != cur.nearest) {
    glBindSampler(0, SamplerFor(s.repeat, s.nearest));
  }
  if (s.kind != cur.kind) glUseProgram(programs_[Usable(s.kind)]);
  if (s.opaque != cur.opaque) s.opaque ? glDisable(GL_BLEND) : glEnable(GL_BLEND);
  if (s.additive != cur.additive) {
    glBlendFunc(GL_ONE, s.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  }
  if (s.depth_test != cur.depth_test) {
    s.depth_test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
  }
  if (s.depth_write != cur.depth_write) glDepthMask(s.depth_write ? GL_TRUE : GL_FALSE);
  if (s.cull != cur.cull) s.cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
  const PixelRect scissor = cur.scissor;
  cur = s;
  cur.scissor = scissor;
  scissor_to(area);
  if (c.kind == Command::kMesh) {
    DrawMeshCall(c, s.kind);
    // Back to the frame's own buffers and the program its state says.
    glBindVertexArray(vao_);
    glUseProgram(programs_[Usable(s.kind)]);
  } else {
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<std::uintptr_t>(c.first) * 4u));
  }
  ++draw_calls_;
}

bool GlesTarget::InInterface(const Command& c) {
  return c.kind == Command::kDraw && !c.state.depth_test && !c.state.depth_write &&
         !c.state.additive && !c.from_mesh;
}

bool GlesTarget::MakeLayer() {
  if (layer_.fbo && layer_.w == render_width_ && layer_.h == render_height_) return layer_.ok;
  if (!layer_.fbo) {
    glGenFramebuffers(1, &layer_.fbo);
    glGenTextures(1, &layer_.texture);
  }
  layer_.w = render_width_;
  layer_.h = render_height_;
  layer_.drawn = false;
  glBindTexture(GL_TEXTURE_2D, layer_.texture);
  SetTextureDefaults();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, layer_.w, layer_.h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, layer_.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, layer_.texture, 0);
  layer_.ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, white_);
  return layer_.ok;
}

void GlesTarget::LayInterface() {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Fewer draws than this gain nothing from a layer; its rectangles are at most this many.
  constexpr std::size_t kFewestDraws = 8, kMostRects = 8;
  layer_sub0_ = kNone;
  layer_run_.clear();
  std::size_t u = commands_.size();
  while (u > 0 && InInterface(commands_[u - 1])) --u;
  const std::size_t first = u < commands_.size() ? commands_[u].sub : subs_.size();
  const std::size_t n = subs_.size() - first;
  const std::size_t last_first = run_first_;
  run_first_ = first;
  bool same = n >= kFewestDraws && !redraw_all_ && last_first <= last_subs_.size() &&
              n == last_subs_.size() - last_first;
  for (std::size_t i = 0; i < n && same; ++i) {
    same = subs_[first + i].kind == Command::kDraw &&
           Same(subs_[first + i], last_subs_[last_first + i]);
  }
  if (!same) {
    layer_.drawn = false;
    run_still_ = 0;
    return;
  }
  // Laid from the layer once the interface has stood still for two frames: one that changes
  // every other frame would pay for drawing the layer as well, and a frame drawn again
  // unchanged sends nothing new.
  if (++run_still_ < 2 || !MakeLayer()) return;
  if (!layer_.drawn) {
    // Drawn into the layer after the geometry is sent (DrawInterfaceLayer).
    layer_run_.assign(commands_.begin() + static_cast<std::ptrdiff_t>(u), commands_.end());
    layer_.rects.clear();
    for (std::size_t i = first; i < subs_.size(); ++i) {
      AddDamage(layer_.rects, Intersect(subs_[i].box, PixelRect{0, 0, width_, height_}),
                kMostRects);
    }
  }
  commands_.resize(u);
  Command c;
  c.state.texture = layer_.texture;
  c.state.nearest = true;
  c.state.kind = kSampled | kKeptBack;
  c.first = static_cast<std::uint32_t>(indices_.size());
  c.z0 = 1e30f;
  c.z1 = -1e30f;
  c.sub = static_cast<std::uint32_t>(first);
  const float sx = 2.0f / static_cast<float>(width_), sy = 2.0f / static_cast<float>(height_);
  for (const PixelRect& r : layer_.rects) {
    const auto base = static_cast<std::uint32_t>(vertices_.size());
    const float xs[4] = {static_cast<float>(r.x0), static_cast<float>(r.x1),
                         static_cast<float>(r.x1), static_cast<float>(r.x0)};
    const float ys[4] = {static_cast<float>(r.y0), static_cast<float>(r.y0),
                         static_cast<float>(r.y1), static_cast<float>(r.y1)};
    for (int k = 0; k < 4; ++k) {
      Vertex v{};
      v.pos[0] = xs[k] * sx - 1.0f;
      v.pos[1] = 1.0f - ys[k] * sy;
      v.pos[3] = 1.0f;
      v.color[0] = v.color[1] = v.color[2] = v.color[3] = 1.0f;
      // The layer's rows run from the bottom, as the frame's.
      v.uv[0] = xs[k] / static_cast<float>(width_);
      v.uv[1] = 1.0f - ys[k] / static_cast<float>(height_);
      v.clamp[0] = v.clamp[1] = -kNoUvClamp;
      v.clamp[2] = v.clamp[3] = kNoUvClamp;
      v.radial[0] = -1.0f;
      vertices_.push_back(v);
    }
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + k);
    c.box = Union(c.box, r);
  }
  c.count = static_cast<std::uint32_t>(indices_.size()) - c.first;
  if (c.count > 0) commands_.push_back(c);
  layer_sub0_ = first;
}

void GlesTarget::DrawInterfaceLayer() {
  if (layer_run_.empty()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, layer_.fbo);
  glViewport(0, 0, layer_.w, layer_.h);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glBindTexture(GL_TEXTURE_2D, white_);
  glBindSampler(0, SamplerFor(false, false));
  glUseProgram(programs_[kAllNeeds]);
  State cur;
  cur.texture = white_;
  cur.kind = kAllNeeds;
  cur.scissor = {-1, -1, -1, -1};
  origin_x_ = origin_y_ = 0;
  glEnable(GL_SCISSOR_TEST);
  for (const Command& c : layer_run_) Execute(c, cur, PixelRect{0, 0, width_, height_});
  glDisable(GL_SCISSOR_TEST);
  glUseProgram(programs_[kAllNeeds]);
  layer_.drawn = true;
}

void GlesTarget::EndFrame() {
  draw_calls_ = 0;
  // (Before the frame's geometry is sent: grounds split and the interface's layer add to it.)
  BatchMeshes();
  SplitGrounds();
  LayInterface();
  triangles_ = indices_.size() / 3 + mesh_triangles_;
  mesh_triangles_ = 0;
  glUseProgram(programs_[kAllNeeds]);
  glBindVertexArray(vao_);
  glActiveTexture(GL_TEXTURE0);
  // The whole frame's geometry in two uploads; the old contents are let go first, so the
  // driver need not wait for the last frame's draws.
  const auto vbytes = static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex));
  const auto ibytes = static_cast<GLsizeiptr>(indices_.size() * sizeof(std::uint32_t));
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // A frame whose geometry is the last one's again (nothing moved) leaves the buffers as
  // they are.
  const bool same_stream =
      stream_kept_ && vertices_.size() == last_vertices_.size() &&
      indices_.size() == last_indices_.size() &&
      (vertices_.empty() || std::memcmp(vertices_.data(), last_vertices_.data(),
                                        vertices_.size() * sizeof(Vertex)) == 0) &&
      indices_ == last_indices_;
  stream_kept_ = true;
  if (vbytes > 0 && !same_stream) {
    vbo_capacity_ = std::max(vbo_capacity_, static_cast<std::size_t>(vbytes));
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vbo_capacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, vbytes, vertices_.data());
    pending_bytes_ += static_cast<std::size_t>(vbytes);
  }
  if (ibytes > 0 && !same_stream) {
    ibo_capacity_ = std::max(ibo_capacity_, static_cast<std::size_t>(ibytes));
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ibo_capacity_), nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, ibytes, indices_.data());
    pending_bytes_ += static_cast<std::size_t>(ibytes);
  }
  const auto inbytes = static_cast<GLsizeiptr>(instances_.size() * sizeof(Instance));
  const bool same_instances =
      same_stream && instances_.size() == last_instances_.size() &&
      (instances_.empty() || std::memcmp(instances_.data(), last_instances_.data(),
                                         static_cast<std::size_t>(inbytes)) == 0);
  if (inbytes > 0 && !same_instances) {
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    instance_capacity_ = std::max(instance_capacity_, static_cast<std::size_t>(inbytes));
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity_), nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, inbytes, instances_.data());
    pending_bytes_ += static_cast<std::size_t>(inbytes);
  }
  DrawInterfaceLayer();
  // A known state to start from.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LESS);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CW);  // the engine's front faces run clockwise on screen
  glBindTexture(GL_TEXTURE_2D, white_);
  glBindSampler(0, SamplerFor(false, false));
  State cur;
  cur.texture = white_;
  cur.kind = kAllNeeds;
  damage_rects_ = Damage();
  const PixelRect whole{0, 0, width_, height_};
  double damaged = 0;
  for (const PixelRect& r : damage_rects_) damaged += Area(r);
  direct_ = output_.set && output_.depth && damaged >= kDirectShare * Area(whole);
  if (direct_) {
    damage_rects_ = {whole};
    offscreen_stale_ = true;
    glBindFramebuffer(GL_FRAMEBUFFER, output_.framebuffer);
    origin_x_ = output_.box.x0;
    origin_y_ = output_.height - output_.box.y1;
    if (output_.box != PixelRect{0, 0, output_.width, output_.height}) {
      // The bars; the frame's own clear covers the rest.
      glDisable(GL_SCISSOR_TEST);
      glClearColor(static_cast<float>((output_.bar >> 16) & 0xffu) / 255.0f,
                   static_cast<float>((output_.bar >> 8) & 0xffu) / 255.0f,
                   static_cast<float>(output_.bar & 0xffu) / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  } else {
    if (offscreen_stale_) damage_rects_ = {whole};
    offscreen_stale_ = false;
    MakeFrame();  // (one the driver refuses draws nothing; ReadFrame then says so)
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    origin_x_ = origin_y_ = 0;
  }
  damage_ = {};
  for (const PixelRect& r : damage_rects_) damage_ = Union(damage_, r);
  glViewport(origin_x_, origin_y_, render_width_, render_height_);
  const int colours_kept = KeepColourUnderBackdrops();
  colours_kept_ = colours_kept;
  double covered = 0;
  // The interface drawn into its layer this frame, and the layer laid over the frame.
  if (!layer_run_.empty()) {
    for (std::size_t i = layer_sub0_; i < subs_.size(); ++i) covered += Area(subs_[i].box);
  }
  for (const PixelRect& d : damage_rects_) {
    covered -= colours_kept * Area(d);  // those clears fill no colour
    if (layer_sub0_ < subs_.size()) {
      for (const PixelRect& r : layer_.rects) covered += Area(Intersect(r, d));
    }
    for (std::size_t k = 0; k < subs_.size(); ++k) {
      const Submission& sub = subs_[k];
      if (sub.kind == Command::kClearDepth || k >= layer_sub0_) continue;
      if (sub.ground >= 0 && grounds_[static_cast<std::size_t>(sub.ground)].split) {
        // A backdrop drawn as its clear's colour and its marks: the marks alone.
        for (const MarkRect& m : grounds_[static_cast<std::size_t>(sub.ground)].marks) {
          const double w = std::min<double>(m.x1, d.x1) - std::max<double>(m.x0, d.x0);
          const double h = std::min<double>(m.y1, d.y1) - std::max<double>(m.y0, d.y0);
          if (w > 0 && h > 0) covered += w * h;
        }
        continue;
      }
      covered += Area(sub.kind == Command::kClear ? d : Intersect(sub.box, d));
    }
  }
  // The copy out of the offscreen frame is a layer too.
  if (output_.set && !direct_) covered += Area(whole);
  layers_ = covered / (static_cast<double>(width_) * height_);
  if (!damage_rects_.empty()) glEnable(GL_SCISSOR_TEST);
  for (const PixelRect& d : damage_rects_) {
    cur.scissor = {-1, -1, -1, -1};  // none set yet
    for (const Command& c : commands_) Execute(c, cur, d);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  redraw_all_ = false;
  if (output_.set && !direct_) {
    const PixelRect& b = output_.box;
    CopyOut(output_.framebuffer, output_.width, output_.height, static_cast<float>(b.x0),
            static_cast<float>(b.y0), static_cast<float>(b.x1 - b.x0),
            static_cast<float>(b.y1 - b.y0), output_.bar);
  }

  uploads_ = pending_uploads_;
  pending_uploads_ = 0;
  bytes_uploaded_ = pending_bytes_;
  pending_bytes_ = 0;
  mesh_uploads_ = pending_mesh_uploads_;
  pending_mesh_uploads_ = 0;
  // This frame is what the next one is compared with.
  std::swap(vertices_, last_vertices_);
  std::swap(indices_, last_indices_);
  std::swap(subs_, last_subs_);
  std::swap(mesh_calls_, last_mesh_calls_);
  std::swap(instances_, last_instances_);
  mesh_calls_.clear();
  instances_.clear();
  vertices_.clear();
  indices_.clear();
  subs_.clear();
  commands_.clear();
  std::swap(grounds_, last_grounds_);
  grounds_.clear();
  // Textures not drawn for a while are let go; the atlas starts afresh when it has grown.
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (frame_ - it->second.used > kTextureKeepFrames) {
      glDeleteTextures(1, &it->second.id);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(atlas_,
                [&](const auto& kv) { return frame_ - kv.second.used > kTextureKeepFrames; });
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (frame_ - it->second.used > kTextureKeepFrames) {
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ibo);
      glDeleteVertexArrays(1, &it->second.vao);
      it = meshes_.erase(it);
    } else {
      ++it;
    }
  }
  if (pages_.size() > kMaxAtlasPages) {
    for (AtlasPage& p : pages_) glDeleteTextures(1, &p.id);
    pages_.clear();
    atlas_.clear();
    redraw_all_ = true;  // texture names may come back for other pictures
  }
  LinkAhead();
  ++frame_;
}

bool GlesTarget::SendAhead(const Bitmap& picture, bool repeat) {
  if (picture.serial == 0 || picture.empty()) return false;
  const std::size_t before = pending_uploads_;
  Place(&picture, repeat);
  return pending_uploads_ != before;
}

void GlesTarget::PresentTo(int out_width, int out_height, float x, float y, float w, float h,
                           std::uint32_t bar) {
  CopyOut(0, out_width, out_height, x, y, w, h, bar);
}

bool GlesTarget::SetOutput(unsigned framebuffer, int out_width, int out_height,
                           const PixelRect& box, std::uint32_t bar) {
  output_.set = false;
  if (box.x1 <= box.x0 || box.y1 <= box.y0 || out_width <= 0 || out_height <= 0) return false;
  if (!SetRenderSize(box.x1 - box.x0, box.y1 - box.y0)) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GLint depth_bits = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER,
                                        framebuffer == 0 ? GL_DEPTH : GL_DEPTH_ATTACHMENT,
                                        GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth_bits);
  glGetError();  // (no depth attachment at all: an error some drivers raise)
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  output_ = {true, depth_bits >= 16, framebuffer, out_width, out_height, box, bar};
  return true;
}

void GlesTarget::CopyOut(unsigned framebuffer, int out_width, int out_height, float x, float y,
                         float w, float h, std::uint32_t bar) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glViewport(0, 0, out_width, out_height);
  // The bars, where the picture leaves any.
  if (x > 0.0f || y > 0.0f || x + w < static_cast<float>(out_width) ||
      y + h < static_cast<float>(out_height)) {
    glClearColor(static_cast<float>((bar >> 16) & 0xffu) / 255.0f,
                 static_cast<float>((bar >> 8) & 0xffu) / 255.0f,
                 static_cast<float>(bar & 0xffu) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  if (out_width <= 0 || out_height <= 0) return;
  // Shown pixel for pixel: a copy of the pixels (on a CPU rasteriser a copy of rows, where the
  // textured quad below shades every pixel). Whether the driver copies into this output is
  // asked once: a driver that refuses (a multisampled window, say) gets the quad from then on.
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  if (blit_ok_ && fbo_ && frame_ok_ && static_cast<float>(ix) == x && static_cast<float>(iy) == y &&
      w == static_cast<float>(frame_w_) && h == static_cast<float>(frame_h_)) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    const int y0 = out_height - iy - frame_h_;
    glBlitFramebuffer(0, 0, frame_w_, frame_h_, ix, y0, ix + frame_w_, y0 + frame_h_,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    bool copied = true;
    if (!blit_asked_) {
      blit_asked_ = true;
      copied = glGetError() == GL_NO_ERROR;
      blit_ok_ = copied;
    }
    if (copied) {
      glEnable(GL_BLEND);
      return;
    }
  }
  // The picture's rectangle in normalised device coordinates (y up).
  const float ow = static_cast<float>(out_width), oh = static_cast<float>(out_height);
  glUseProgram(present_program_);
  glUniform4f(present_rect_, x / ow * 2.0f - 1.0f, 1.0f - (y + h) / oh * 2.0f,
              (x + w) / ow * 2.0f - 1.0f, 1.0f - y / oh * 2.0f);
  glBindVertexArray(present_vao_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, colour_tex_);
  glBindSampler(0, SamplerFor(false, false));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glEnable(GL_BLEND);
}

bool GlesTarget::ReadFrame(Framebuffer& out) const {
  if (!fbo_ || !frame_ok_ || frame_w_ != render_width_ || frame_h_ != render_height_) return false;
  if (out.width() != render_width_ || out.height() != render_height_) return false;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(render_width_) * render_height_ * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glReadPixels(0, 0, render_width_, render_height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (glGetError() != GL_NO_ERROR) return false;
  for (int y = 0; y < render_height_; ++y) {
    const std::uint8_t* in =
        rgba.data() + static_cast<std::size_t>(render_height_ - 1 - y) * render_width_ * 4;
    std::uint32_t* row = out.row(y);
    for (int x = 0; x < render_width_; ++x, in += 4) {
      row[x] = 0xff000000u | (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    }
  }
  return true;
}

}  // namespace tb::frontend

namespace tb::frontend {

bool GlesTarget::ReadShown(int out_height, int x, int y, int w, int h,
                           std::vector<std::uint8_t>& rgba) const {
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * h * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, output_.set ? output_.framebuffer : 0);
  glReadPixels(x, out_height - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  if (glGetError() != GL_NO_ERROR) return false;
  rgba.resize(raw.size());
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  for (int row = 0; row < h; ++row) {
    std::memcpy(rgba.data() + static_cast<std::size_t>(row) * stride,
                raw.data() + static_cast<std::size_t>(h - 1 - row) * stride, stride);
  }
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return true;
}

}  // namespace tb::frontend
