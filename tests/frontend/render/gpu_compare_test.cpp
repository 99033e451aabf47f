// One look: every scene, and a few moving states, drawn by the software raster and by the
// GPU renderer (an offscreen OpenGL ES 3.0 context) come out alike. At most 0.5% of the
// pixels may differ by more than 8/255 in a channel (edges, filtering), and no 16 x 16 block
// may differ wholly (an object missing or misplaced). Skipped where no context can be had.
// With TOYBOX_SHOT_DIR set, both pictures of every case are written there.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/mesh_shapes.h"
#include "engine/render.h"
#include "frontend/render/ad_presenter.h"
#include "frontend/render/gles_target.h"
#include "frontend/render/procedural_art.h"
#include "frontend/render/scene_renderer.h"
#include "frontend/render/software_target.h"
#include "modes/popit/game_manager.h"
#include "services/ads/ad_screen.h"
#include "support/egl_context.h"
#include "support/shot_dir.h"
#include "support/test_world.h"

namespace tb::frontend {
namespace {

constexpr int kTolerance = 8;            // per channel, of 255
constexpr double kMaxDifferent = 0.005;  // share of the pixels
constexpr int kBlock = 16;

struct Difference {
  double share = 0;                // pixels beyond the tolerance
  int whole_blocks = 0;            // blocks every pixel of which is beyond it
  int first_x = -1, first_y = -1;  // the first such block
};

bool Differs(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xffu) - static_cast<int>((b >> shift) & 0xffu);
    if (d > kTolerance || d < -kTolerance) return true;
  }
  return false;
}

Difference Compare(const Framebuffer& a, const Framebuffer& b) {
  Difference d;
  const int w = a.width(), h = a.height();
  std::size_t count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) count += Differs(a.row(y)[x], b.row(y)[x]);
  d.share = static_cast<double>(count) / (static_cast<double>(w) * h);
  for (int by = 0; by + kBlock <= h; by += kBlock) {
    for (int bx = 0; bx + kBlock <= w; bx += kBlock) {
      bool all = true;
      for (int y = by; y < by + kBlock && all; ++y)
        for (int x = bx; x < bx + kBlock && all; ++x) all = Differs(a.row(y)[x], b.row(y)[x]);
      if (all && d.whole_blocks++ == 0) {
        d.first_x = bx;
        d.first_y = by;
      }
    }
  }
  return d;
}

// The two pictures agree within the tolerance and no block is wholly different.
void ExpectAlike(const Framebuffer& soft, const Framebuffer& hard, const std::string& name) {
  const Difference d = Compare(soft, hard);
  EXPECT_LE(d.share, kMaxDifferent) << name;
  EXPECT_EQ(d.whole_blocks, 0) << name << ": first at " << d.first_x << ", " << d.first_y;
}

// Gameplay straight in the pop-it view of `board`, settled for half a second.
bool OpenPopit(testing::TestWorld& t, int board) {
  t.prefs.SetInt("Fidget", board);
  t.prefs.SetInt("Tutorial", 2);
  t.LoadContent("Gameplay");
  t.Frames(1);
  toybox::GameManager* game = toybox::GameManager::instance(t.world);
  if (!game) return false;
  game->setColor(0);
  t.Seconds(0.5);
  return true;
}

class GpuCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!egl_.ok()) GTEST_SKIP() << "no offscreen OpenGL ES 3.0 context: " << egl_.why();
  }

  // Draws the world both ways and checks that the pictures agree.
  void Expect(World& world, const std::string& name) {
    const int w = world.screen().width, h = world.screen().height;
    if (!gpu_ || gpu_->width() != w || gpu_->height() != h) {
      std::string err;
      gpu_ = GlesTarget::Create(w, h, ShaderDialect::kEs300, &err);
      ASSERT_TRUE(gpu_) << err;
      // Past the first frames, which draw with one program (FirstFramesLookTheSame): what is
      // compared here is each kind's own.
      for (std::uint64_t i = 0; i < GlesTarget::kFirstFrames; ++i) gpu_renderer_.Draw(world, *gpu_);
    }
    Framebuffer soft(w, h), hard(w, h);
    software_.Draw(world, soft);
    gpu_renderer_.Draw(world, *gpu_);
    ASSERT_TRUE(gpu_->ReadFrame(hard));
    if (const auto dir = ::tb::testing::ShotDir()) {
      std::string err;
      EXPECT_TRUE(WritePng(soft, *dir + "/" + name + "-software.png", &err)) << err;
      EXPECT_TRUE(WritePng(hard, *dir + "/" + name + "-gpu.png", &err)) << err;
    }
    RecordProperty(name + "_differing_pixels", std::to_string(Compare(soft, hard).share));
    RecordProperty(name + "_draw_calls", std::to_string(gpu_->draw_calls()));
    ExpectAlike(soft, hard, name);
    EXPECT_LE(gpu_->draw_calls(), 50u) << name;
  }

  void SetUpRenderers(AdPresenter& ads) {
    software_.AddOverlay([&ads](PaintContext& c) { ads.Draw(c); });
    gpu_renderer_.AddOverlay([&ads](PaintContext& c) { ads.Draw(c); });
  }

  testing::EglContext egl_;
  std::unique_ptr<GlesTarget> gpu_;
  SceneRenderer software_, gpu_renderer_;
};

