// The GPU renderer's draw target: OpenGL ES 3.0, keeping to what WebGL 2 also has (no
// buffer mapping, no client-side arrays, GLSL ES 3.00), so the window and the browser draw
// through the same code. A desktop core context (GLSL 3.30) serves where no ES context can
// be had. The context is made and made current by the platform layer; this file knows no
// window system.
//
// A frame is recorded, then drawn at EndFrame in one go: every vertex of the frame (the
// painters' triangles, already lit and projected, and quads turned into triangles) goes into
// one vertex buffer and one index buffer, and consecutive draws that share a texture and
// state become one draw call. Pictures are uploaded once (by the Bitmap's serial): small
// clamped ones into shared atlas textures, so that user-interface images and text draw in
// few calls; tiles that repeat and large pictures get a texture of their own. The frame is
// drawn into an offscreen framebuffer, which the platform shows letterboxed (PresentTo) and
// reads back for screenshots (ReadFrame); or, given an output (the window: SetOutput), a
// frame that changed in more than a small part is drawn straight into the output.
//
// The look follows draw_target.h exactly as the software raster does: premultiplied
// blending, bilinear sampling at texel centres with clamping inside each picture, hard quad
// edges and radial fills by pixel centre, a float depth buffer tested "less", and fragments
// whose colour has no alpha left alone (no colour, no depth).
#pragma once

#include <algorithm>
#include <cstdint>
#include <glm/vec2.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/render/draw_target.h"
#include "frontend/render/framebuffer.h"
#include "frontend/render/picture_ground.h"

namespace tb::frontend {

enum class ShaderDialect {
  kEs300,   // OpenGL ES 3.0 / WebGL 2
  kCore330  // a desktop core profile context
};

class GlesTarget : public DrawTarget {
 public:
  // Needs a current context; null with a one-line reason when it cannot draw (shaders that
  // do not compile, no framebuffer of the size).
  static std::unique_ptr<GlesTarget> Create(int width, int height, ShaderDialect dialect,
                                            std::string* error);
  ~GlesTarget() override;
  GlesTarget(const GlesTarget&) = delete;
  GlesTarget& operator=(const GlesTarget&) = delete;

  int width() const override { return width_; }
  int height() const override { return height_; }
  float pixel_scale() const override {
    return std::min(static_cast<float>(render_width_) / static_cast<float>(width_),
                    static_cast<float>(render_height_) / static_cast<float>(height_));
  }
  void Clear(std::uint32_t argb) override;
  void ClearDepth() override;
  void Quad(const ScreenQuad& quad, const QuadStyle& style) override;
  void Triangles(std::span<const ClipVertex> vertices, std::span<const std::uint32_t> indices,
                 const TriangleStyle& style, bool flip, DrawKey key) override;
  // Meshes live in buffers of their own, sent when their version changes (in place when the
  // size stays), and are placed and lit by the vertex shader.
  bool DrawsMeshes() const override { return true; }
  void DrawMesh(const MeshDraw& draw) override;
  // Draws what was recorded into the offscreen frame.
  void EndFrame() override;
  // Uploads the picture as a draw would (into the atlas or a texture of its own) and keeps it
  // as one drawn in the coming frame. A picture without a serial changes under its address
  // and is sent with the frame that draws it.
  bool SendAhead(const Bitmap& picture, bool repeat) override;
  // The first frames draw every kind with the program made at start-up, blended: on a CPU
  // rasteriser each program and blend state a frame uses costs a compiled variant,
  // milliseconds before the first picture shows, and an opaque fragment blended shows the
  // same. The small per-kind programs take over after these frames.
  static constexpr std::uint64_t kFirstFrames = 2;

