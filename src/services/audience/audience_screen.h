// What the two screens of an audience look like to the front end, which draws them over the
// game as it draws the sandbox's ads (frontend/render/audience_presenter.h): the age screen
// of a mixed audience and the parental gate of the families treatment. Each is a panel with
// a number pad; the model keeps what was typed, the front end reports the presses by control
// name (the same names a script taps: "AgeKey7", "GateOk", ...).
//
// Layout, in the 720 x 1280 layout (scaled to the screen): a panel from y 130 to 1150, clear
// of the small banners along the edges; keys of 160 x 130 in a 3 x 4 pad (1 2 3 / 4 5 6 /
// 7 8 9 / delete 0 OK) with 30 and 24 px between them; the gate's close control 110 x 110 in
// the panel's top right corner. Every control is at least 89 x 89 and 15 px or more from a
// banner's edge.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {
class World;
}

namespace tb::audience {

// The layout's own size: every rectangle scales from it.
inline constexpr float kLayoutWidth = 720.0f;
inline constexpr float kLayoutHeight = 1280.0f;

struct AudienceScreen {
  enum class Kind { Age, Gate };
  struct Shown {
    Kind kind = Kind::Age;
    std::string question;    // the gate's, in words; empty for the age screen
    std::string entry;       // the digits typed so far
    int refusals = 0;        // answers refused so far (the pad shakes its entry box)
    double since = 0;        // real time it appeared (seconds since start-up)
    double refused_at = -1;  // real time of the last refusal
  };
  std::optional<Shown> shown;
  std::uint64_t shows = 0;  // screens put up so far (a fresh question is the same screen)
  // A press on the named control (Control::name), set by whoever shows a screen; it does
  // nothing while nothing is shown.
  std::function<void(std::string_view control)> press;
};

AudienceScreen& Screen(World& world);
// Puts `shown` up as a new screen (counted; the game's input held while it is up), or
// takes the screen down (none).
void Show(World& world, std::optional<AudienceScreen::Shown> shown);

// One thing a finger can press: where (screen pixels, origin top-left) and what it says.
struct Control {
  enum class Role { Backdrop, Digit, Delete, Ok, Close };
  std::string name;  // "AgeScreen", "AgeKey0".."AgeKey9", "AgeDelete", "AgeOk"; the gate's
                     // "ParentalGate", "GateKey0".., "GateDelete", "GateOk", "GateClose"
  Role role = Role::Backdrop;
  int digit = -1;               // Digit: 0 to 9
  std::array<float, 4> rect{};  // x, y, w, h
};

// The controls of a screen of `kind` on a `width` x `height` screen, the backdrop first
// (it covers the whole screen and takes every press the others do not).
std::vector<Control> Controls(AudienceScreen::Kind kind, int width, int height);
// Where the typed digits and the question are written.
std::array<float, 4> EntryRect(int width, int height);
std::array<float, 4> TitleRect(int width, int height);
std::array<float, 4> PanelRect(int width, int height);

// The control of that name on the screen shown now, if it is there (a script's target).
std::optional<Control> FindControl(World& world, std::string_view name);
// The topmost control under a point of the screen shown now (never the backdrop when
// another is under it); none when nothing is shown.
std::optional<Control> ControlAt(World& world, float x, float y);

}  // namespace tb::audience