// The first frames of a target draw every kind with one program, blended; the frames after
// them with each kind's own. Both show the same picture, and the software renderer's.
TEST_F(GpuCompare, FirstFramesLookTheSame) {
  for (const char* scene : {"Splash", "MainMenu", "SlimeAsmr"}) {
    testing::TestWorld t;
    t.LoadContent(scene);
    t.Seconds(1.0);
    const int w = t.world.screen().width, h = t.world.screen().height;
    std::string err;
    auto gpu = GlesTarget::Create(w, h, ShaderDialect::kEs300, &err);
    ASSERT_TRUE(gpu) << err;
    SceneRenderer renderer;
    Framebuffer soft(w, h), first(w, h), later(w, h);
    software_.Draw(t.world, soft);
    renderer.Draw(t.world, *gpu);
    ASSERT_TRUE(gpu->ReadFrame(first));
    for (std::uint64_t i = 1; i < GlesTarget::kFirstFrames; ++i) renderer.Draw(t.world, *gpu);
    gpu->ForgetTextures();  // the whole frame drawn again, with the kinds' own programs
    renderer.Draw(t.world, *gpu);
    ASSERT_TRUE(gpu->ReadFrame(later));
    EXPECT_GT(gpu->draw_calls(), 0u) << scene;
    ExpectAlike(soft, first, std::string(scene) + "-first");
    ExpectAlike(later, first, std::string(scene) + "-later");
  }
}

// With links in the background (the browser page's way), a kind's program is begun when first
// needed and drawn meanwhile by the one that does everything: the picture is the same in the
// frames that wait for it and once every kind has its own.
TEST_F(GpuCompare, ProgramsLinkedInTheBackgroundLookTheSame) {
  for (const char* scene : {"MainMenu", "SlimeAsmr"}) {
    testing::TestWorld t;
    t.LoadContent(scene);
    t.Seconds(1.0);
    const int w = t.world.screen().width, h = t.world.screen().height;
    std::string err;
    auto gpu = GlesTarget::Create(w, h, ShaderDialect::kEs300, &err);
    ASSERT_TRUE(gpu) << err;
    gpu->SetLinksInBackground(true);
    SceneRenderer renderer;
    Framebuffer soft(w, h), waiting(w, h), linked(w, h);
    software_.Draw(t.world, soft);
    for (std::uint64_t i = 0; i <= GlesTarget::kFirstFrames; ++i) renderer.Draw(t.world, *gpu);
    ASSERT_TRUE(gpu->ReadFrame(waiting));
    // One link begun a frame: after a frame per kind (and one to ask) every kind has its own.
    for (int i = 0; i <= 17; ++i) {
      gpu->ForgetTextures();  // each frame drawn whole, every kind it needs asked for
      renderer.Draw(t.world, *gpu);
    }
    ASSERT_TRUE(gpu->ReadFrame(linked));
    ExpectAlike(soft, waiting, std::string(scene) + "-waiting");
    ExpectAlike(soft, linked, std::string(scene) + "-linked");
  }
}

// Links in the background go ahead of need, one at a time: a menu without a mesh, drawn
// for a while, leaves every program linked (the meshes' too), so the slimes' 3D scene met
// after it links nothing in its first frames, and looks the same.
TEST_F(GpuCompare, ProgramsAreLinkedAheadOneAtATime) {
  testing::TestWorld menu, slimes;
  menu.LoadContent("MainMenu");
  slimes.LoadContent("SlimeAsmr");
  slimes.Seconds(1.0);
  const int w = menu.world.screen().width, h = menu.world.screen().height;
  std::string err;
  auto gpu = GlesTarget::Create(w, h, ShaderDialect::kEs300, &err);
  ASSERT_TRUE(gpu) << err;
  gpu->SetLinksInBackground(true);
  SceneRenderer renderer;
  int linked = gpu->programs_linked();
  constexpr int kPrograms = 2 * 16;  // every kind, and every kind's mesh program
  int frames = 0;
  while (linked < kPrograms && frames < 40 * kPrograms) {
    renderer.Draw(menu.world, *gpu);
    ++frames;
    ASSERT_LE(gpu->programs_linked(), linked + 1) << "two links asked about in one frame";
    linked = gpu->programs_linked();
  }
  EXPECT_EQ(linked, kPrograms);
  Framebuffer soft(w, h), drawn(w, h);
  software_.Draw(slimes.world, soft);
  renderer.Draw(slimes.world, *gpu);
  EXPECT_EQ(gpu->programs_linked(), kPrograms);
  ASSERT_TRUE(gpu->ReadFrame(drawn));
  ExpectAlike(soft, drawn, "slimes-after-links-ahead");
}

// A toy's pictures made and sent to the GPU while its loading screen shows
// (SceneRenderer::PrepareAhead): the frame that loads it uploads few, and shows what a frame
// that made and sent them all itself shows.
TEST_F(GpuCompare, AToysPicturesAreSentAheadWhileItsLoadingScreenShows) {
  for (const char* scene : {"FruitCollecting", "BaloonScene"}) {
    SCOPED_TRACE(scene);
    testing::TestWorld t;
    t.prefs.SetString("sceneName", scene);
    t.LoadContent("FakeLoading");
    const int w = t.world.screen().width, h = t.world.screen().height;
    std::string err;
    auto ahead_gpu = GlesTarget::Create(w, h, ShaderDialect::kEs300, &err);
    auto plain_gpu = GlesTarget::Create(w, h, ShaderDialect::kEs300, &err);
    ASSERT_TRUE(ahead_gpu && plain_gpu) << err;
    SceneRenderer ahead, plain;
    while (t.world.active_scene_name() == "FakeLoading" && t.world.clock().frame < 1000) {
      ahead.Draw(t.world, *ahead_gpu);
      ahead.PrepareAhead(t.world, ahead_gpu.get());
      plain.Draw(t.world, *plain_gpu);
      t.Frames(1);
    }
    ASSERT_EQ(t.world.active_scene_name(), scene);
    ahead.Draw(t.world, *ahead_gpu);
    plain.Draw(t.world, *plain_gpu);
    EXPECT_GT(plain_gpu->uploads(), 5u);
    EXPECT_LE(ahead_gpu->uploads() * 4, plain_gpu->uploads())
        << ahead_gpu->uploads() << " pictures sent at the load, against " << plain_gpu->uploads();
    Framebuffer a(w, h), b(w, h);
    ASSERT_TRUE(ahead_gpu->ReadFrame(a));
    ASSERT_TRUE(plain_gpu->ReadFrame(b));
    EXPECT_TRUE(a.pixels() == b.pixels());
  }
}

