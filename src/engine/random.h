// One seedable random generator per world, so a seeded run repeats exactly.
#pragma once

#include <cstdint>
#include <random>

namespace tb {

class Random {
 public:
  explicit Random(std::uint32_t seed = 0) : seed_(seed), engine_(seed) {}
  void Seed(std::uint32_t seed) {
    seed_ = seed;
    engine_.seed(seed);
  }
  // The last seed given (engine modules derive their own generators from it).
  std::uint32_t seed() const { return seed_; }

  // Uniform integer in [min, max); answers min when the range is empty.
  std::int32_t Range(std::int32_t min, std::int32_t max) {
    if (max <= min) return min;
    std::uniform_int_distribution<std::int32_t> d(min, max - 1);
    return d(engine_);
  }
  // Uniform float in [min, max].
  float Range(float min, float max) {
    if (max <= min) return min;
    std::uniform_real_distribution<float> d(min, max);
    return d(engine_);
  }

 private:
  std::uint32_t seed_;
  std::mt19937 engine_;
};

}  // namespace tb
