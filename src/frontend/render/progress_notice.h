// The notice a player sees when the game cannot keep their progress: another copy of the
// game (or another tab) holds the saved preferences, or the store cannot be written (a
// read-only file, a full disk, the browser's storage full or refused). A picture first, for
// a child who does not read yet (a save box with a red cross over it), and two short lines
// for the grown-up beside them. It shows for a few seconds whenever the trouble begins or
// changes, over the game but under the ads, and takes no presses: a tap on it goes to the
// game as if it were not there.
#pragma once

#include "engine/prefs.h"
#include "frontend/render/paint_context.h"

namespace tb::frontend {

class ProgressNotice {
 public:
  // Seconds of real time the notice stays up.
  static constexpr double kShownFor = 6.0;

  void Paint(PaintContext& ctx);
  // Where it is drawn on a screen of `width` x `height` pixels.
  static PixelRect Rect(int width, int height);

 private:
  PrefsTrouble shown_ = PrefsTrouble::kNone;
  double since_ = 0.0;
};

}  // namespace tb::frontend
