// What a child sees of the toys, checked in headless pictures by region: particle effects
// light up where they play (screen-space canvases included), each toy's objects stand out
// from what is behind them, and mode selection shows a picture of its own for every toy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "frontend/render/scene_renderer.h"
#include "modes/popit/game_manager.h"
#include "modes/toys/balloon_controller.h"
#include "modes/toys/bulb_manager.h"
#include "modes/toys/fruits_collision.h"
#include "modes/toys/toy_parts.h"
#include "support/shot_dir.h"
#include "support/test_world.h"

namespace tb::frontend::toy_art {
namespace {

struct ArtBox {
  int x0, y0, x1, y1;  // screen pixels, x1 and y1 exclusive
};

Framebuffer Shot(testing::TestWorld& t, SceneRenderer& renderer) {
  Framebuffer f(t.world.screen().width, t.world.screen().height);
  renderer.Draw(t.world, f);
  return f;
}

void Save(const Framebuffer& f, const std::string& name) {
  if (const auto dir = ::tb::testing::ShotDir()) {
    std::string err;
    EXPECT_TRUE(WritePng(f, *dir + "/" + name + ".png", &err, 2)) << err;
  }
}

bool Differs(std::uint32_t a, std::uint32_t b, int threshold) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) {
    d += std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff));
  }
  return d > threshold;
}

// Pixels of `box` (clipped to the frame) that differ between two pictures, and all of them.
std::pair<int, int> Changed(const Framebuffer& a, const Framebuffer& b, ArtBox box,
                            int threshold = 40) {
  box.x0 = std::max(box.x0, 0);
  box.y0 = std::max(box.y0, 0);
  box.x1 = std::min(box.x1, a.width());
  box.y1 = std::min(box.y1, a.height());
  int changed = 0, all = 0;
  for (int y = box.y0; y < box.y1; ++y) {
    for (int x = box.x0; x < box.x1; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * a.width() + x;
      changed += Differs(a.pixels()[i], b.pixels()[i], threshold) ? 1 : 0;
      ++all;
    }
  }
  return {changed, all};
}

// An object's user-interface rectangle on screen.
ArtBox ScreenBox(GameObject& o) {
  const auto* rt = o.GetComponent<RectTransform>();
  EXPECT_NE(rt, nullptr) << o.name();
  if (!rt) return {0, 0, 0, 0};
  const auto r = rt->ScreenRect();
  EXPECT_TRUE(r) << o.name();
  if (!r) return {0, 0, 0, 0};
  const auto [x, y, w, h] = *r;
  return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + w),
          static_cast<int>(y + h)};
}

GameObject& Named(testing::TestWorld& t, const std::string& name) {
  GameObject* o = t.world.Find(name);
  if (!o) ADD_FAILURE() << "no " << name;
  return *o;
}

// The first flying object of the fruit and bulb scenes well inside the screen, or null.
GameObject* OnScreen(testing::TestWorld& t) {
  for (Transform* c : Named(t, "Allitems").transform().children()) {
    const glm::vec3 p = c->position();
    if (c->object().tag() == "fruitninja" && p.y > 300 && p.y < 1100) return &c->object();
  }
  return nullptr;
}

// A finger's tap on an object's middle.
void Tap(testing::TestWorld& t, const char* name) {
  const ArtBox b = ScreenBox(Named(t, name));
  const glm::vec2 at{(b.x0 + b.x1) * 0.5f, (b.y0 + b.y1) * 0.5f};
  t.world.input().PushDown(at);
  t.Frames(1);
  t.world.input().PushUp(at);
  t.Frames(1);
}

// Brings the tool to the object and lets the trigger meet it, as a swipe would.
template <class Tool>
void Touch(testing::TestWorld& t, const char* tool, GameObject& target) {
  Named(t, tool).transform().SetPosition(target.transform().position());
  auto* c = target.GetComponent<Collider2D>();
  ASSERT_NE(c, nullptr);
  t.world.FindObjectOfType<Tool>()->OnTriggerEnter2D(*c);
}