TEST_F(GpuCompare, EverySceneLooksTheSame) {
  testing::TestWorld probe;
  probe.LoadContent("Splash");
  for (const std::string& name : probe.content->SceneNames()) {
    testing::TestWorld t;
    t.LoadContent(name);
    t.Seconds(1.0);
    Expect(t.world, name);
  }
}

// Things moving: bubbles popping under a finger, a slime pressed in, a balloon burst, the soap's
// bubbles on the light scene's canvas, and the sandbox's ads over a scene.
TEST_F(GpuCompare, MovingStatesLookTheSame) {
  struct Case {
    std::string name;
    std::string scene;
    int popit_board;  // >= 0: straight to that board's pop-it view
    glm::vec2 from, to;
    int frames;  // of the finger moving from `from` to `to` before the pictures
    bool ads;
  };
  const Case cases[] = {
      {"popping", "Gameplay", 0, {180, 500}, {560, 760}, 20, false},
      // The largest board: its hundred bubbles in a few instanced draws.
      {"popping-100", "Gameplay", 45, {140, 270}, {580, 700}, 20, false},
      {"squished-slime", "SlimeAsmr", -1, {360, 640}, {380, 660}, 12, false},
      {"balloon", "BaloonScene", -1, {360, 700}, {362, 702}, 90, false},
      {"fruit-slice", "FruitCollecting", -1, {100, 600}, {620, 640}, 15, false},
      {"soap-bubbles", "LightSceneOn", -1, {140, 970}, {150, 940}, 40, false},
      {"ads", "MainMenu", -1, {0, 0}, {0, 0}, 0, true},
  };
  AdPresenter ads;
  SetUpRenderers(ads);
  for (const Case& c : cases) {
    testing::TestWorld t;
    if (c.popit_board >= 0) {
      t.prefs.SetInt("Fidget", c.popit_board);
      t.prefs.SetInt("Tutorial", 2);
    }
    t.LoadContent(c.scene);
    t.Frames(1);
    if (c.popit_board >= 0) {
      toybox::GameManager* game = toybox::GameManager::instance(t.world);
      ASSERT_NE(game, nullptr);
      game->setColor(0);
    }
    t.Seconds(0.5);
    // The GPU draws every frame, as in the window: only what changes is drawn again.
    if (!gpu_) {
      std::string err;
      gpu_ = GlesTarget::Create(t.world.screen().width, t.world.screen().height,
                                ShaderDialect::kEs300, &err);
      ASSERT_TRUE(gpu_) << err;
    }
    std::size_t most_calls = 0;
    if (c.frames > 0) {
      t.world.input().PushDown(c.from);
      t.Frames(1);
      for (int i = 1; i <= c.frames; ++i) {
        t.world.input().PushMove(c.from + (c.to - c.from) * (static_cast<float>(i) / c.frames));
        t.Frames(1);
        gpu_renderer_.Draw(t.world, *gpu_);
        most_calls = std::max(most_calls, gpu_->draw_calls());
      }
    }
    EXPECT_LE(most_calls, 50u) << c.name;
    if (c.frames > 0) {
      // The same world drawn again sends nothing: no geometry, no pictures, no meshes.
      gpu_renderer_.Draw(t.world, *gpu_);
      EXPECT_EQ(gpu_->bytes_uploaded(), 0u) << c.name;
    }
    RecordProperty(c.name + "_most_draw_calls", std::to_string(most_calls));
    if (c.ads) {
      ads::AdScreen& screen = ads::Screen(t.world);
      screen.banners = {
          {"sandbox-banner", ads::AdSize::Banner(), ads::BannerPosition::Bottom, true},
          {"sandbox-medium", ads::AdSize::MediumRectangle(), ads::BannerPosition::Center, false}};
    }
    Expect(t.world, c.name);
    // What was drawn in parts is what one whole drawing makes.
    std::string err;
    auto whole = GlesTarget::Create(t.world.screen().width, t.world.screen().height,
                                    ShaderDialect::kEs300, &err);
    ASSERT_TRUE(whole) << err;
    SceneRenderer fresh;
    fresh.AddOverlay([&ads](PaintContext& p) { ads.Draw(p); });
    fresh.Draw(t.world, *whole);
    Framebuffer parts(t.world.screen().width, t.world.screen().height);
    Framebuffer once(t.world.screen().width, t.world.screen().height);
    ASSERT_TRUE(gpu_->ReadFrame(parts));
    ASSERT_TRUE(whole->ReadFrame(once));
    // (The driver may round an edge a little differently inside a scissor.)
    const Difference d = Compare(parts, once);
    EXPECT_EQ(d.share, 0.0) << c.name << ": drawing only what changed left "
                            << d.share * parts.width() * parts.height() << " pixels behind";
  }
}

// A window's own buffer, as a framebuffer of colour and 24-bit depth.
struct OutputBuffer {
  OutputBuffer(int w, int h) {
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(2, rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ~OutputBuffer() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(2, rb);
  }
  GLuint fbo = 0, rb[2] = {0, 0};
  bool ok = false;
};

// Frames drawn again whole go straight into the window's buffer, inside the letterbox's bars;
// a frame that did not change is drawn offscreen and copied in. Both show what the software
// raster draws.
TEST_F(GpuCompare, FramesDrawnStraightIntoTheWindowLookTheSame) {
  testing::TestWorld t;
  ASSERT_TRUE(OpenPopit(t, 0));
  const int w = t.world.screen().width, h = t.world.screen().height;
  constexpr int kBar = 24, kTop = 10, kBottom = 6;  // a bar each side, and above and below
  constexpr std::uint32_t kBarColour = 0x1c142cu;
  const int ow = w + 2 * kBar, oh = h + kTop + kBottom;
  OutputBuffer out(ow, oh);
  ASSERT_TRUE(out.ok);
  std::string err;
  gpu_ = GlesTarget::Create(w, h, ShaderDialect::kEs300, &err);
  ASSERT_TRUE(gpu_) << err;
  ASSERT_TRUE(gpu_->SetOutput(out.fbo, ow, oh, {kBar, kTop, kBar + w, kTop + h}, kBarColour));
  Framebuffer soft(w, h);
  software_.Draw(t.world, soft);
  auto shown = [&](const char* name, bool direct) {
    SCOPED_TRACE(name);
    gpu_renderer_.Draw(t.world, *gpu_);
    EXPECT_EQ(gpu_->drawn_direct(), direct);
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(gpu_->ReadShown(oh, 0, 0, ow, oh, rgba));
    Framebuffer picture(w, h);
    int wrong_bars = 0;
    for (int y = 0; y < oh; ++y) {
      for (int x = 0; x < ow; ++x) {
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * ow + x) * 4];
        const std::uint32_t c =
            0xff000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        if (x < kBar || x >= kBar + w || y < kTop || y >= kTop + h) {
          wrong_bars += c != (0xff000000u | kBarColour);
        } else {
          picture.row(y - kTop)[x - kBar] = c;
        }
      }
    }
    EXPECT_EQ(wrong_bars, 0);
    ExpectAlike(soft, picture, name);
  };
  shown("drawn whole", true);
  shown("unchanged: copied from the offscreen frame", false);
}

