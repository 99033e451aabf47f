// The one way pointer input reaches the game, from the window's mouse and fingers, the page's
// touches and a script's taps, drags and pointer steps alike. What is drawn over the game (the
// sandbox's ads and consent form, and any other full-screen screen a front end draws there)
// is an Overlay, offered each press first; a press it takes never reaches the game, and
// neither do that press's moves and release.
//
// The touch guard, for every full-screen presentation (a Cover) alike. A child's finger is
// often already on the glass, or on its way, when a cover appears; a phone cancels such
// touches, and an ad must not count them:
//   - a press that began before the cover appeared never reaches it: its moves, hold and
//     release are dropped (the game's side of it is cancelled by the world, which takes no
//     input while covered);
//   - a press that begins during the cover's first kSettleSeconds on screen is dropped whole;
//   - a press that begins on the game and slides onto a banner stays the game's: overlays
//     get only presses that begin on them.
// Each dropped press traces once:
//   {"kind": "ad", "network": N, "format": F, "unit": U, "step": "touch_ignored"}
// with the cover's network, format and unit.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <memory>
#include <optional>
#include <string>

namespace tb {
class World;
}  // namespace tb

namespace toybox::runtime {

// A full-screen presentation over the game, as the touch guard sees it.
struct Cover {
  std::string network;      // the trace's "network" ("primary" for the consent form)
  std::string format;       // the trace's "format": the ad's format, or "consent_form", ...
  std::string unit;         // the trace's "unit"; empty where there is none
  double shown_at = 0;      // real time since start-up when it appeared, seconds
  std::uint64_t shown = 0;  // it is the overlay's shown-th cover (1 for the first)
};

// What a front end draws over the game and lets the player press.
class Overlay {
 public:
  virtual ~Overlay() = default;
  // The full-screen presentation on screen now, if any (the topmost).
  virtual std::optional<Cover> CoverNow(tb::World& world) = 0;
  // How many covers have appeared so far (never goes down).
  virtual std::uint64_t CoversShown(tb::World& world) = 0;
  // A press the guard lets through, at `point` (pixels, origin top-left). True when the
  // overlay takes it; a cover takes every press made while it is up.
  virtual bool Press(tb::World& world, glm::vec2 point) = 0;
  // The release of a press it took, at `point`: where a tap acts.
  virtual void Release(tb::World& world, glm::vec2 point) = 0;
};

class PointerRoute {
 public:
  // A cover's first moments on screen, when no press counts on it.
  static constexpr double kSettleSeconds = 0.5;

  // Offered each press first; none: every press goes to the game.
  void SetOverlay(std::shared_ptr<Overlay> overlay) { overlay_ = std::move(overlay); }

  void Down(tb::World& world, glm::vec2 point);
  void Move(tb::World& world, glm::vec2 point);
  void Up(tb::World& world, glm::vec2 point);
  // The held press ends without acting anywhere (the window lost the pointer, the page went
  // to the background): the game's side is cancelled, never a click; an overlay's is dropped.
  void Cancel(tb::World& world);
  // The press being held is not the game's (the overlay took it, or the guard dropped it).
  bool taken() const { return owner_ == Owner::Overlay || owner_ == Owner::Dropped; }

 private:
  enum class Owner { None, Game, Overlay, Dropped };
  // A game press that a cover has come over since it began is dropped from then on.
  bool CoveredSinceDown(tb::World& world);
  void Ignored(tb::World& world, const Cover& cover);

  std::shared_ptr<Overlay> overlay_;
  Owner owner_ = Owner::None;
  std::uint64_t covers_at_down_ = 0;
};

}  // namespace toybox::runtime