  // Programs a frame needs that are not linked yet are begun then and used from a later frame
  // on (a frame after, or once a parallel compiler says they are done), the draws meanwhile
  // made by the program that does everything: no frame waits for the driver's compiler. For
  // a browser, where each wait is a round trip to the GPU process; off by default.
  // Links in the background also go ahead of need: from the first frames on, every program
  // not linked yet (the mesh program that stands in for the others first, then each kind's,
  // then each kind's mesh program) is begun in turn, one at a time, and asked about
  // kAskAfterFrames later, so that a scene met later (a toy's 3D board, a slime) finds its
  // programs linked instead of waiting for the compiler in its first frames.
  void SetLinksInBackground(bool on) { background_links_ = on; }
  static constexpr std::uint64_t kAskAfterFrames = 3;
  // Programs linked so far, meshes' included (for tests).
  int programs_linked() const;

  // Shows the frame on the default framebuffer (`out_width` x `out_height` pixels): bars of
  // `bar` (0xRRGGBB) around the picture, scaled into the rectangle at x, y (from the top
  // left), w x h.
  void PresentTo(int out_width, int out_height, float x, float y, float w, float h,
                 std::uint32_t bar);
  // Shows every frame from now on, as EndFrame draws it, in `framebuffer` (0: the window's
  // own) of `out_width` x `out_height` pixels: the picture in `box` (whole pixels from the top
  // left; the render size becomes its size), bars of `bar` (0xRRGGBB) around it. A frame
  // drawn again in more than a small part is drawn straight there, sparing the copy out of
  // the offscreen frame (a full-screen pass, and on a CPU rasteriser a second hand-off to its
  // threads); one that changed in a small part, or not at all, is drawn again in part
  // offscreen and copied out. Straight drawing needs a depth buffer there: without one every frame
  // is copied. False when the box is empty or the render size cannot be had.
  bool SetOutput(unsigned framebuffer, int out_width, int out_height, const PixelRect& box,
                 std::uint32_t bar);
  // Whether the last EndFrame drew straight into the output.
  bool drawn_direct() const { return direct_; }
  // The pixels the frame is drawn at (the frame's own size unless set): the window draws at
  // the size it shows the picture, so a small window costs fewer pixels. Painters keep
  // drawing in frame pixels; false when the driver has no framebuffer of that size.
  bool SetRenderSize(int w, int h);
  int render_width() const { return render_width_; }
  int render_height() const { return render_height_; }
  // The last frame, top row first, as an opaque Framebuffer of the render size.
  bool ReadFrame(Framebuffer& out) const;
  // What the output (SetOutput; else the default framebuffer), `out_height` pixels tall,
  // shows in the rectangle at x, y from the top left, w x h: RGBA bytes, top row first.
  bool ReadShown(int out_height, int x, int y, int w, int h, std::vector<std::uint8_t>& rgba) const;

  // Draw calls and texture uploads made by the last EndFrame, and what it drew.
  std::size_t draw_calls() const { return draw_calls_; }
  std::size_t uploads() const { return uploads_; }
  std::size_t triangles() const { return triangles_; }
  // Bytes sent to the GPU by the last frame: vertices, indices and pixels.
  std::size_t bytes_uploaded() const { return bytes_uploaded_; }
  // The screens' worth of pixels the last frame's draws covered (their bounds within what
  // was drawn again, and the copy into the output): 1 is one full-screen layer.
  double layers() const { return layers_; }
  // Mesh buffers sent again (in whole or in place) by the last frame.
  std::size_t mesh_uploads() const { return mesh_uploads_; }
  // Whether the last frame laid its interface from a layer drawn before (LayInterface).
  bool interface_from_layer() const { return layer_sub0_ != static_cast<std::size_t>(-1); }
  // Backdrops the last frame drew as a clear of their ground and their marks (SplitGrounds).
  std::size_t grounds_split() const { return grounds_split_; }