// A square of one unlit colour facing the camera, named as its material.
struct Flat {
  const char* material;
  glm::vec4 color;
  glm::vec3 at;
  float size;
};

void AddFlat(World& world, const Flat& f) {
  Material& m = Assets::Of(world).AddMaterial(f.material);
  m.SetShader("unlit");
  m.SetColor("_Color", f.color);
  GameObject& o = world.CreateObject(f.material);
  o.transform().SetLocalPosition(f.at);
  o.transform().SetLocalScale(glm::vec3(f.size));
  o.AddComponent<MeshFilter>()->OwnMesh() = MakePlane({1.0f, 1.0f}, 1);
  o.AddComponent<MeshRenderer>()->SetMaterial(AssetRef<Material>::Named(world, f.material));
}

// Solid meshes may be drawn nearest first, but only where that cannot change the picture: two
// flat ones at the same depth, overlapping, still show the one drawn first where they meet.
TEST_F(GpuCompare, SolidMeshesAtOneDepthKeepTheirOrder) {
  testing::TestWorld t;
  GameObject& cam = t.world.CreateObject("Main Camera");
  cam.SetTag(Camera::kMainTag);
  cam.transform().SetLocalPosition({0.0f, 0.0f, -8.0f});
  cam.AddComponent<Camera>()->backgroundColor = {0.1f, 0.1f, 0.1f, 1.0f};
  // Far to near in the order drawn: a wall behind, two at one depth, one wholly nearer.
  const Flat flats[] = {{"Wall", {0.3f, 0.5f, 0.9f, 1.0f}, {0.0f, 0.0f, 4.0f}, 12.0f},
                        {"First", {0.9f, 0.2f, 0.2f, 1.0f}, {-0.6f, 0.0f, 0.0f}, 2.5f},
                        {"Second", {0.2f, 0.8f, 0.3f, 1.0f}, {0.6f, 0.3f, 0.0f}, 2.5f},
                        {"Near", {0.95f, 0.85f, 0.2f, 1.0f}, {0.0f, -0.8f, -1.0f}, 1.5f}};
  for (const Flat& f : flats) AddFlat(t.world, f);
  t.Frames(1);
  Expect(t.world, "one-depth");
}

// A backdrop drawn first, filling the view, is drawn without depth where nothing drawn after
// it lies behind it; what lies behind it (drawn after it) stays hidden, and what lies in front
// shows, as the software raster draws them.
TEST_F(GpuCompare, ABackdropHidesWhatIsBehindItAndNothingInFront) {
  struct Case {
    const char* name;
    float behind;  // a square's depth behind the backdrop; 0: none
  };
  for (const Case& c : {Case{"in front only", 0.0f}, Case{"one behind", 8.0f}}) {
    SCOPED_TRACE(c.name);
    testing::TestWorld t;
    GameObject& cam = t.world.CreateObject("Main Camera");
    cam.SetTag(Camera::kMainTag);
    cam.transform().SetLocalPosition({0.0f, 0.0f, -10.0f});
    auto* lens = cam.AddComponent<Camera>();
    lens->orthographic = true;
    lens->orthographicSize = 8.0f;
    lens->backgroundColor = {0.1f, 0.1f, 0.1f, 1.0f};
    std::vector<Flat> flats = {{"Back", {0.3f, 0.5f, 0.9f, 1.0f}, {0.0f, 0.0f, 5.0f}, 40.0f},
                               {"Front", {0.9f, 0.2f, 0.2f, 1.0f}, {0.0f, 0.0f, 0.0f}, 4.0f}};
    if (c.behind > 0.0f) flats.push_back({"Behind", {0.2f, 0.9f, 0.2f, 1.0f}, {3, 3, c.behind}, 4});
    for (const Flat& f : flats) AddFlat(t.world, f);
    t.Frames(1);
    Expect(t.world, c.name);
    Framebuffer hard(t.world.screen().width, t.world.screen().height);
    ASSERT_TRUE(gpu_->ReadFrame(hard));
    const int w = hard.width(), h = hard.height();
    // The backdrop's colour in a corner, the front square's in the middle; nothing green.
    EXPECT_EQ(hard.row(2)[2] & 0xff0000u, 0x4c0000u) << std::hex << hard.row(2)[2];
    EXPECT_GT((hard.row(h / 2)[w / 2] >> 16) & 0xffu, 0xc0u) << std::hex << hard.row(h / 2)[w / 2];
    for (int y = 0; y < h; y += 4)
      for (int x = 0; x < w; x += 4)
        ASSERT_LT((hard.row(y)[x] >> 8) & 0xffu, 0xc0u) << x << "," << y;
  }
}