// A burst played the way a child sets it off; answers its particle system's object.
struct Burst {
  std::string scene;
  std::function<GameObject*(testing::TestWorld&)> play;
  int reach;  // pixels from the emitter its particles may travel; 0: a world-space effect
  std::function<void(testing::TestWorld&)> prepare = nullptr;  // before the scene loads
};
void PrintTo(const Burst& b, std::ostream* os) {
  *os << b.scene;
}

const Burst kBursts[] = {
    {"FruitCollecting",
     [](testing::TestWorld& t) -> GameObject* {
       Tap(t, "StartButton");
       t.Seconds(1.6);
       GameObject* fruit = OnScreen(t);
       if (!fruit) return nullptr;
       Touch<toybox::FruitsCollision>(t, "Knife", *fruit);
       t.Seconds(0.12);
       return t.world.Find("CutSparks");
     },
     240},
    {"BulbScene",
     [](testing::TestWorld& t) -> GameObject* {
       Tap(t, "StartButton");
       t.Seconds(1.6);
       GameObject* bulb = OnScreen(t);
       if (!bulb) return nullptr;
       Touch<toybox::bulbManager>(t, "Catcher", *bulb);
       t.Seconds(0.12);
       return t.world.Find("CatchSparks");
     },
     240},
    {"LightSceneOn",
     [](testing::TestWorld& t) -> GameObject* {
       GameObject& bulb = Named(t, "b2");
       const ArtBox b = ScreenBox(bulb);
       t.world.input().PushDown({(b.x0 + b.x1) * 0.5f, (b.y0 + b.y1) * 0.5f});
       t.Seconds(0.6);
       return toybox::toys::Child(&bulb, 1);
     },
     240},
    {"BaloonScene",
     [](testing::TestWorld& t) -> GameObject* {
       auto* pump = t.world.FindObjectOfType<toybox::balloonController>();
       for (int stroke = 0; stroke < 12 && !t.world.Find("ToyBalloonBurst"); ++stroke) {
         pump->onAnimStart();
         t.Seconds(0.7);
       }
       return t.world.Find("ToyBalloonBurst");
     },
     0},
    {"Gameplay",
     [](testing::TestWorld& t) -> GameObject* {
       // The first board's bubbles in the chosen colour, and a pop's confetti over them.
       toybox::GameManager::instance(t.world)->setColor(0);
       t.Seconds(0.5);
       GameObject* confetti = t.world.Instantiate("Confetti", {0, 0, -4}, glm::quat(1, 0, 0, 0));
       t.Seconds(0.15);
       return confetti;
     },
     0,
     [](testing::TestWorld& t) {
       t.prefs.SetInt("Fidget", 0);
       t.prefs.SetInt("Tutorial", 2);
     }},
    {"game",
     [](testing::TestWorld& t) -> GameObject* {
       // Two teddies asked for, as a child's taps would, then the win's confetti.
       Tap(t, "ItemButton3");
       t.Seconds(2.0);
       Tap(t, "ItemButton3");
       t.Seconds(1.0);
       GameObject* win = t.world.Find("WinParticles");
       toybox::toys::PlayParticles(win);
       t.Seconds(0.4);
       return win;
     },
     0},
};

class BurstTest : public ::testing::TestWithParam<Burst> {};

