// User-interface pieces: canvas, rectangle, image, raw image, text, button, canvas group,
// and the raycaster that finds the topmost element under the pointer.
//
// Space: a canvas covers the screen. Its world units are screen pixels with the origin at
// the bottom-left and y up (screen rectangles in the trace use the top-left origin). A
// rectangle's local position is the truth; its anchored position is derived from it, so
// code that moves the transform and code that moves the anchored position agree.
#pragma once

#include <array>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/field_codec.h"
#include "engine/input.h"
#include "engine/world.h"

namespace tb {

class Camera;
class ComponentRegistry;
class ParticleSystem;

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: the lower-left corner
  glm::vec2 min() const { return {x, y}; }
  glm::vec2 size() const { return {width, height}; }
  bool Contains(glm::vec2 p) const {
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }
};

class Canvas : public Component {
 public:
  static constexpr const char* kTypeName = "Canvas";
  static void Register(ComponentRegistry& r);

  float scaleFactor = 1.0f;  // reference pixels to screen pixels; = 1
  int sortingOrder = 0;      // higher draws on top and takes the pointer first
  ObjectRef worldCamera;     // optional camera for screen-space conversions

  // Canvas-local size: the screen divided by the scale factor.
  glm::vec2 size() const;
  // The camera named by `worldCamera`, or null. Canvases here always cover the screen, so
  // conversions for rectangles under a canvas come out the same with or without it.
  Camera* world_camera() const;
  // Places the canvas over the screen (called on creation and when the scale changes).
  void Fit();
  void SetScaleFactor(float s) {
    scaleFactor = s;
    Fit();
  }

 protected:
  void Created() override { Fit(); }
  void Enabled() override;
  void Disabled() override;
};

class RectTransform : public Component {
 public:
  static constexpr const char* kTypeName = "RectTransform";
  static void Register(ComponentRegistry& r);

  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 sizeDelta{100.0f};

  // The rectangle in its own local space (pivot at the origin).
  Rect rect() const;
  glm::vec2 anchored_position() const;
  void SetAnchoredPosition(glm::vec2 p);
  void SetAnchorMin(glm::vec2 a) { anchorMin = a; }
  void SetAnchorMax(glm::vec2 a) { anchorMax = a; }
  void SetPivot(glm::vec2 p) { pivot = p; }
  void SetSizeDelta(glm::vec2 s) { sizeDelta = s; }

  // Corners in world space: lower-left, upper-left, upper-right, lower-right.
  std::array<glm::vec3, 4> WorldCorners() const;
  // Axis-aligned screen rectangle, pixels, origin top-left: [x, y, w, h].
  std::optional<std::array<float, 4>> ScreenRect() const override;
  // Screen point (origin top-left) to a point of this rectangle's local space.
  std::optional<glm::vec2> ScreenPointToLocal(glm::vec2 screen) const;
  // The same through a camera: under a canvas (which covers the screen) the camera changes
  // nothing; a rectangle outside any canvas takes the point where the camera's ray through
  // `screen` meets its plane (none when the ray runs parallel to it or away from it).
  std::optional<glm::vec2> ScreenPointToLocal(glm::vec2 screen, const Camera* camera) const;

 private:
  Rect ParentRect() const;
};

// A graphic draws something in a rectangle and may take the pointer.
class Graphic : public Component {
 public:
  glm::vec4 color{1.0f};
  bool raycastTarget = true;

  RectTransform* rect_transform() const { return object().GetComponent<RectTransform>(); }
};

class Image : public Graphic {
 public:
  static constexpr const char* kTypeName = "Image";
  static void Register(ComponentRegistry& r);

  enum FillMethod : int { Horizontal = 0, Vertical = 1, Radial360 = 4 };

  std::string sprite;   // sprite asset name; empty draws a plain rectangle
  bool filled = false;  // draw only `fill_amount` of the sprite
  int fillMethod = Horizontal;
  int fillOrigin = 0;  // 0: from the left / bottom
  bool preserveAspect = false;