// Smooth pictures are sampled at the nearest texel of the picture or of a copy enlarged for
// it, hard-edged ones as a mix of four: each looks as the software raster's mix draws it, to
// within a few steps everywhere (a full-screen wall of soft dots, scrolled by a part of a
// texel, as pop-it's background is; a gentle ramp; a checkerboard, which stays a mix). The
// dots' pale ground is drawn as a plain fill with the texture over the dots alone, unless the
// wall is turned (then it is one textured quad again) or tinted by light.
TEST_F(GpuCompare, SmoothPicturesSampledAtTheNearestTexelLookTheSame) {
  struct Wall {
    const char* name;
    Texture texture;
    std::size_t split = 0;  // grounds drawn as plain fill and marks
    float turn = 0.0f;      // degrees about the view's axis
    const char* shader = "unlit";
  };
  auto texture = [](const char* name, Texture::Kind kind, int size, float cells, glm::vec4 color2) {
    Texture t;
    t.name = name;
    t.kind = kind;
    t.size = {size, size};
    t.color = {0.99f, 0.86f, 0.93f, 1.0f};
    t.color2 = color2;
    t.cells = cells;
    return t;
  };
  const glm::vec4 pale{1.0f, 0.94f, 0.97f, 1.0f}, dark{0.1f, 0.2f, 0.4f, 1.0f};
  const Texture dots = texture("Dots", Texture::Kind::Dots, 128, 6, pale);
  const Wall walls[] = {{"soft-dots", dots, 1},
                        {"turned-soft-dots", dots, 0, 7.0f},
                        {"lit-soft-dots", dots, 0, 0.0f, "lit"},
                        {"ramp", texture("Ramp", Texture::Kind::Gradient, 64, 1, pale)},
                        {"checker", texture("Checker", Texture::Kind::Checker, 16, 4, dark)}};
  for (const Wall& wall : walls) {
    SCOPED_TRACE(wall.name);
    testing::TestWorld t;
    GameObject& cam = t.world.CreateObject("Main Camera");
    cam.SetTag(Camera::kMainTag);
    cam.transform().SetLocalPosition({0.0f, 0.0f, -10.0f});
    auto* lens = cam.AddComponent<Camera>();
    lens->orthographic = true;
    lens->orthographicSize = 8.0f;
    Assets::Of(t.world).AddTexture(wall.texture);
    Material& m = Assets::Of(t.world).AddMaterial("Wall");
    m.SetShader(wall.shader);
    m.SetTexture(Material::kMainTex, wall.texture.name);
    m.SetTextureOffset(Material::kMainTex, {0.0f, 0.0137f});
    GameObject& o = t.world.CreateObject("Wall");
    o.transform().SetLocalPosition({0.0f, 0.0f, 30.0f});
    o.transform().SetLocalEulerAngles({0.0f, 0.0f, wall.turn});
    o.transform().SetLocalScale({9.2f * (wall.turn != 0.0f ? 1.5f : 1.0f), 16.4f, 1.0f});
    o.AddComponent<MeshFilter>()->OwnMesh() = MakePlane({1.0f, 1.0f}, 1);
    o.AddComponent<MeshRenderer>()->SetMaterial(AssetRef<Material>::Named(t.world, "Wall"));
    t.Frames(1);
    Expect(t.world, wall.name);
    Framebuffer soft(t.world.screen().width, t.world.screen().height);
    Framebuffer hard(soft.width(), soft.height());
    software_.Draw(t.world, soft);
    gpu_renderer_.Draw(t.world, *gpu_);
    ASSERT_TRUE(gpu_->ReadFrame(hard));
    EXPECT_EQ(gpu_->grounds_split(), wall.split);
    int worst = 0;
    for (int y = 0; y < soft.height(); ++y) {
      for (int x = 0; x < soft.width(); ++x) {
        for (int shift : {0, 8, 16}) {
          const int d = static_cast<int>((soft.row(y)[x] >> shift) & 0xffu) -
                        static_cast<int>((hard.row(y)[x] >> shift) & 0xffu);
          worst = std::max(worst, std::abs(d));
        }
      }
    }
    // The nearest texel is within 6 of the mix; the two rasters' own rounding adds a step.
    EXPECT_LE(worst, 7);
  }
}

