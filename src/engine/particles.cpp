/*
 * Simulates particle effects on the caller's time step. Enabling a system lists it with its world
 * and may start Play, which resets the cycle and emits a burst. Each Simulate call then ages and
 * removes particles, moves the survivors and lastly emits new ones, so a newborn keeps its start
 * values until the next step. Emission runs through Emit, which holds the cap, and EmitOne, which
 * draws from the system's own generator, so adding or moving a draw changes the later particles of
 * a seeded run.
 */
#include "engine/particles.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>

#include "engine/live_list.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace tb {

namespace {

// Systems made in a world so far: each takes the next stream of the world's seed.
struct ParticleSeeds {
  std::uint32_t next = 0;
};

// Mixes the world's seed with a stream number, relying on unsigned wrap-around. The answer is
// never 0.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = a * 0x9e3779b1u ^ (b + 0x7f4a7c15u + (a << 6) + (a >> 2));
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  return h == 0 ? 1u : h;
}

constexpr float kGravity = 9.81f;

}  // namespace

// The stream number follows creation order, so making the same systems in another order gives them
// other sequences.
void ParticleSystem::Created() {
  auto& seeds = world().Statics<ParticleSeeds>();
  rng_.seed(Mix(world().random().seed(), seeds.next++));
}

void ParticleSystem::Enabled() {
  LiveList<ParticleSystem>::Of(world()).Add(id());
  if (playOnAwake) Play();
}

void ParticleSystem::Disabled() {
  LiveList<ParticleSystem>::Of(world()).Remove(id());
  particles_.clear();
  playing_ = emitting_ = false;
}

// Does nothing while already emitting. After Stop it begins a fresh cycle with a new burst, and
// particles still alive stay.
void ParticleSystem::Play() {
  if (!IsActiveAndEnabled() || emitting_) return;
  playing_ = emitting_ = true;
  cycle_time_ = 0.0f;
  emit_debt_ = 0.0f;
  Emit(burstCount);
}

void ParticleSystem::Stop(bool clear) {
  playing_ = emitting_ = false;
  if (clear) particles_.clear();
}

void ParticleSystem::Clear() {
  particles_.clear();
}

// With randomness 0.2 a value of 5 lands between 4 and 6. At zero or below no number is drawn.
float ParticleSystem::Vary(float v) {
  if (randomness <= 0.0f) return v;
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  return v * (1.0f + std::clamp(randomness, 0.0f, 1.0f) * d(rng_));
}

// Particles over the cap are dropped, not saved for later: with 998 alive and a cap of 1000,
// Emit(5) adds 2.
void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
  glm::vec3 pos{0.0f}, dir{0.0f, 0.0f, 1.0f};
  switch (shape) {
    case Sphere: {
      // An even z and an even angle spread the directions evenly over the sphere.
      const float z = 2.0f * u(rng_) - 1.0f, a = kTwoPi * u(rng_);
      const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
      dir = {r * std::cos(a), r * std::sin(a), z};
      pos = dir * shapeRadius * u(rng_);
      break;
    }
    case Circle: {
      const float a = kTwoPi * u(rng_);
      dir = {std::cos(a), std::sin(a), 0.0f};
      pos = dir * shapeRadius;
      break;
    }
    default: {
      // The square root spreads the starts evenly over the disc; without it they would crowd the
      // centre.
      const float a = kTwoPi * u(rng_), r = shapeRadius * std::sqrt(u(rng_));
      pos = {r * std::cos(a), r * std::sin(a), 0.0f};
      const float tilt = glm::radians(shapeAngle) * u(rng_), b = kTwoPi * u(rng_);
      dir = {std::sin(tilt) * std::cos(b), std::sin(tilt) * std::sin(b), std::cos(tilt)};
      break;
    }
  }
  Particle p;
  const float speed = Vary(startSpeed);
  // World particles take the emitter's pose at birth only, so a moving emitter leaves them behind.
  if (simulationSpace == World) {
    p.position = transform().TransformPoint(pos);
    p.velocity = transform().TransformDirection(dir) * speed;
  } else {
    p.position = pos;
    p.velocity = dir * speed;
  }
  p.start_size = p.size = std::max(0.0f, Vary(startSize));
  p.start_color = p.color = startColor;
  p.rotation = 360.0f * u(rng_);
  // The floor keeps age / lifetime in Simulate from dividing by zero.
  p.lifetime = std::max(1e-3f, Vary(startLifetime));
  particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  // Written this way round so that a NaN step is refused too.
  if (!(dt > 0.0f)) return;
  for (Particle& p : particles_) p.age += dt;
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  // Gravity pulls along world -y; in local space, along the local image of it.
  glm::vec3 g{0.0f, -gravity * kGravity, 0.0f};
  if (simulationSpace != World && gravity != 0.0f) {
    // A w of 0 leaves the translation out, as suits a direction.
    g = glm::vec3(transform().WorldToLocal() * glm::vec4(g, 0.0f));
  }
  for (Particle& p : particles_) {
    p.velocity += g * dt;
    p.position += p.velocity * dt;
    const float k = p.age / p.lifetime;
    p.size = p.start_size * (1.0f + (endSize - 1.0f) * k);
    p.color = p.start_color + (endColor - p.start_color) * k;
  }
  if (emitting_) {
    float left = dt;
    while (emitting_ && left > 0.0f) {
      const float step = std::min(left, duration - cycle_time_);
      // Fractions carry over: 0.25 s at 10 per second owes 2.5, so 2 leave now and 0.5 waits.
      emit_debt_ += std::max(0.0f, emissionRate) * std::max(0.0f, step);
      const int n = static_cast<int>(emit_debt_);
      emit_debt_ -= static_cast<float>(n);
      Emit(n);
      cycle_time_ += std::max(0.0f, step);
      // A step may be zero or negative when `duration` was shortened below the cycle time; the
      // floor still uses up some of `left`.
      left -= std::max(step, 1e-6f);
      if (cycle_time_ >= duration) {
        if (looping && duration > 0.0f) {
          cycle_time_ = 0.0f;
          Emit(burstCount);
        } else {
          emitting_ = false;
        }
      }
    }
  }
  if (!emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::Register(ComponentRegistry& r) {
  r.Add<ParticleSystem>(kTypeName)
      .Field("duration", &ParticleSystem::duration)
      .Field("looping", &ParticleSystem::looping)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("startSpeed", &ParticleSystem::startSpeed)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("startColor", &ParticleSystem::startColor)
      .Field("endColor", &ParticleSystem::endColor)
      .Field("endSize", &ParticleSystem::endSize)
      .Field("gravity", &ParticleSystem::gravity)
      .Field("emissionRate", &ParticleSystem::emissionRate)
      .Field("burstCount", &ParticleSystem::burstCount)
      .Field("maxParticles", &ParticleSystem::maxParticles)
      .Field("shape", &ParticleSystem::shape)
      .Field("shapeAngle", &ParticleSystem::shapeAngle)
      .Field("shapeRadius", &ParticleSystem::shapeRadius)
      .Field("randomness", &ParticleSystem::randomness)
      .Field("simulationSpace", &ParticleSystem::simulationSpace)
      .Field("material", &ParticleSystem::material)
      .Field("sprite", &ParticleSystem::sprite)
      .Command("Play", &ParticleSystem::Play);
}

}  // namespace tb
