// What a player sees when the game waits for a scene's files that have not arrived yet (the
// browser page fetches the toys' package after its first frame, and retries while the network
// is gone): after a few seconds of waiting, a picture a child understands without reading over
// the loading screen (a cloud with a red "no" badge, and three dots lighting in turn to say
// the game is still waiting), with one short line for the grown-up. It is gone in the frame the
// files land and the scene loads. It takes no presses: the loading screen under it (its sound
// switch) works as before.
#pragma once

#include "frontend/render/draw_target.h"
#include "frontend/render/paint_context.h"

namespace tb::frontend {

class ArrivalNotice {
 public:
  // Seconds of waiting (World::arrival_wait) before it shows: a package a second late on a
  // slow network shows nothing.
  static constexpr double kShowAfter = 3.0;
  // Seconds each of the three dots stays lit.
  static constexpr double kDotTime = 0.4;

  void Paint(PaintContext& ctx) const;
  // Where it is drawn on a screen of `width` x `height` pixels: the middle of the screen,
  // between a loading screen's title and its bar.
  static PixelRect Rect(int width, int height);
  // The cloud's middle, its "no" badge's and the dots' middles, for tests.
  static glm::vec2 CloudCentre(const PixelRect& r);
  static glm::vec2 BadgeCentre(const PixelRect& r);
  static glm::vec2 DotCentre(const PixelRect& r, int dot);
};

}  // namespace tb::frontend