// A backdrop of marks on a plain ground drawn as its clear's colour and its marks shows what
// the whole textured quad shows (the same picture with no serial, which is never weighed up,
// drawn whole beside it), with sparks in front of it; a spark behind it, which its depth
// must hide, keeps it whole.
TEST_F(GpuCompare, ABackdropDrawnAsItsGroundAndMarksShowsTheSame) {
  Texture dots;
  dots.kind = Texture::Kind::Dots;
  dots.size = {64, 64};
  dots.color = {0.99f, 0.86f, 0.93f, 1.0f};
  dots.color2 = {0.2f, 0.5f, 0.9f, 1.0f};  // hard-edged: sampled as a mix
  dots.cells = 3;
  Bitmap weighed = DrawTexture(dots);
  weighed.serial = NewSerial();
  Bitmap unweighed = DrawTexture(dots);
  const Mesh plane = MakePlane({1.0f, 1.0f}, 1);
  struct Case {
    const char* name;
    float spark_z;  // depth of the spark, the backdrop at 0.5
    std::size_t split;
    bool solid = false;  // a solid square in front of the backdrop, drawn before the spark
  };
  for (const Case& c : {Case{"a spark in front", 0.0f, 1}, Case{"a spark behind", 0.8f, 0},
                        Case{"a solid square and a spark in front", 0.0f, 1, true}}) {
    SCOPED_TRACE(c.name);
    Framebuffer shown[2] = {Framebuffer(120, 200), Framebuffer(120, 200)};
    for (int k = 0; k < 2; ++k) {
      std::string err;
      auto gpu = GlesTarget::Create(120, 200, ShaderDialect::kEs300, &err);
      ASSERT_TRUE(gpu) << err;
      for (std::uint64_t f = 0; f <= GlesTarget::kFirstFrames; ++f) {
        gpu->Clear(0xff204060u);
        MeshDraw d;
        d.mesh = &plane;
        // Wider than the frame, scrolled by part of a texel, one depth throughout.
        d.mvp = glm::translate(glm::mat4(1.0f), {0.013f, 0.0f, 0.5f}) *
                glm::scale(glm::mat4(1.0f), {2.3f, 2.2f, 1.0f});
        d.lit = false;
        d.color = {0.9f, 1.0f, 0.8f, 1.0f};
        d.uv_scale = {1.5f, 2.0f};
        d.style.texture = k == 0 ? &weighed : &unweighed;
        d.style.uv_offset = {0.0f, 0.0137f};
        d.style.cull_back = false;
        gpu->DrawMesh(d);
        if (c.solid) {
          // (Over the marks, which the square hides in part.)
          MeshDraw square;
          square.mesh = &plane;
          square.mvp = glm::translate(glm::mat4(1.0f), {0.3f, -0.2f, 0.2f}) *
                       glm::scale(glm::mat4(1.0f), {0.9f, 0.7f, 1.0f});
          square.lit = false;
          square.color = {0.1f, 0.6f, 0.3f, 1.0f};
          square.style.cull_back = false;
          gpu->DrawMesh(square);
        }
        TriangleStyle spark;
        spark.cull_back = false;
        const glm::vec4 red{1.0f, 0.0f, 0.0f, 1.0f};
        const ClipVertex v[3] = {{{-0.2f, -0.2f, c.spark_z, 1.0f}, red, {}},
                                 {{0.2f, -0.2f, c.spark_z, 1.0f}, red, {}},
                                 {{0.0f, 0.2f, c.spark_z, 1.0f}, red, {}}};
        DrawTriangles(*gpu, v, std::vector<std::uint32_t>{0, 1, 2}, spark);
        gpu->EndFrame();
      }
      EXPECT_EQ(gpu->grounds_split(), k == 0 ? c.split : 0u);
      ASSERT_TRUE(gpu->ReadFrame(shown[k]));
    }
    int worst = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 120; ++x) {
        for (int shift : {0, 8, 16}) {
          const int d = static_cast<int>((shown[0].row(y)[x] >> shift) & 0xffu) -
                        static_cast<int>((shown[1].row(y)[x] >> shift) & 0xffu);
          worst = std::max(worst, std::abs(d));
        }
      }
    }
    EXPECT_LE(worst, 1);
    // The spark shows in front, and not behind; the square where it lies.
    const std::uint32_t middle = shown[0].row(100)[60];
    EXPECT_EQ(middle == 0xffff0000u, c.spark_z < 0.5f) << std::hex << middle;
    if (c.solid) {
      const std::uint32_t square = shown[0].row(130)[100];
      EXPECT_EQ(square & 0xf0f0f0u, 0x109040u) << std::hex << square;
    }
  }
}

// An interface that stands still is drawn once into a layer and laid over a backdrop that
// changes every frame: the frames show what drawing every quad over that backdrop shows (but
// for a step of rounding), until a quad changes, which is drawn as it is at once.
TEST_F(GpuCompare, AStillInterfaceLaidFromItsLayerShowsTheSame) {
  constexpr int kW = 160, kH = 120;
  Bitmap ring(12, 12);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      const float d = std::hypot(x - 5.5f, y - 5.5f);
      ring.at(x, y) = d < 5.5f && d > 3.0f ? 0xc0603020u : 0u;  // premultiplied
    }
  }
  ring.serial = NewSerial();
  // The frame: a backdrop of `back`, then the interface, its first quad tinted `first`.
  auto draw = [&](GlesTarget& gpu, std::uint32_t back, float first) {
    gpu.Clear(back);
    for (int i = 0; i < 12; ++i) {
      QuadStyle style;
      style.tint = {i == 0 ? first : 0.9f, 0.4f + 0.05f * i, 0.7f, 0.5f + 0.04f * i};
      if (i % 3 == 1) style.texture = &ring;
      if (i % 4 == 3) style.radial = 0.6f;
      const float x = 8.0f + 12.0f * static_cast<float>(i), y = 10.0f + 7.0f * (i % 5);
      gpu.Quad({{x, y}, {30.0f, 0.0f}, {0.0f, 24.0f}}, style);
    }
    gpu.EndFrame();
  };
  auto worst = [&](std::uint32_t back, float first) {
    std::string err;
    auto fresh = GlesTarget::Create(kW, kH, ShaderDialect::kEs300, &err);
    EXPECT_TRUE(fresh) << err;
    if (!fresh) return 999;
    for (std::uint64_t f = 0; f <= GlesTarget::kFirstFrames; ++f) draw(*fresh, back, first);
    Framebuffer a(kW, kH), b(kW, kH);
    EXPECT_TRUE(gpu_->ReadFrame(a));
    EXPECT_TRUE(fresh->ReadFrame(b));
    int most = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        for (int shift : {0, 8, 16}) {
          const int d = static_cast<int>((a.row(y)[x] >> shift) & 0xffu) -
                        static_cast<int>((b.row(y)[x] >> shift) & 0xffu);
          most = std::max(most, std::abs(d));
        }
      }
    }
    return most;
  };
  std::string err;
  gpu_ = GlesTarget::Create(kW, kH, ShaderDialect::kEs300, &err);
  ASSERT_TRUE(gpu_) << err;
  const std::uint32_t backs[] = {0xff204060u, 0xff806040u, 0xff10c020u,
                                 0xffe0e0e0u, 0xff000000u, 0xff4080c0u};
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    draw(*gpu_, backs[f], 0.9f);
    // Laid from the layer once the interface has stood still for two frames.
    EXPECT_EQ(gpu_->interface_from_layer(), f >= 2);
    EXPECT_LE(worst(backs[f], 0.9f), 2);
  }
  draw(*gpu_, backs[0], 0.1f);  // a quad changes: drawn as it is
  EXPECT_FALSE(gpu_->interface_from_layer());
  EXPECT_LE(worst(backs[0], 0.1f), 0);
  for (int f = 1; f < 4; ++f) draw(*gpu_, backs[f], 0.1f);
  EXPECT_TRUE(gpu_->interface_from_layer());
  EXPECT_LE(worst(backs[3], 0.1f), 2);
}

