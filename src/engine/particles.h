// Particle systems: the model of a particle effect, simulated on game time each frame so the
// front end can draw the particles as they are.
//
// A cycle lasts `duration` seconds: it emits `burstCount` particles at its start and
// `emissionRate` per second through it; a looping system starts the next cycle, a single one
// stops emitting. Particles leave from the emitter shape at `startSpeed` (each value varied
// by up to `randomness` of itself), fall by `gravity` x 9.81 per second squared (world -y),
// grow from `startSize` to `startSize` x `endSize` and fade from `startColor` to `endColor`
// over their lifetime. Random draws come from the system's own generator, seeded from the
// world's seed and the system's creation, so a seeded run repeats exactly without taking
// numbers from the game's generator.
//
// Play starts (or resumes) emitting; Stop stops emitting and lets live particles run out
// (Stop(true) clears them too). is_playing() holds from Play until the system is stopped
// or, for a single cycle, until its cycle has ended and its last particle died.
// playOnAwake plays each time the system is enabled; disabling clears everything.
#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <random>
#include <vector>

#include "engine/assets.h"
#include "engine/component.h"

namespace tb {

class ComponentRegistry;

struct Particle {
  glm::vec3 position{0.0f};  // in the simulation space (see simulationSpace)
  glm::vec3 velocity{0.0f};
  glm::vec4 color{1.0f};
  float size = 1.0f;
  float rotation = 0.0f;  // degrees, about the view axis
  float age = 0.0f;
  float lifetime = 1.0f;
  float start_size = 1.0f;
  glm::vec4 start_color{1.0f};
};

class ParticleSystem : public Component {
 public:
  static constexpr const char* kTypeName = "ParticleSystem";
  static void Register(ComponentRegistry& r);

  enum Shape : int { Cone = 0, Sphere = 1, Circle = 2 };  // cone along local +z; circle in x-y
  enum Space : int { Local = 0, World = 1 };

  float duration = 1.0f;  // seconds per cycle
  bool looping = true;
  bool playOnAwake = true;
  float startLifetime = 1.0f;  // seconds
  float startSpeed = 5.0f;     // units per second
  float startSize = 0.2f;
  glm::vec4 startColor{1.0f};
  glm::vec4 endColor{1.0f, 1.0f, 1.0f, 0.0f};
  float endSize = 1.0f;         // size at death, as a multiple of the start size
  float gravity = 0.0f;         // multiple of 9.81 units/s^2 downwards
  float emissionRate = 10.0f;   // particles per second
  std::int32_t burstCount = 0;  // particles at the start of each cycle
  std::int32_t maxParticles = 1000;
  std::int32_t shape = Cone;
  float shapeAngle = 25.0f;  // cone half angle, degrees
  float shapeRadius = 0.1f;  // emitter radius
  float randomness = 0.0f;   // 0 to 1: spread of speed, size and lifetime
  std::int32_t simulationSpace = Local;
  AssetRef<Material> material;
  AssetRef<Sprite> sprite;  // optional particle picture

  void Play();
  void Stop(bool clear = false);
  void Clear();
  // Emits `count` particles now.
  void Emit(int count);
  bool is_playing() const { return playing_; }
  bool is_emitting() const { return emitting_; }
  // Playing or any particle left.
  bool IsAlive() const { return playing_ || !particles_.empty(); }
  const std::vector<Particle>& particles() const { return particles_; }
  float cycle_time() const { return cycle_time_; }

  // One simulation step of `dt` seconds of game time (the render system calls this).
  void Simulate(float dt);

 protected:
  void Created() override;
  void Enabled() override;
  void Disabled() override;

 private:
  float Vary(float v);
  void EmitOne();
  std::minstd_rand rng_;
  std::vector<Particle> particles_;
  bool playing_ = false;
  bool emitting_ = false;
  float cycle_time_ = 0.0f;
  float emit_debt_ = 0.0f;
};

}  // namespace tb