  // The part of the frame the last EndFrame drew again (pixels, origin top-left; empty when
  // nothing had changed): a few rectangles, so that changes far apart (a knife and a fruit)
  // do not draw everything between them again. Only what changed is drawn again: the rest
  // of the offscreen frame already shows it. damage() is their bounds, redrawn_share() the
  // share of the frame's pixels they hold.
  const std::vector<PixelRect>& damage_rects() const { return damage_rects_; }
  const PixelRect& damage() const { return damage_; }
  double redrawn_share() const;

  // Forgets every texture made (the context was lost and made again).
  void ForgetTextures();

  // What the last frame drew, one line per draw in the order given (before batching): what
  // it was (a clear, a depth clear, quads and triangles, a mesh), the pixels it may touch
  // (frame pixels, from the top left), how it blends (opaque, blended or added), its depth
  // test and write, culling, texture, fragment kind and
  // whether it samples the nearest texel, and its triangles; for a backdrop drawn as its
  // clear's colour and its marks (SplitGrounds), the marks and the pixels they cover. For finding
  // what a screen spends its pixels on; not for every frame. The last line sums it up: the screens'
  // worth of pixels drawn (layers()), the clears whose colour was left to a backdrop and
  // whether the interface was laid from its layer (LayInterface).
  std::string DescribeLastFrame() const;

 private:
  GlesTarget(int width, int height) : width_(width), height_(height) {}
  bool Init(ShaderDialect dialect, std::string* error);