// Pictures share atlas pages up to half a full page a side (a glyph page among them, which the
// first page holds with its gaps): every picture shows whole, texel for texel, among small ones
// placed before and after it, none running off a page's edge.
TEST_F(GpuCompare, WidePicturesInTheAtlasShowWhole) {
  constexpr int kW = 720, kH = 720;
  struct Picture {
    int w, h, x, y;
  };
  const Picture pictures[] = {
      {6, 6, 4, 4}, {512, 40, 20, 30}, {510, 128, 20, 90}, {300, 300, 20, 240}, {9, 5, 600, 600}};
  std::vector<Bitmap> bitmaps;
  for (const Picture& p : pictures) {
    Bitmap b(p.w, p.h);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x)
        b.at(x, y) = 0xff000000u | (static_cast<std::uint32_t>(x * 255 / p.w) << 16) |
                     (static_cast<std::uint32_t>(y * 255 / p.h) << 8) |
                     static_cast<std::uint32_t>((x + y) % 7 * 36);
    b.serial = NewSerial();
    bitmaps.push_back(std::move(b));
  }
  std::string err;
  auto gpu = GlesTarget::Create(kW, kH, ShaderDialect::kEs300, &err);
  ASSERT_TRUE(gpu) << err;
  Framebuffer soft(kW, kH), hard(kW, kH);
  SoftwareTarget software(soft);
  for (std::uint64_t frame = 0; frame <= GlesTarget::kFirstFrames; ++frame) {
    for (DrawTarget* target :
         {static_cast<DrawTarget*>(&software), static_cast<DrawTarget*>(gpu.get())}) {
      target->Clear(0xff203040u);
      for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        const Picture& p = pictures[i];
        ScreenQuad q;
        q.origin = {static_cast<float>(p.x), static_cast<float>(p.y)};
        q.axis_u = {static_cast<float>(p.w), 0.0f};
        q.axis_v = {0.0f, static_cast<float>(p.h)};
        QuadStyle style;
        style.texture = &bitmaps[i];
        target->Quad(q, style);
      }
      target->EndFrame();
    }
  }
  ASSERT_TRUE(gpu->ReadFrame(hard));
  ExpectAlike(soft, hard, "wide-pictures");
  EXPECT_LE(gpu->draw_calls(), 2u);  // the clear and one draw: every picture in the atlas
  for (std::size_t i = 0; i < bitmaps.size(); ++i) {
    const Picture& p = pictures[i];
    // The far corner, texel for texel.
    EXPECT_EQ(hard.row(p.y + p.h - 1)[p.x + p.w - 1] & 0xffffffu,
              bitmaps[i].at(p.w - 1, p.h - 1) & 0xffffffu)
        << p.w << "x" << p.h;
  }
}

// An atlas picture that lands texel for texel on the pixels (each pixel centre on a texel
// centre) is sampled at the nearest texel, which is exactly what the mix gives there; one a
// fraction of a pixel off, or scaled, keeps the mix. Either way it looks as the software
// raster draws it, and texel for texel shows every texel as it is.
TEST_F(GpuCompare, PicturesLandingTexelForTexelAreSampledAtTheNearestTexel) {
  constexpr int kW = 200, kH = 120, kPw = 64, kPh = 48;
  Bitmap noise(kPw, kPh);
  std::uint32_t seed = 12345u;
  for (std::uint32_t& c : noise.pixels) {
    seed = seed * 1664525u + 1013904223u;
    c = 0xff000000u | (seed >> 8);
  }
  noise.serial = NewSerial();
  struct Case {
    const char* name;
    ScreenQuad quad;
    glm::vec4 uv;
    bool nearest;
    int first_texel;  // the texel the pixel at the quad's left edge shows (texel for texel)
    int step;         // +1, or -1 mirrored
  };
  const glm::vec4 whole{0.0f, 0.0f, 1.0f, 1.0f};
  const Case cases[] = {
      {"texel for texel", {{10, 20}, {kPw, 0}, {0, kPh}}, whole, true, 0, 1},
      {"mirrored", {{10 + kPw, 20}, {-kPw, 0}, {0, kPh}}, whole, true, kPw - 1, -1},
      {"a part", {{10, 20}, {kPw / 2, 0}, {0, kPh}}, {0.25f, 0.0f, 0.75f, 1.0f}, true, 16, 1},
      {"half a pixel off", {{10.5f, 20}, {kPw, 0}, {0, kPh}}, whole, false, 0, 0},
      {"twice the size", {{10, 20}, {2 * kPw, 0}, {0, 2 * kPh}}, whole, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    auto gpu = GlesTarget::Create(kW, kH, ShaderDialect::kEs300, &err);
    ASSERT_TRUE(gpu) << err;
    Framebuffer soft(kW, kH), hard(kW, kH);
    SoftwareTarget software(soft);
    for (std::uint64_t frame = 0; frame <= GlesTarget::kFirstFrames; ++frame) {
      for (DrawTarget* target :
           {static_cast<DrawTarget*>(&software), static_cast<DrawTarget*>(gpu.get())}) {
        target->Clear(0xff203040u);
        QuadStyle style;
        style.texture = &noise;
        style.uv = c.uv;
        target->Quad(c.quad, style);
        target->EndFrame();
      }
    }
    ASSERT_TRUE(gpu->ReadFrame(hard));
    const std::string report = gpu->DescribeLastFrame();
    EXPECT_EQ(report.find(" nearest") != std::string::npos, c.nearest) << report;
    if (!c.nearest) {
      if (c.quad.origin.x != 10.5f) continue;
      // Half a pixel off, each pixel is the even mix of two texels side by side.
      for (int y = 0; y < kPh; ++y) {
        for (int x = 1; x < kPw; ++x) {
          const std::uint32_t a = noise.at(x - 1, y), b = noise.at(x, y);
          const std::uint32_t got = hard.row(20 + y)[10 + x];
          for (int shift : {0, 8, 16}) {
            const int mix =
                (static_cast<int>((a >> shift) & 0xffu) + static_cast<int>((b >> shift) & 0xffu)) /
                2;
            ASSERT_NEAR(static_cast<int>((got >> shift) & 0xffu), mix, 2) << x << ", " << y;
          }
        }
      }
      continue;
    }
    // Exactly the software raster's picture, texel for texel.
    ExpectAlike(soft, hard, c.name);
    const int w = static_cast<int>(std::lround(std::fabs(c.quad.axis_u.x)));
    for (int y = 0; y < kPh; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(hard.row(20 + y)[10 + x] & 0xffffffu,
                  noise.at(c.first_texel + c.step * x, y) & 0xffffffu)
            << x << ", " << y;
      }
    }
  }
}