  float fill_amount() const { return fill_amount_; }
  // Kept within 0 to 1.
  void SetFillAmount(float f);
  // Sizes the rectangle to the given sprite size.
  void SetNativeSize(glm::vec2 sprite_size);
  // Sizes the rectangle to the native size of `sprite` in the world's assets; an image
  // without a sprite, or with one the assets do not know, keeps its size.
  void SetNativeSize();

 private:
  float fill_amount_ = 1.0f;
};

class RawImage : public Graphic {
 public:
  static constexpr const char* kTypeName = "RawImage";
  static void Register(ComponentRegistry& r);

  std::string texture;  // texture asset name or a runtime texture key
  glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};
};

class Text : public Graphic {
 public:
  static constexpr const char* kTypeName = "Text";
  static void Register(ComponentRegistry& r);

  enum Alignment : int { Left = 0, Center = 1, Right = 2 };

  std::string text;
  int fontSize = 32;  // reference pixels
  int alignment = Center;
  bool bold = false;
};

class CanvasGroup : public Component {
 public:
  static constexpr const char* kTypeName = "CanvasGroup";
  static void Register(ComponentRegistry& r);

  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
};

class Button : public Component {
 public:
  static constexpr const char* kTypeName = "Button";
  static void Register(ComponentRegistry& r);

  bool interactable = true;
  std::vector<CommandBinding> onClick;

  // A button turned off from its own bindings (a start button that begins a run) stops
  // answering until turned on again.
  void SetInteractable(bool on) { interactable = on; }

  // Interactable itself and under no canvas group that says otherwise.
  bool IsInteractable() const;
  bool pressed() const { return pressed_; }
  // Runs the click bindings, as a click would.
  void Click();

  unsigned PointerEvents() const override { return kPointerDown | kPointerUp | kPointerClick; }
  void OnPointerDown(const PointerEvent&) override { pressed_ = IsInteractable(); }
  void OnPointerUp(const PointerEvent&) override { pressed_ = false; }
  void OnPointerClick(const PointerEvent&) override;

 protected:
  void Disabled() override { pressed_ = false; }

 private:
  bool pressed_ = false;
};

// The soft click every button gives when clicked: one clip for the whole game, set by the
// content (build.json "buttonClick"). Played as a one-shot through an audio source of the
// engine's own on a root object kept across scene changes, so a button that closes its
// own panel or loads a scene is still heard. Empty clip: buttons are silent (the default).
struct ButtonClickSound {
  std::string clip;     // clip asset name
  float volume = 1.0f;  // 0 to 1
};
void SetButtonClickSound(World& world, ButtonClickSound sound);
// Plays the click now (nothing when no clip is set).
void PlayButtonClick(World& world);

// Finds the topmost raycast-target graphic under a screen point.
class UiRaycaster : public PointerRaycaster, public FrameSystem {
 public:
  std::optional<PointerHit> Raycast(World& world, glm::vec2 screen) override;
  void Run(World&) override {}
};

// Every canvas's graphics in draw order (back to front), for renderers and raycasts.
std::vector<Graphic*> GraphicsInDrawOrder(World& world);

// One thing a canvas draws: a graphic, or a particle system living among them (exactly one
// of the two is set).
struct CanvasItem {
  Graphic* graphic = nullptr;
  ParticleSystem* particles = nullptr;
};
// What every canvas draws, back to front, for renderers. A particle system on an object under
// a canvas is drawn in screen space where its object sits in the hierarchy: over the graphics
// before it, under those after it (a cut spark over the fruit, under a pause overlay). Its
// particles are in the canvas's world space (pixels, y up); systems with no live particle
// are left out.
std::vector<CanvasItem> CanvasDrawOrder(World& world);

// Screen (origin top-left) <-> canvas world space (origin bottom-left).
glm::vec2 ScreenToCanvasWorld(const World& world, glm::vec2 screen);
glm::vec2 CanvasWorldToScreen(const World& world, glm::vec2 p);

// Adds the UI raycaster to the world's input.
void InstallUi(World& world);
void RegisterUi(ComponentRegistry& r);

}  // namespace tb
