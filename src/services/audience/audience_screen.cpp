/*
 * Turns a fixed 720 x 1280 design into pressable rectangles for whatever screen size is passed in,
 * and keeps the record of which audience screen is up. Show is the way in and out: it replaces the
 * state held by the world and blocks or frees the game's input with it. The rectangles are not
 * stored; FindControl and ControlAt rebuild the list through Controls on each call, so they follow
 * a change of screen size. Both give none while nothing is shown.
 */
#include "services/audience/audience_screen.h"

#include <algorithm>

#include "engine/world.h"

namespace tb::audience {
namespace {

// The layout is drawn at one scale, centred on the screen (a screen of another shape
// letterboxes it).
struct Fit {
  float scale, x0, y0;
  std::array<float, 4> Map(float x, float y, float w, float h) const {
    return {x0 + x * scale, y0 + y * scale, w * scale, h * scale};
  }
};

Fit FitTo(int width, int height) {
  // The smaller ratio wins, so the whole layout fits. On 1080 x 2400 the ratios are 1.5 and 1.875:
  // scale 1.5, x0 0, and y0 (2400 - 1920) / 2 = 240.
  const float s = std::min(static_cast<float>(width) / kLayoutWidth,
                           static_cast<float>(height) / kLayoutHeight);
  return {s, (static_cast<float>(width) - kLayoutWidth * s) / 2,
          (static_cast<float>(height) - kLayoutHeight * s) / 2};
}

// The pad, in layout pixels.
constexpr float kKeyW = 160, kKeyH = 130, kGapX = 30, kGapY = 24;
constexpr float kPadX = (kLayoutWidth - 3 * kKeyW - 2 * kGapX) / 2;  // 90
// Four rows of 130 with three gaps of 24 end at 1132, inside the panel's bottom edge at 1150.
constexpr float kPadY = 540;
constexpr float kClose = 110;

bool Inside(const std::array<float, 4>& r, float x, float y) {
  // Right and bottom edges are exclusive, so rectangles that touch never both claim a point.
  return x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3];
}

}  // namespace

AudienceScreen& Screen(World& world) {
  return world.Statics<AudienceScreen>();
}

void Show(World& world, std::optional<AudienceScreen::Shown> shown) {
  AudienceScreen& screen = Screen(world);
  // Taking a screen down is not counted, and `press` is left as it was either way.
  if (shown) ++screen.shows;
  // The screen holds the game's input, not the game: it plays on behind.
  world.SetInputBlocked("audience screen", shown.has_value());
  screen.shown = std::move(shown);
}

std::array<float, 4> PanelRect(int width, int height) {
  return FitTo(width, height).Map(60, 130, 600, 1020);
}

std::array<float, 4> TitleRect(int width, int height) {
  // Ends at x 510, which leaves 20 px before the gate's close control at 530.
  return FitTo(width, height).Map(90, 150, 420, 250);
}

std::array<float, 4> EntryRect(int width, int height) {
  return FitTo(width, height).Map(160, 410, 400, 100);
}

std::vector<Control> Controls(AudienceScreen::Kind kind, int width, int height) {
  const Fit fit = FitTo(width, height);
  const bool gate = kind == AudienceScreen::Kind::Gate;
  const std::string prefix = gate ? "Gate" : "Age";
  std::vector<Control> out;
  // Must stay first: ControlAt treats the front element as the fallback.
  out.push_back({gate ? "ParentalGate" : "AgeScreen",
                 Control::Role::Backdrop,
                 -1,
                 {0, 0, static_cast<float>(width), static_cast<float>(height)}});
  // 1 2 3 / 4 5 6 / 7 8 9 / delete 0 OK
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col) {
      const auto rect = fit.Map(kPadX + static_cast<float>(col) * (kKeyW + kGapX),
                                kPadY + static_cast<float>(row) * (kKeyH + kGapY), kKeyW, kKeyH);
      if (row < 3) {
        // Row 1, column 2 gives 6, placed at x 90 + 2 * 190 = 470 and y 540 + 154 = 694 in the
        // layout.
        const int d = row * 3 + col + 1;
        out.push_back({prefix + "Key" + std::to_string(d), Control::Role::Digit, d, rect});
      } else if (col == 0) {
        out.push_back({prefix + "Delete", Control::Role::Delete, -1, rect});
      } else if (col == 1) {
        out.push_back({prefix + "Key0", Control::Role::Digit, 0, rect});
      } else {
        out.push_back({prefix + "Ok", Control::Role::Ok, -1, rect});
      }
    }
  }
  if (gate) {
    out.push_back({"GateClose", Control::Role::Close, -1,
                   fit.Map(60 + 600 - 20 - kClose, 150, kClose, kClose)});
  }
  return out;
}

std::optional<Control> FindControl(World& world, std::string_view name) {
  const AudienceScreen& s = Screen(world);
  if (!s.shown) return std::nullopt;
  for (Control& c : Controls(s.shown->kind, world.screen().width, world.screen().height)) {
    if (c.name == name) return std::move(c);
  }
  return std::nullopt;
}

std::optional<Control> ControlAt(World& world, float x, float y) {
  const AudienceScreen& s = Screen(world);
  if (!s.shown) return std::nullopt;
  std::vector<Control> all = Controls(s.shown->kind, world.screen().width, world.screen().height);
  // Walks from the last control down to index 1, leaving out the backdrop at 0.
  for (std::size_t i = all.size(); i-- > 1;) {
    if (Inside(all[i].rect, x, y)) return std::move(all[i]);
  }
  // No bounds test here, so a point outside the screen also yields the backdrop.
  return std::move(all.front());
}

}  // namespace tb::audience