// Meshes stay on the GPU: sent once, sent again (in place, without their indices) only when
// they change, and lit there as the software raster lights them; a mirrored mesh and one
// naming a vertex past its end among them.
TEST_F(GpuCompare, MeshesAreSentOnceAndAgainOnlyWhenTheyChange) {
  testing::TestWorld t;
  GameObject& cam = t.world.CreateObject("Main Camera");
  cam.SetTag(Camera::kMainTag);
  cam.transform().SetLocalPosition({0.0f, 0.0f, -8.0f});
  cam.AddComponent<Camera>()->backgroundColor = {0.2f, 0.3f, 0.4f, 1.0f};
  Material& clay = Assets::Of(t.world).AddMaterial("Clay");
  clay.SetShader("lit");
  clay.SetColor("_Color", {0.9f, 0.45f, 0.5f, 1.0f});
  Mesh broken = MakeIcosphere(0.8f, 2);
  broken.indices.insert(broken.indices.end(), {0u, 1u, 99999u});
  struct Piece {
    Mesh mesh;
    glm::vec3 at, scale;
  };
  Piece pieces[] = {{MakeIcosphere(1.5f, 3), {0.0f, 1.5f, 0.0f}, {1.0f, 1.0f, 1.0f}},
                    {MakeBox({1.2f, 1.2f, 1.2f}), {-1.5f, -2.0f, 0.0f}, {-1.0f, 1.0f, 1.0f}},
                    {broken, {1.5f, -2.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}};
  MeshFilter* ball = nullptr;
  for (Piece& p : pieces) {
    GameObject& o = t.world.CreateObject("Piece");
    o.transform().SetLocalPosition(p.at);
    o.transform().SetLocalScale(p.scale);
    auto* filter = o.AddComponent<MeshFilter>();
    filter->OwnMesh() = p.mesh;
    o.AddComponent<MeshRenderer>()->SetMaterial(AssetRef<Material>::Named(t.world, "Clay"));
    if (!ball) ball = filter;
  }
  t.Frames(1);

  std::string err;
  gpu_ = GlesTarget::Create(t.world.screen().width, t.world.screen().height, ShaderDialect::kEs300,
                            &err);
  ASSERT_TRUE(gpu_) << err;
  gpu_renderer_.Draw(t.world, *gpu_);
  EXPECT_EQ(gpu_->mesh_uploads(), 3u);
  Expect(t.world, "meshes");
  EXPECT_EQ(gpu_->mesh_uploads(), 0u);
  EXPECT_EQ(gpu_->bytes_uploaded(), 0u);

  // The ball dented in, as the slime is: its vertices go again, its indices stay.
  Mesh& m = ball->OwnMesh();
  for (std::size_t i = 0; i < m.vertices.size(); i += 3) m.vertices[i] *= 0.8f;
  m.RecalculateNormals();
  const std::size_t whole = m.vertices.size() * 8 * sizeof(float) + m.indices.size() * 4;
  Expect(t.world, "dented-mesh");
  EXPECT_EQ(gpu_->mesh_uploads(), 1u);
  EXPECT_GT(gpu_->bytes_uploaded(), 0u);
  EXPECT_LT(gpu_->bytes_uploaded(), whole);
}

// Where a desktop offers no OpenGL ES context, the window draws through a desktop core
// profile with the same calls and the shaders in its dialect: scenes and moving states
// look the same there too.
TEST(GpuCompareDesktopCore, ScenesLookTheSame) {
  testing::EglContext core(testing::EglContext::Api::kDesktopCore);
  if (!core.ok()) GTEST_SKIP() << "no offscreen desktop core context: " << core.why();
  std::unique_ptr<GlesTarget> gpu;
  SceneRenderer software, hardware;
  auto expect = [&](World& world, const std::string& name) {
    const int w = world.screen().width, h = world.screen().height;
    if (!gpu) {
      std::string err;
      gpu = GlesTarget::Create(w, h, ShaderDialect::kCore330, &err);
      ASSERT_TRUE(gpu) << err;
      for (std::uint64_t i = 0; i < GlesTarget::kFirstFrames; ++i) hardware.Draw(world, *gpu);
    }
    Framebuffer soft(w, h), hard(w, h);
    software.Draw(world, soft);
    hardware.Draw(world, *gpu);
    ASSERT_TRUE(gpu->ReadFrame(hard));
    ExpectAlike(soft, hard, name);
  };
  for (const char* scene : {"MainMenu", "SlimeAsmr", "LightSceneOn"}) {
    testing::TestWorld t;
    t.LoadContent(scene);
    t.Seconds(1.0);
    expect(t.world, scene);
  }
  // The largest board while a finger pops its bubbles: instanced meshes, particles, text.
  testing::TestWorld t;
  ASSERT_TRUE(OpenPopit(t, 45));
  t.world.input().PushDown({140, 270});
  for (int i = 1; i <= 20; ++i) {
    t.world.input().PushMove(glm::vec2(140, 270) + glm::vec2(440, 430) * (i / 20.0f));
    t.Frames(1);
  }
  expect(t.world, "popping-100");
}

}  // namespace
}  // namespace tb::frontend