  struct Vertex {
    float pos[4];
    float color[4];  // premultiplied
    float uv[2];
    float clamp[4];   // u0, v0, u1, v1 the sampling stays within
    float quad[2];    // quad units (radial fills)
    float radial[2];  // the radial limit (negative: none) and its origin
  };
  // Where a picture is on the GPU and how its coordinates map there.
  struct Placed {
    unsigned texture = 0;
    bool repeat = false;
    bool opaque = true;                    // every texel has full alpha
    float u0 = 0, v0 = 0, su = 1, sv = 1;  // picture uv -> texture uv: u0 + u * su
    float clamp[4] = {0, 0, 1, 1};
    bool atlas = false;    // shares a texture: sampling must stay within its own texels
    bool nearest = false;  // sampled at the nearest texel (nearest_copy.h)
    float texels = 1;      // an atlas page's texels a side
    // A texture of its own that is mostly a plain ground (picture_ground.h), and its texels.
    const PictureGround* ground = nullptr;
    int texels_w = 0, texels_h = 0;
  };
  struct State {
    unsigned texture = 0;
    bool repeat = false;
    bool nearest = false;
    // Every fragment comes out with full alpha: drawn without blending, by the shader that
    // keeps no fragment back (so the driver may test depth before shading).
    bool opaque = false;
    std::uint8_t kind = 0;  // what its fragments need (kSampled ...)
    bool additive = false;
    bool depth_test = false;
    bool depth_write = false;
    bool cull = false;
    PixelRect scissor{};  // empty: none
    bool operator==(const State&) const = default;
  };
  struct Command {
    enum Kind { kDraw, kClear, kClearDepth, kMesh } kind = kDraw;
    State state;
    // Indices; kMesh: the first call in mesh_calls_ and how many copies (instances), from
    // `instance` on in the frame's instances.
    std::uint32_t first = 0, count = 0;
    std::uint32_t colour = 0;  // kClear
    std::uint32_t instance = 0;
    // The depths it may reach (normalised; kDraw: none yet when z0 > z1).
    float z0 = 0, z1 = 0;
    // An opaque draw that paints every pixel of the frame (a backdrop), unless depth hides
    // some behind what was drawn before it.
    bool covers = false;
    bool colour_kept = false;  // kClear: only depth cleared, an opaque backdrop follows
    PixelRect box{};           // the pixels its draws may touch (none for clears)
    int ground = -1;           // kMesh: its plan in grounds_, drawn as ground and marks
    std::uint32_t sub = 0;     // kDraw: its first call's submission
    bool from_mesh = false;    // kDraw: a mesh's, drawn as triangles (SplitGrounds)
  };
  // An unlit, opaque flat quad of a picture with a plain ground, lying along the frame's axes
  // with no perspective: at each pixel the texel coordinates are s = (x - ax) / bx and
  // t = (y - ay) / by, the depth and the colour the same.
  struct GroundPlan {
    const PictureGround* ground = nullptr;
    int texels_w = 0, texels_h = 0;
    bool wrap = false;
    double ax = 0, bx = 1, ay = 0, by = 1;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // its rectangle on the frame
    float depth = 0;                       // normalised
    float color[4] = {1, 1, 1, 1};         // premultiplied, as the mesh program makes it
    bool split = false;                    // drawn as a clear of the ground and its marks
    std::uint32_t clear = 0;               // (when split) the clear's colour, the ground's
    std::vector<MarkRect> marks;           // where its marks show (when split)
  };
  // A mesh's buffers on the GPU.
  struct GpuMesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    std::uint64_t version = 0;
    std::uint64_t used = 0;  // last frame
    std::size_t vertex_count = 0;
    std::vector<std::uint32_t> indices;  // as sent: triangles with an index past the end dropped
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};  // bounds, local space
  };
  // What one mesh draw sets: compared byte for byte to find it unchanged in the next frame.
  struct MeshCall {
    const void* mesh = nullptr;
    std::uint64_t version = 0;
    float mvp[16], model[16], normal[9];
    float eye[3], light[3];
    float color[4];  // straight alpha
    float place[4];  // picture uv -> texture uv: u0, v0, su, sv
    float clamp[4];
    float uv[4];  // scale, offset
    std::int32_t lit = 0, textured = 0, flip = 0, unused = 0;
  };
  struct MeshProgram {
    unsigned id = 0;
    int eye = -1, light = -1, place = -1, clamp = -1, uv = -1, lit = -1, textured = -1;
  };
  // What one copy of a mesh in an instanced draw reads: MeshCall's own.
  struct Instance {
    float mvp[16], model[16], normal[9];
    float color[4];
  };
  // Whether two mesh draws may be one instanced draw: all but their places and colours alike.
  static bool Batchable(const MeshCall& a, const MeshCall& b);
  // Consecutive draws of one mesh become one instanced draw.
  void BatchMeshes();
  // A backdrop mesh first after a clear, with everything depth-tested after it nearer, drawn
  // without testing or writing depth.
  void BackdropWithoutDepth();
  // Solid meshes drawn nearest first where that cannot change the picture.
  void NearestFirst();
  // Whether drawing `mesh` through `mvp` paints one flat quad: two triangles tiling it,
  // wholly between the near and far planes, facing the camera where culled; its corners on
  // the frame (pixels, in the mesh's order) and their clip positions into `at` and `clip`.
  bool FlatQuad(const Mesh& mesh, const GpuMesh& g, const glm::mat4& mvp, bool flip, bool cull,
                glm::vec2* at, glm::vec4* clip) const;
  // The plan of a mesh draw that may be drawn as ground and marks (GroundPlan), or -1.
  int PlanGround(const MeshDraw& d, const GpuMesh& g, const Placed& p, bool cull);
  // The interface: the frame's last draws, quads and triangles that neither test nor write
  // depth nor add. Unchanged since the last frame, it is drawn once into a layer of its own
  // (premultiplied, from clear) and laid over the rest in a few rectangles each frame: one
  // blended draw of a few rectangles instead of every button's shadow, face, icon and
  // letter, which a CPU rasteriser shades block by block, however small. The two show the
  // same but for rounding: a premultiplied "over" may be taken in either order.
  static bool InInterface(const Command& c);
  bool MakeLayer();
  // Before the frame's geometry is sent: the interface's draws replaced by the layer's
  // rectangles, when they are as in the last frame; those of the layer kept for
  // DrawInterfaceLayer when it must be drawn again.
  void LayInterface();
  void DrawInterfaceLayer();
  // A backdrop with a plan, first after a clear and drawn without depth (BackdropWithoutDepth):
  // the clear takes the ground's colour, and the backdrop is drawn over its marks alone. On a
  // CPU rasteriser a clear costs a small part of a full-screen draw, textured or plain. Adds
  // the marks' vertices to the frame's.
  void SplitGrounds();
  // What a draw's fragments need, as bits of a kind: each kind has its own shaders.
  enum : std::uint8_t { kSampled = 1, kClamped = 2, kRadial = 4, kKeptBack = 8 };
  static constexpr int kKinds = 16, kAllNeeds = kKinds - 1;
  // Whether the atlas picture `p` lands on the target's pixels texel for texel through the
  // vertices `v` (the frame's, from `first` on, indexed by indices_ from `i0` on): every
  // pixel centre on a texel centre, and inside the picture. Sampled there, the nearest texel
  // is what the bilinear mix gives, at a quarter of the reads, and there is nothing to clamp.
  bool TexelForPixel(const Placed& p, std::uint32_t i0) const;
  // The kind of a draw: sampled (and kept within its texels) unless it is a plain colour, and
  // what has no alpha kept back unless every fragment is opaque.
  std::uint8_t KindOf(const Placed& p, bool opaque, bool radial) const;
  // The state a triangle style asks for, drawn with picture `p` (opacity and kind are the
  // caller's: they depend on the vertices' alpha).
  static State StyleState(const TriangleStyle& style, const Placed& p);
  // The fragment shader of a kind: its bits as defines before the body.
  static std::string FragmentFor(int kind);
  bool LinkKind(int kind, std::string* error);
  bool LinkMeshKind(int kind);
  // Ready for a kind's mesh program (the one that does everything's is always ready: it is
  // linked when first needed).
  bool MeshReady(int kind);
  // The next step of the links ahead of need (SetLinksInBackground), at the end of a frame.
  void LinkAhead();
  // Begins a link in the background: `started` the program, `began` this frame.
  void BeginLink(unsigned& started, std::uint64_t& began, const char* vertex, int kind);
  // Whether a link begun in the background may be asked about now; when none is under way,
  // begins one (at most one a frame) and answers false.
  bool LinkDue(unsigned& started, std::uint64_t& began, const char* vertex, int kind);
  // The mesh program of a kind, made when first asked for (else the kind that does
  // everything's).
  const MeshProgram& MeshProgramFor(int kind);
  // Makes the offscreen frame at the render size if it is not of that size yet; false when
  // the driver cannot draw into one.
  bool MakeFrame();
  // The kind itself once its shaders are made, else the kind that does everything.
  int Usable(int kind);
  GpuMesh* Upload(const Mesh& mesh);
  void DrawMeshCall(const Command& c, int kind);  // with the program of `kind`
  void ForgetMeshes();
  struct Texture {
    unsigned id = 0;
    std::uint64_t serial = 0;
    std::uint64_t used = 0;     // last frame
    int width = 0, height = 0;  // the picture's
    // Sampled at the nearest texel of a copy this many times larger (1: the picture itself);
    // 0: bilinear, from the picture.
    int scale = 0;
    int texels_w = 0, texels_h = 0;  // the texture's
    bool opaque = false;
    std::optional<PictureGround> ground;  // of the texels sent
  };
  // A picture of its own texture into `t`, as its scale says (the copy enlarged for nearest
  // sampling wraps round at the edges when `repeat`).
  void SendOwn(Texture& t, const Bitmap& b, bool repeat);
  unsigned SamplerFor(bool repeat, bool nearest) const;
  struct AtlasPage {
    unsigned id = 0;
    int size = 0;  // texels a side
    int shelf_y = 0, shelf_h = 0, cursor_x = 0;
  };
  struct AtlasEntry {
    std::uint64_t serial = 0;
    std::uint64_t used = 0;
    int page = 0, x = 0, y = 0, w = 0, h = 0;
    bool opaque = false;
  };

  // What one call drew, to tell what changed since the last frame.
  struct Submission {
    int kind = Command::kDraw;
    std::uint32_t colour = 0;  // a clear's
    State state;
    std::uint32_t v0 = 0, vn = 0, i0 = 0, in = 0;  // its vertices and indices; kMesh: v0 its call
    PixelRect box{};                               // the pixels it may touch
    std::uint64_t hash = 0;                        // of all of the above but the places
    int ground = -1;                               // kMesh: its plan in grounds_
  };
  bool Same(const Submission& a, const Submission& b) const;
  // The pixels a draw whose screen bounds are [x0, x1] x [y0, y1] may touch, two pixels of
  // slack around them; the whole frame when `anywhere` or the bounds are not finite.
  PixelRect CoveredBox(float x0, float y0, float x1, float y1, bool anywhere) const;

  Placed Place(const Bitmap* bitmap, bool repeat);
  void PlaceInAtlas(const Bitmap& b, AtlasEntry& e);
  void UploadToAtlas(const Bitmap& b, AtlasEntry& e);
  void Push(const State& s, std::uint32_t first, std::uint32_t count);
  void Submit(const State& s, std::uint32_t v0, std::uint32_t i0);
  // The parts of the frame whose draws differ from the last frame's (empty: none).
  std::vector<PixelRect> Damage() const;
  // Whether the convex polygon (frame pixels, in order round) takes in every pixel centre.
  bool CoversFrame(const glm::vec2* corners, int n) const;
  // Whether drawing `mesh` through `mvp` paints every pixel of the frame.
  bool CoversFrame(const Mesh& mesh, const GpuMesh& g, const glm::mat4& mvp, bool flip,
                   bool cull) const;
  // Clears whose colour an opaque backdrop paints over before anything blends: those clear
  // depth only. Answers how many.
  int KeepColourUnderBackdrops();
  void Execute(const Command& c, State& current, const PixelRect& damage);
  // The offscreen frame onto `framebuffer`: bars of `bar` around the picture at x, y (from
  // the top left), w x h.
  void CopyOut(unsigned framebuffer, int out_width, int out_height, float x, float y, float w,
               float h, std::uint32_t bar);

  int width_, height_;
  int render_width_ = 0, render_height_ = 0;
  ShaderDialect dialect_ = ShaderDialect::kEs300;
  std::string head_;  // the shaders' first line, for the dialect
  // The extension's query of a program: done compiling and linking, without waiting.
  static constexpr unsigned kCompletionStatus = 0x91B1;  // GL_COMPLETION_STATUS_KHR
  // Without a parallel compiler every program is ready when asked (the question waits).
  bool Compiled(unsigned program) const;
  // Whether a draw of `kind` may use its own program now; with links in the background, a
  // kind not linked yet begins its link (one a frame) and is drawn meanwhile by the kind
  // that does everything, as the first frames are.
  bool Ready(int kind);
  // By kind, made when first drawn; started_ holds links begun in the background (in frame
  // started_in_) not yet asked about.
  unsigned programs_[kKinds] = {};
  unsigned started_[kKinds] = {};
  std::uint64_t started_in_[kKinds] = {};
  std::uint64_t link_started_in_ = 0;  // the frame of the last link begun, plus one
  bool parallel_compile_ = false;
  bool background_links_ = false;
  MeshProgram mesh_programs_[kKinds];
  unsigned mesh_started_[kKinds] = {};
  std::uint64_t mesh_started_in_[kKinds] = {};
  bool all_linked_ = false;  // nothing left to link ahead
  bool failed_[kKinds] = {};
  bool mesh_failed_[kKinds] = {};
  unsigned vao_ = 0, vbo_ = 0, ibo_ = 0;
  std::map<const Mesh*, GpuMesh> meshes_;
  std::vector<MeshCall> mesh_calls_, last_mesh_calls_;
  std::vector<Instance> instances_, last_instances_;
  unsigned instance_vbo_ = 0;
  std::size_t instance_capacity_ = 0;
  // Showing the frame: a quad drawn from the frame's texture.
  unsigned present_program_ = 0, present_vao_ = 0;
  int present_rect_ = -1;                             // its uniform
  unsigned fbo_ = 0, colour_tex_ = 0, depth_rb_ = 0;  // the offscreen frame, once made
  int frame_w_ = 0, frame_h_ = 0;                     // its size
  bool frame_ok_ = false;                             // the driver can draw into it
  // By repeat + 2 * nearest.
  unsigned samplers_[4] = {};
  unsigned white_ = 0;         // 1 x 1 white: plain colours share the textured path
  int most_texture_side_ = 0;  // GL_MAX_TEXTURE_SIZE
  std::size_t vbo_capacity_ = 0, ibo_capacity_ = 0;

  std::vector<Vertex> vertices_;
  std::vector<std::uint32_t> indices_;
  std::vector<Command> commands_;
  std::vector<GroundPlan> grounds_, last_grounds_;
  struct InterfaceLayer {
    unsigned fbo = 0, texture = 0;
    int w = 0, h = 0;  // render pixels
    bool ok = false;
    bool drawn = false;            // it holds the interface as the last frames drew it
    std::vector<PixelRect> rects;  // where it has pixels (frame pixels)
  } layer_;
  std::vector<Command> layer_run_;  // the interface's draws, to draw into the layer this frame
  std::size_t layer_sub0_ = static_cast<std::size_t>(-1);  // its first submission, when laid
  std::size_t run_first_ = 0;  // the first submission of the last frame's interface
  int run_still_ = 0;          // frames it has stood as in the frame before
  std::size_t grounds_split_ = 0;
  std::vector<Submission> subs_, last_subs_;
  std::vector<Vertex> last_vertices_;
  std::vector<std::uint32_t> last_indices_;
  // The offscreen frame holds nothing to keep, or a picture already drawn changed: draw
  // the whole frame again.
  bool redraw_all_ = true;
  bool stream_kept_ = false;  // the vertex and index buffers hold the last frame's geometry
  struct Output {
    bool set = false;
    bool depth = false;  // it has a depth buffer: frames may be drawn straight into it
    unsigned framebuffer = 0;
    int width = 0, height = 0;
    PixelRect box{};
    std::uint32_t bar = 0;
  } output_;
  bool direct_ = false;
  // Whether the driver copies the offscreen frame into the output (CopyOut), once asked.
  bool blit_ok_ = true, blit_asked_ = false;
  // The last frame was drawn straight into the output: the offscreen frame lags behind.
  bool offscreen_stale_ = false;
  // Where the frame's bottom-left corner lies in the framebuffer drawn into (GL pixels).
  int origin_x_ = 0, origin_y_ = 0;
  PixelRect damage_{};
  std::vector<PixelRect> damage_rects_;
  double layers_ = 0;
  int colours_kept_ = 0;  // clears of the last frame left to a backdrop
  // By picture and whether it repeats: a copy enlarged for nearest sampling differs at the
  // edges between the two.
  std::map<std::pair<const Bitmap*, bool>, Texture> textures_;
  std::vector<AtlasPage> pages_;
  std::map<const Bitmap*, AtlasEntry> atlas_;
  std::uint64_t frame_ = 0;
  std::size_t draw_calls_ = 0, uploads_ = 0, triangles_ = 0, pending_uploads_ = 0;
  std::size_t mesh_triangles_ = 0, bytes_uploaded_ = 0, pending_bytes_ = 0, mesh_uploads_ = 0,
              pending_mesh_uploads_ = 0;
};

}  // namespace tb::frontend
