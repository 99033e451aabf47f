/*
 * Checks how materials, renderers and particle systems behave as state in the world, without
 * looking at any drawn picture. Materials are reached by name and shared, so a change made through
 * one renderer shows in another. The particle tests start from one helper that sets up a burst and
 * activates it, then run the world for set times and look at which particles are left.
 */
#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/render.h"
#include "support/test_world.h"

namespace tb {
namespace {

using testing::TestWorld;

TEST(Materials, OneSharedInstancePerNameWithPropertiesByName) {
  TestWorld t;
  Material& m = Assets::Of(t.world).AddMaterial("Board");
  GameObject& a = t.world.CreateObject("A");
  GameObject& b = t.world.CreateObject("B");
  auto* ra = a.AddComponent<MeshRenderer>();
  auto* rb = b.AddComponent<MeshRenderer>();
  ra->SetMaterial(AssetRef<Material>::Named(t.world, "Board"));
  rb->SetMaterial(AssetRef<Material>::Named(t.world, "Board"));
  ASSERT_EQ(ra->material(), &m);
  ASSERT_EQ(rb->material(), &m);
  // Only a growth is checked later, not by how much, so the test does not fix how many steps a
  // change counts for.
  const auto rev = m.revision();
  ra->material()->SetTexture("_MainTex", "Pink");
  ra->material()->SetColor("_TintColor", {1.0f, 0.0f, 0.5f, 1.0f});
  ra->material()->SetTextureOffset("_MainTex", {0.0f, 0.25f});
  EXPECT_EQ(rb->material()->GetTexture("_MainTex"), "Pink");
  EXPECT_EQ(rb->material()->GetColor("_TintColor"), glm::vec4(1.0f, 0.0f, 0.5f, 1.0f));
  EXPECT_EQ(rb->material()->GetTextureOffset("_MainTex"), glm::vec2(0.0f, 0.25f));
  EXPECT_GT(m.revision(), rev);
  // Unset properties read as their neutral values; clearing a texture leaves none.
  EXPECT_EQ(m.GetColor("_Color"), glm::vec4(1.0f));
  EXPECT_EQ(m.GetTextureOffset("_BumpMap"), glm::vec2(0.0f));
  m.SetTexture("_MainTex", "");
  EXPECT_EQ(m.GetTexture("_MainTex"), "");
  EXPECT_EQ(AssetRef<Material>::Named(t.world, "Nothing").get(), nullptr);
}

TEST(Renderers, VisibleOnlyWhileEnabledOnAnActiveObject) {
  TestWorld t;
  GameObject& parent = t.world.CreateObject("Parent");
  GameObject& o = t.world.CreateObject("Bubble", &parent);
  auto* mesh = o.AddComponent<MeshRenderer>();
  auto* sprite = o.AddComponent<SpriteRenderer>();
  EXPECT_TRUE(mesh->visible());
  mesh->SetEnabled(false);
  EXPECT_FALSE(mesh->visible());
  EXPECT_TRUE(sprite->visible());
  parent.SetActive(false);
  // The sprite's own enabled flag is untouched; an inactive parent is enough to hide it.
  EXPECT_FALSE(sprite->visible());
  parent.SetActive(true);
  EXPECT_TRUE(sprite->visible());
  // Reactivating the parent must not undo the mesh renderer's own disabling.
  EXPECT_FALSE(mesh->visible());
}

// The object stays inactive while the fields are set, so play on awake begins with the final
// values. With an emission rate of 0, particles come only from the bursts of 12.
ParticleSystem& Burst(TestWorld& t, bool looping) {
  GameObject& o = t.world.CreateObject("Confetti");
  o.SetActive(false);
  auto* p = o.AddComponent<ParticleSystem>();
  p->looping = looping;
  p->duration = 0.3f;
  p->burstCount = 12;
  p->emissionRate = 0.0f;
  p->startLifetime = 0.5f;
  p->playOnAwake = true;
  o.SetActive(true);
  return *p;
}

TEST(Particles, ABurstPlaysRunsOutAndStops) {
  TestWorld t;
  ParticleSystem& p = Burst(t, false);
  EXPECT_TRUE(p.is_playing());
  t.Frames(1);
  EXPECT_EQ(p.particles().size(), 12u);
  // Just past the 0.3 s duration, emission has ended, but particles from the start live for 0.5 s.
  t.Seconds(0.3);
  EXPECT_FALSE(p.is_emitting());
  EXPECT_TRUE(p.is_playing());  // particles still alive
  t.Seconds(0.4);
  EXPECT_TRUE(p.particles().empty());
  EXPECT_FALSE(p.is_playing());
  p.Play();
  t.Frames(1);
  EXPECT_EQ(p.particles().size(), 12u);
}

TEST(Particles, StopLetsParticlesRunOutAndDisablingClears) {
  TestWorld t;
  ParticleSystem& p = Burst(t, true);
  t.Seconds(0.35);  // a second cycle has burst
  // Bursts at 0 and 0.3 s both fall within the 0.5 s lifetime, so 12 + 12 are alive.
  EXPECT_EQ(p.particles().size(), 24u);
  p.Stop();
  EXPECT_FALSE(p.is_emitting());
  EXPECT_FALSE(p.particles().empty());
  t.Seconds(0.6);
  EXPECT_FALSE(p.IsAlive());
  p.Play();
  t.Frames(1);
  EXPECT_FALSE(p.particles().empty());
  p.object().SetActive(false);
  // Checked without a frame, so deactivating has to clear the particles at once, unlike Stop.
  EXPECT_TRUE(p.particles().empty());
  EXPECT_FALSE(p.is_playing());
}

TEST(Particles, SeededRunsRepeat) {
  auto positions = [] {
    // Each call makes its own world with the same seed, so the two lists must match exactly.
    TestWorld t(7);
    ParticleSystem& p = Burst(t, false);
    p.randomness = 0.5f;
    t.Frames(5);
    std::vector<float> out;
    for (const Particle& q : p.particles()) out.push_back(q.position.x);
    return out;
  };
  EXPECT_EQ(positions(), positions());
}

}  // namespace
}  // namespace tb
