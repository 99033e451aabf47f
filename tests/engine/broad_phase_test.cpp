// The trigger pass's sweep finds the same pairs as comparing every pair of colliders: seeded
// scenes of moving, switching, appearing and vanishing colliders (3D, 2D in the world and on
// a canvas) play in two worlds, one sweeping and one comparing all pairs, and every trigger
// callback of both goes into a journal; the journals must be the same, line for line.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <random>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/ui.h"
#include "support/test_world.h"

namespace tb {
namespace {

using testing::TestWorld;
using Journal = std::vector<std::string>;

// Writes every trigger callback its object hears: "frame object event other".
class JournalEntry : public Component {
 public:
  Journal* journal = nullptr;
  void OnTriggerEnter(Collider& o) override { Write("enter", o.object()); }
  void OnTriggerStay(Collider& o) override { Write("stay", o.object()); }
  void OnTriggerExit(Collider& o) override { Write("exit", o.object()); }
  void OnTriggerEnter2D(Collider2D& o) override { Write("enter2d", o.object()); }
  void OnTriggerStay2D(Collider2D& o) override { Write("stay2d", o.object()); }
  void OnTriggerExit2D(Collider2D& o) override { Write("exit2d", o.object()); }

 private:
  void Write(const char* what, const GameObject& other) {
    journal->push_back(std::to_string(world().frame()) + " " + object().name() + " " + what + " " +
                       other.name());
  }
};

// One seeded scene; the same seed makes the same scene and the same moves in any world.
class Scene {
 public:
  Scene(TestWorld& t, std::uint32_t seed, Journal& journal) : t_(t), rng_(seed), journal_(journal) {
    canvas_ = &t_.world.CreateObject("Canvas");
    canvas_->AddComponent<Canvas>();
    for (int i = 0; i < 150; ++i) Add();
  }

  void Frame() {
    auto& w = t_.world;
    for (GameObject* o : objects_) {
      if (o == nullptr || !Chance(0.3)) continue;
      glm::vec3 p = o->transform().position();
      p += glm::vec3(Uniform(-0.6f, 0.6f), Uniform(-0.6f, 0.6f), Uniform(-0.6f, 0.6f));
      o->transform().SetPosition(glm::clamp(p, glm::vec3(-8.0f), glm::vec3(8.0f)));
      if (Chance(0.1)) o->transform().SetRotation(glm::quat(glm::vec3(0.0f, 0.0f, Uniform(0, 3))));
      if (Chance(0.02)) w.SetActive(*o, !o->active_self());
      for (auto& c : o->components()) {
        if (auto* c3 = dynamic_cast<Collider*>(c.get()); c3 && Chance(0.02))
          c3->isTrigger = !c3->isTrigger;
        if (auto* c2 = dynamic_cast<Collider2D*>(c.get()); c2 && Chance(0.02))
          w.SetEnabled(*c2, !c2->enabled());
      }
    }
    if (Chance(0.2)) {
      auto& victim = objects_[Index(objects_.size())];
      if (victim) w.Destroy(*victim);
      victim = nullptr;
    }
    if (Chance(0.2)) Add();
    t_.Frames(1);
  }

 private:
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }
  std::size_t Index(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  void Add() {
    const int kind = static_cast<int>(Index(3));  // 3D, 2D in the world, 2D on the canvas
    GameObject& o =
        t_.world.CreateObject("o" + std::to_string(objects_.size()), kind == 2 ? canvas_ : nullptr);
    o.transform().SetPosition({Uniform(-8, 8), Uniform(-8, 8), Uniform(-8, 8)});
    o.transform().SetLocalScale(glm::vec3(Uniform(0.5f, 2.0f)));
    // Now and then two colliders on one object: they never pair with each other.
    const int shapes = Chance(0.15) ? 2 : 1;
    for (int s = 0; s < shapes; ++s) {
      const bool trigger = Chance(0.3);
      if (kind == 0 && Chance(0.5)) {
        auto* c = o.AddComponent<SphereCollider>();
        c->radius = Uniform(0.2f, 1.2f);
        c->isTrigger = trigger;
      } else if (kind == 0) {
        auto* c = o.AddComponent<BoxCollider>();
        c->size = {Uniform(0.2f, 2.5f), Uniform(0.2f, 2.5f), Uniform(0.2f, 2.5f)};
        c->isTrigger = trigger;
      } else if (Chance(0.5)) {
        auto* c = o.AddComponent<CircleCollider2D>();
        c->radius = Uniform(0.2f, 1.2f);
        c->isTrigger = trigger;
      } else {
        auto* c = o.AddComponent<BoxCollider2D>();
        c->size = {Uniform(0.2f, 2.5f), Uniform(0.2f, 2.5f)};
        c->isTrigger = trigger;
      }
    }
    o.AddComponent<JournalEntry>()->journal = &journal_;
    objects_.push_back(&o);
  }

  TestWorld& t_;
  std::mt19937 rng_;
  Journal& journal_;
  GameObject* canvas_ = nullptr;
  std::vector<GameObject*> objects_;
};

Journal Play(std::uint32_t seed, bool all_pairs) {
  TestWorld t;
  t.world.GetSystem<Physics>()->set_all_pairs(all_pairs);
  Journal journal;
  Scene scene(t, seed, journal);
  for (int frame = 0; frame < 150; ++frame) scene.Frame();
  return journal;
}

TEST(BroadPhase, SweepHearsWhatComparingEveryPairHearsInTheSameOrder) {
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Journal swept = Play(seed, false);
    const Journal every = Play(seed, true);
    ASSERT_GT(every.size(), 1000u);  // the scenes do meet, enter, stay and leave a lot
    ASSERT_EQ(swept.size(), every.size());
    for (std::size_t i = 0; i < every.size(); ++i) ASSERT_EQ(swept[i], every[i]) << "line " << i;
  }
}

}  // namespace
}  // namespace tb