// A particle effect is drawn where it plays and nowhere else: the picture with its particles
// and the same frame with them cleared differ around the emitter only.
TEST_P(BurstTest, LightsUpWhereItPlays) {
  const Burst& c = GetParam();
  testing::TestWorld t;
  if (c.prepare) c.prepare(t);
  t.LoadContent(c.scene);
  t.Seconds(0.3);
  GameObject* effect = c.play(t);
  ASSERT_NE(effect, nullptr) << c.scene;
  auto* ps = effect->GetComponent<ParticleSystem>();
  ASSERT_NE(ps, nullptr);
  ASSERT_FALSE(ps->particles().empty()) << c.scene;
  SceneRenderer renderer;
  const Framebuffer with = Shot(t, renderer);
  Save(with, "burst-" + c.scene);
  ps->Stop(true);
  const Framebuffer without = Shot(t, renderer);
  const auto [everywhere, total] = Changed(with, without, {0, 0, with.width(), with.height()});
  (void)total;
  if (c.reach > 0) {
    const glm::vec3 at = effect->transform().position();
    const int x = static_cast<int>(at.x), y = t.world.screen().height - static_cast<int>(at.y);
    const auto [lit, all] =
        Changed(with, without, {x - c.reach, y - c.reach, x + c.reach, y + c.reach});
    (void)all;
    // A couple of dozen sparks of 24 px: several hundred lit pixels at the least.
    EXPECT_GT(lit, 300) << c.scene << ": the burst shows nothing where it plays";
    EXPECT_EQ(everywhere, lit) << c.scene << ": the burst draws far from its emitter";
  } else {
    EXPECT_GT(everywhere, 800) << c.scene << ": the burst shows nothing";  // a dozen bits at least
  }
}

INSTANTIATE_TEST_SUITE_P(ToyArt, BurstTest, ::testing::ValuesIn(kBursts),
                         [](const auto& info) { return info.param.scene; });

// Holding the soap blows bubbles: they rise from the bar while the finger stays down.
TEST(ToyArt, SoapHeldShowsItsBubbles) {
  testing::TestWorld t;
  t.LoadContent("LightSceneOn");
  t.Seconds(0.3);
  GameObject& soap = Named(t, "Soap");
  const ArtBox bar = ScreenBox(soap);
  const glm::vec2 centre{(bar.x0 + bar.x1) * 0.5f, (bar.y0 + bar.y1) * 0.5f};
  t.world.input().PushDown(centre);
  t.Seconds(0.8);
  SceneRenderer renderer;
  const Framebuffer held = Shot(t, renderer);
  Save(held, "light-soap-held");
  GameObject& bubbles = Named(t, "Bubbles");
  auto* ps = bubbles.GetComponent<ParticleSystem>();
  ASSERT_NE(ps, nullptr);
  EXPECT_TRUE(ps->is_playing());
  ps->Stop(true);
  const Framebuffer bare = Shot(t, renderer);
  const ArtBox now = ScreenBox(soap);
  const ArtBox above{now.x0 - 120, now.y0 - 220, now.x1 + 120, now.y1};
  const auto [lit, all] = Changed(held, bare, above);
  EXPECT_GT(lit, 600) << "no bubbles above the held soap";
  (void)all;
  t.world.input().PushUp(centre);
}

// Each toy's objects read against their scene: hiding one changes a good part of its
// rectangle (a fifth at the least: a slim brush drawn across its box covers no more).
struct Standout {
  std::string scene;
  std::string object;
  std::string copy_of;  // a template copied to the middle of the screen first, or ""
};
void PrintTo(const Standout& s, std::ostream* os) {
  *os << s.scene << " " << s.object;
}

class StandoutTest : public ::testing::TestWithParam<Standout> {};

TEST_P(StandoutTest, ObjectIsNotTheBackground) {
  const Standout& c = GetParam();
  testing::TestWorld t;
  t.LoadContent(c.scene);
  t.Seconds(0.3);
  GameObject* o = nullptr;
  if (!c.copy_of.empty()) {
    // Above the start button, where the flying objects pass.
    const glm::vec3 middle(t.world.screen().width * 0.5f, t.world.screen().height * 0.75f, 0.0f);
    o = t.world.Instantiate(c.copy_of, middle, glm::quat(1, 0, 0, 0));
    ASSERT_NE(o, nullptr) << c.copy_of;
    toybox::toys::PlaceUnder(*o, "Allitems");
    t.Frames(1);
  } else {
    o = &Named(t, c.object);
  }
  SceneRenderer renderer;
  const Framebuffer shown = Shot(t, renderer);
  const ArtBox box = ScreenBox(*o);
  o->SetActive(false);
  const Framebuffer hidden = Shot(t, renderer);
  const auto [changed, all] = Changed(shown, hidden, box);
  ASSERT_GT(all, 0);
  EXPECT_GT(changed * 100 / all, 20) << c.scene << ": " << c.object << " blends into the scene ("
                                     << changed << " of " << all << " pixels differ)";
}

