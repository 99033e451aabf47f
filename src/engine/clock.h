// Frame timing. Frame time is the real frame time, clamped to `max_delta`, times the time
// scale; game time sums frame times; real time is never scaled. A paused frame (the world's
// pause, e.g. under a full-screen ad) counts no game time at all, whatever the time scale.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tb {

struct Clock {
  float delta = 0.0f;           // scaled frame time of this frame, seconds
  float unscaled_delta = 0.0f;  // real frame time of this frame after clamping, seconds
  float time_scale = 1.0f;      // 0 stands game time still; = 1
  float max_delta = 1.0f / 3.0f;  // longest real frame time counted, seconds
  double game_time = 0.0;       // sum of scaled frame times, seconds
  double real_time = 0.0;       // real time since start-up, seconds
  std::uint64_t frame = 0;      // frames started so far; the first frame is 1

  void Advance(float real_dt, bool paused = false) {
    ++frame;
    real_time += real_dt;
    unscaled_delta = std::min(std::max(real_dt, 0.0f), max_delta);
    delta = paused ? 0.0f : unscaled_delta * time_scale;
    game_time += delta;
  }
};

}  // namespace tb