INSTANTIATE_TEST_SUITE_P(
    ToyArt, StandoutTest,
    ::testing::Values(Standout{"FruitCollecting", "Knife", ""},
                      Standout{"FruitCollecting", "Apple", "ToyFruit"},
                      Standout{"FruitCollecting", "Bomb", "ToyBomb"},
                      Standout{"BulbScene", "Catcher", ""},
                      Standout{"BulbScene", "Bulb", "ToyBulb2"}, Standout{"LightSceneOn", "b1", ""},
                      Standout{"LightSceneOn", "Soap", ""}, Standout{"LightSceneOn", "brush", ""},
                      Standout{"LightSceneOn", "Blower", ""}, Standout{"LightSceneOn", "Mixer", ""},
                      Standout{"BaloonScene", "Pump", ""}),
    [](const auto& info) { return info.param.scene + "_" + info.param.object; });

// Mode selection shows every toy with a picture of its own on the shared card.
TEST(ToyArt, EveryToyHasItsOwnIconOnModeSelection) {
  testing::TestWorld t;
  t.LoadContent("ModeSelection");
  t.Seconds(0.5);
  SceneRenderer renderer;
  const Framebuffer f = Shot(t, renderer);
  std::vector<std::vector<std::uint32_t>> icons;
  for (const char* card : {"PopItButton", "TradingButton", "SlimeButton", "FruitButton",
                           "BulbButton", "LightButton", "BalloonButton"}) {
    GameObject* icon = nullptr;
    for (Transform* c : Named(t, card).transform().children()) {
      if (c->object().name() == "Icon") icon = &c->object();
    }
    ASSERT_NE(icon, nullptr) << card;
    const ArtBox b = ScreenBox(*icon);
    std::vector<std::uint32_t> crop;
    for (int y = b.y0; y < b.y1; ++y) {
      for (int x = b.x0; x < b.x1; ++x)
        crop.push_back(f.pixels()[static_cast<std::size_t>(y) * f.width() + x]);
    }
    for (std::size_t i = 0; i < icons.size(); ++i) {
      EXPECT_NE(crop, icons[i]) << card << " shows the same icon as card " << i;
    }
    icons.push_back(std::move(crop));
  }
}

// One button look everywhere: every button drawn by its own image has a rounded shape (its
// shadow and press follow it), never a plain rectangle.
TEST(ToyArt, EveryButtonIsRounded) {
  testing::TestWorld probe;
  probe.LoadContent("Splash");
  for (const std::string& name : probe.content->SceneNames()) {
    testing::TestWorld t;
    t.LoadContent(name);
    t.Frames(1);
    for (Button* b : t.world.FindObjectsOfType<Button>()) {
      const auto* img = b->object().GetComponent<Image>();
      if (!img) continue;  // a button drawn by its children, or a 3D one
      const Sprite* s = Assets::Of(t.world).GetSprite(img->sprite);
      // A toy that answers taps (the pump) is its own picture; every other button is a
      // rounded face.
      const bool picture = s && s->shape == Sprite::Shape::Texture;
      EXPECT_TRUE(picture || (s && s->shape == Sprite::Shape::RoundedRect && s->radius >= 8))
          << name << ": " << b->object().name() << " is not a rounded button";
    }
  }
}

}  // namespace
}  // namespace tb::frontend::toy_art
