/*
 * Works out where interface elements sit, in what order they are drawn, which one the pointer
 * hits, and what a button does when clicked. A rectangle's size comes from its anchors within its
 * parent's rectangle, up to the canvas, whose size comes from the screen; nothing is cached, so
 * each query climbs the parents again. Canvases list themselves per world while enabled, and the
 * draw-order walk starts from that list. The raycaster takes the same order backwards, so what is
 * drawn last is hit first. It gets pointer queries only once InstallUi has added it to the world's
 * input.
 */
#include "engine/ui.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/live_list.h"
#include "engine/particles.h"
#include "engine/registry.h"

namespace tb {

// ---------------------------------------------------------------- conversions

glm::vec2 ScreenToCanvasWorld(const World& world, glm::vec2 screen) {
  // Flips y about the screen height: on a screen 600 high, a point 100 below the top becomes y =
  // 500. The cast only serves to read that height.
  return {screen.x, static_cast<float>(const_cast<World&>(world).screen().height) - screen.y};
}

glm::vec2 CanvasWorldToScreen(const World& world, glm::vec2 p) {
  return {p.x, static_cast<float>(const_cast<World&>(world).screen().height) - p.y};
}

// ---------------------------------------------------------------- Canvas

glm::vec2 Canvas::size() const {
  ScreenSize s = world().screen();
  // A scale of zero, below zero or NaN counts as 1, which avoids a division by zero. Fit uses the
  // same fallback, so size times scale still gives the screen: 1920 wide at scale 2 is 960 units.
  const float k = scaleFactor > 0.0f ? scaleFactor : 1.0f;
  return {static_cast<float>(s.width) / k, static_cast<float>(s.height) / k};
}

Camera* Canvas::world_camera() const {
  GameObject* o = worldCamera.get();
  return o ? o->GetComponent<Camera>() : nullptr;
}

void Canvas::Fit() {
  ScreenSize s = world().screen();
  // The canvas's origin is its centre, matching the rectangle rect() gives it. On an 800 by 600
  // screen it sits at (400, 300), which puts the lower-left corner of a root canvas at world (0,
  // 0).
  transform().SetLocalPosition({s.width * 0.5f, s.height * 0.5f, 0.0f});
  transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
  const float k = scaleFactor > 0.0f ? scaleFactor : 1.0f;
  transform().SetLocalScale({k, k, k});
}

void Canvas::Register(ComponentRegistry& r) {
  // scaleFactor goes through its setter because a plain write would leave the transform at the old
  // scale.
  r.Add<Canvas>("Canvas")
      .Property("scaleFactor", &Canvas::SetScaleFactor)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("worldCamera", &Canvas::worldCamera);
}

// ---------------------------------------------------------------- RectTransform

Rect RectTransform::ParentRect() const {
  // A parent with neither a rectangle nor a canvas, or no parent, gives an empty rectangle.
  // Anchors then contribute nothing and sizeDelta alone is the size.
  GameObject* p = object().parent();
  if (!p) return {};
  if (auto* rt = p->GetComponent<RectTransform>()) return rt->rect();
  if (auto* c = p->GetComponent<Canvas>()) {
    const glm::vec2 s = c->size();
    return {-s.x * 0.5f, -s.y * 0.5f, s.x, s.y};
  }
  return {};
}

Rect RectTransform::rect() const {
  if (auto* c = object().GetComponent<Canvas>()) {
    const glm::vec2 s = c->size();
    return {-s.x * 0.5f, -s.y * 0.5f, s.x, s.y};
  }
  const Rect parent = ParentRect();
  // Anchors are fractions of the parent and sizeDelta is added on top. In a parent 800 wide,
  // anchors 0.25 to 0.75 with a sizeDelta of 20 give 420; equal anchors give just 20.
  const glm::vec2 size = (anchorMax - anchorMin) * parent.size() + sizeDelta;
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

glm::vec2 RectTransform::anchored_position() const {
  const Rect parent = ParentRect();
  // The reference point lies between the anchors at the pivot's fraction. With both anchors at 0
  // in a parent running from -400 to 400 it is -400, so a local x of -380 reads as an anchored 20.
  const glm::vec2 a = anchorMin + (anchorMax - anchorMin) * pivot;
  const glm::vec2 ref = parent.min() + a * parent.size();
  return glm::vec2(transform().local_position()) - ref;
}

// Inverse of anchored_position, keeping z. It uses the anchors, pivot and parent size as they are
// now: changing those later does not move the element, but changes the anchored position read
// back.
void RectTransform::SetAnchoredPosition(glm::vec2 p) {
  const Rect parent = ParentRect();
  const glm::vec2 a = anchorMin + (anchorMax - anchorMin) * pivot;
  const glm::vec2 ref = parent.min() + a * parent.size();
  const glm::vec3 lp = transform().local_position();
  transform().SetLocalPosition({ref.x + p.x, ref.y + p.y, lp.z});
}

std::array<glm::vec3, 4> RectTransform::WorldCorners() const {
  const Rect r = rect();
  const glm::mat4 m = transform().LocalToWorld();
  auto w = [&](float x, float y) { return glm::vec3(m * glm::vec4(x, y, 0.0f, 1.0f)); };
  return {w(r.x, r.y), w(r.x, r.y + r.height), w(r.x + r.width, r.y + r.height),
          w(r.x + r.width, r.y)};
}

std::optional<std::array<float, 4>> RectTransform::ScreenRect() const {
  if (!object().GetComponentInParent<Canvas>()) return std::nullopt;
  auto corners = WorldCorners();
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  // All four corners are compared because rotation or a negative scale can make any of them the
  // outermost.
  for (auto& c : corners) {
    x0 = std::min(x0, c.x);
    x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y);
    y1 = std::max(y1, c.y);
  }
  const float h = static_cast<float>(world().screen().height);
  // The top edge is the highest y, flipped. With a screen height of 600 and corners from y = 100
  // to 150, the result is y = 450 and height 50.
  return std::array<float, 4>{x0, h - y1, x1 - x0, y1 - y0};
}

namespace {

// World to local for a flat element: an element scaled to 0 in z (as 2D content often is)
// has no inverse, so its z axis is taken as the unit normal of its plane instead.
glm::mat4 FlatWorldToLocal(const Transform& t) {
  glm::mat4 m = t.LocalToWorld();
  if (glm::length(glm::vec3(m[2])) == 0.0f) {
    const glm::vec3 n = glm::cross(glm::vec3(m[0]), glm::vec3(m[1]));
    const float len = glm::length(n);
    // The cross product has no length when the x or y axis is zero too, or both are parallel; the
    // fixed axis then avoids dividing by zero.
    m[2] = glm::vec4(len > 0.0f ? n / len : glm::vec3(0, 0, 1), 0.0f);
  }
  return glm::inverse(m);
}

}  // namespace

std::optional<glm::vec2> RectTransform::ScreenPointToLocal(glm::vec2 screen) const {
  const glm::vec2 w = ScreenToCanvasWorld(world(), screen);
  const glm::mat4 inv = FlatWorldToLocal(transform());
  const glm::vec4 l = inv * glm::vec4(w.x, w.y, 0.0f, 1.0f);
  return glm::vec2(l.x, l.y);
}

std::optional<glm::vec2> RectTransform::ScreenPointToLocal(glm::vec2 screen,
                                                           const Camera* camera) const {
  if (!camera || object().GetComponentInParent<Canvas>()) return ScreenPointToLocal(screen);
  const Ray ray = camera->ScreenPointToRay(screen);
  const glm::mat4 inv = FlatWorldToLocal(transform());
  const glm::vec3 o = glm::vec3(inv * glm::vec4(ray.origin, 1.0f));
  // A w of 0 keeps the translation out of the direction. It is not normalised again, so t means
  // the same along the local ray as along the world one.
  const glm::vec3 d = glm::vec3(inv * glm::vec4(ray.direction, 0.0f));
  if (d.z == 0.0f) return std::nullopt;
  // Solves o.z + t * d.z = 0, the element's own plane. From o.z = 10, a d.z of -2 gives t = 5,
  // while 2 gives -5, a plane behind the ray's origin.
  const float t = -o.z / d.z;
  if (t < 0.0f) return std::nullopt;
  return glm::vec2(o.x + t * d.x, o.y + t * d.y);
}

void RectTransform::Register(ComponentRegistry& r) {
  r.Add<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Property("anchoredPosition", &RectTransform::SetAnchoredPosition);
}

// ---------------------------------------------------------------- graphics

void Image::SetFillAmount(float f) {
  // NaN would poison every later comparison with the bar; treat it as empty.
  if (!(f >= 0.0f)) f = 0.0f;
  fill_amount_ = std::min(f, 1.0f);
}

void Image::SetNativeSize(glm::vec2 sprite_size) {
  // This is the final size only while the two anchors coincide; with stretched anchors the
  // parent's share is added to it.
  if (auto* rt = rect_transform()) rt->sizeDelta = sprite_size;
}

void Image::SetNativeSize() {
  if (sprite.empty()) return;
  if (const Sprite* s = Assets::Of(world()).GetSprite(sprite)) SetNativeSize(s->size);
}

void Image::Register(ComponentRegistry& r) {
  r.Add<Image>("Image")
      .Field("sprite", &Image::sprite)
      .Field("color", &Image::color)
      .Field("raycastTarget", &Image::raycastTarget)
      .Field("filled", &Image::filled)
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("preserveAspect", &Image::preserveAspect)
      .Property("fillAmount", &Image::SetFillAmount);
}

void RawImage::Register(ComponentRegistry& r) {
  r.Add<RawImage>("RawImage")
      .Field("texture", &RawImage::texture)
      .Field("color", &RawImage::color)
      .Field("raycastTarget", &RawImage::raycastTarget)
      .Field("uvRect", &RawImage::uvRect);
}

void Text::Register(ComponentRegistry& r) {
  r.Add<Text>("Text")
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("alignment", &Text::alignment)
      .Field("bold", &Text::bold)
      .Field("color", &Text::color)
      .Field("raycastTarget", &Text::raycastTarget);
}

void CanvasGroup::Register(ComponentRegistry& r) {
  r.Add<CanvasGroup>("CanvasGroup")
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
}

// ---------------------------------------------------------------- Button

bool Button::IsInteractable() const {
  if (!interactable) return false;
  // The walk starts at the button's own object, so a group there counts as well. One enabled group
  // that says no is enough; a group nearer the button cannot overrule it.
  for (const GameObject* o = &object(); o; o = o->parent()) {
    if (auto* g = o->GetComponent<CanvasGroup>(); g && g->enabled() && !g->interactable) {
      return false;
    }
  }
  return true;
}

// Tests nothing itself: OnPointerClick checks the button first, while a direct call runs the
// bindings even when the button is turned off.
void Button::Click() {
  // Copy: a binding may load a scene or change the list.
  const std::vector<CommandBinding> bindings = onClick;
  for (const auto& b : bindings) tb::Invoke(world(), b);
}

void Button::OnPointerClick(const PointerEvent&) {
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  // Sounds before the bindings run, so a binding that sets another clip is heard from the next
  // click on.
  PlayButtonClick(world());
  Click();
}

void Button::Register(ComponentRegistry& r) {
  r.Add<Button>("Button")
      .Field("interactable", &Button::interactable)
      .Field("onClick", &Button::onClick)
      .Command("SetInteractable", &Button::SetInteractable);
}

// ---------------------------------------------------------------- button click

namespace {

// Kept once per world. The source is held as a Ref, so PlayButtonClick can notice that it is gone
// and make a new one.
struct ButtonClickState {
  ButtonClickSound sound;
  Ref<AudioSource> source;
  unsigned clicks = 0;
};

}  // namespace

void SetButtonClickSound(World& world, ButtonClickSound sound) {
  world.Statics<ButtonClickState>().sound = std::move(sound);
}

void PlayButtonClick(World& world) {
  ButtonClickState& s = world.Statics<ButtonClickState>();
  // Leaving before the source is made means a world without a clip never gets the extra object.
  if (s.sound.clip.empty()) return;
  AudioSource* source = s.source.get();
  if (!source) {
    // Created without a parent because KeepAcrossScenes refuses anything but root objects.
    GameObject& o = world.CreateObject("ButtonClick");
    world.KeepAcrossScenes(o);
    source = o.AddComponent<AudioSource>();
    s.source = Ref<AudioSource>(source);
  }
  // A few percent of pitch either way, in a fixed turn (the world's random numbers belong to
  // the game), so a run of taps does not sound mechanical.
  static constexpr float kPitch[] = {1.0f, 1.03f, 0.97f, 1.015f, 0.985f};
  // The count picks the pitch in turn: the first click plays at 1, the second at 1.03, and the
  // sixth is back at 1.
  source->SetPitch(kPitch[s.clicks++ % std::size(kPitch)]);
  source->PlayOneShot(s.sound.clip, s.sound.volume);
}

// ---------------------------------------------------------------- raycasts and order

namespace {

// Walks a canvas's tree in draw order, handing each active graphic (and, with `particles`,
// each particle system with something to show) to `out`; nested canvases draw on their own.
template <class Out>
void Collect(GameObject& o, bool particles, Out&& out) {
  // An inactive object ends the walk for everything below it too.
  if (!o.active_in_hierarchy()) return;
  for (auto& c : o.components()) {
    if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->IsActiveAndEnabled()) {
      out(CanvasItem{g, nullptr});
    } else if (auto* p = dynamic_cast<ParticleSystem*>(c.get());
               particles && p && p->IsActiveAndEnabled() && !p->particles().empty()) {
      out(CanvasItem{nullptr, p});
    }
  }
  // Children come after the object's own components, so they draw over it. A child with a canvas
  // is skipped with its whole subtree, since CanvasesInOrder lists it separately while enabled and
  // its items would otherwise appear twice.
  for (Transform* t : o.transform().children()) {
    if (!t->object().GetComponent<Canvas>()) Collect(t->object(), particles, out);
  }
}

// The live canvases (the pointer asks on every move: no walk over every object), by
// sorting order, ties in creation order.
std::vector<Canvas*> CanvasesInOrder(World& world) {
  std::vector<Canvas*> canvases = LiveList<Canvas>::Of(world).Resolve(world);
  // std::sort does not keep equal elements in place, so ties are settled explicitly; the
  // component's own order decides between canvases on one object.
  std::sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    if (a->object().creation_order() != b->object().creation_order())
      return a->object().creation_order() < b->object().creation_order();
    return a->creation_order() < b->creation_order();
  });
  return canvases;
}

bool BlocksRaycasts(const GameObject& o) {
  for (const GameObject* p = &o; p; p = p->parent()) {
    if (auto* g = p->GetComponent<CanvasGroup>(); g && g->enabled() && !g->blocksRaycasts) {
      return false;
    }
  }
  return true;
}

}  // namespace

void Canvas::Enabled() {
  // World guards both callbacks with its live_ flag, so a canvas is added once per enabling, and
  // destroying it also passes through Disabled.
  LiveList<Canvas>::Of(world()).Add(id());
}

void Canvas::Disabled() {
  LiveList<Canvas>::Of(world()).Remove(id());
}

std::vector<Graphic*> GraphicsInDrawOrder(World& world) {
  std::vector<Graphic*> out;
  for (Canvas* c : CanvasesInOrder(world)) {
    Collect(c->object(), false, [&](const CanvasItem& it) { out.push_back(it.graphic); });
  }
  return out;
}

std::vector<CanvasItem> CanvasDrawOrder(World& world) {
  std::vector<CanvasItem> out;
  for (Canvas* c : CanvasesInOrder(world)) {
    Collect(c->object(), true, [&](const CanvasItem& it) { out.push_back(it); });
  }
  return out;
}

std::optional<PointerHit> UiRaycaster::Raycast(World& world, glm::vec2 screen) {
  auto graphics = GraphicsInDrawOrder(world);
  // From front to back. A graphic that fails any test below lets the pointer through to the one
  // beneath it.
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
    Graphic* g = *it;
    if (!g->raycastTarget) continue;
    RectTransform* rt = g->rect_transform();
    if (!rt) continue;
    // Testing in local space keeps the hit area exact for rotated or scaled elements, unlike the
    // upright box of ScreenRect.
    auto local = rt->ScreenPointToLocal(screen);
    if (!local || !rt->rect().Contains(*local)) continue;
    if (!BlocksRaycasts(g->object())) continue;
    const glm::vec2 w = ScreenToCanvasWorld(world, screen);
    return PointerHit{g->object().id(), glm::vec3(w, 0.0f)};
  }
  return std::nullopt;
}

void InstallUi(World& world) {
  // Makes repeated calls harmless: a second raycaster would otherwise join the input.
  if (world.GetSystem<UiRaycaster>()) return;
  // World::Step runs no Passive systems, and Run is empty anyway; being a system gives the
  // raycaster its owner, while the input gets just its address.
  auto& r = world.AddSystem(Phase::Passive, std::make_unique<UiRaycaster>());
  world.input().AddRaycaster(&r);
}

void RegisterUi(ComponentRegistry& r) {
  Canvas::Register(r);
  RectTransform::Register(r);
  Image::Register(r);
  RawImage::Register(r);
  Text::Register(r);
  CanvasGroup::Register(r);
  Button::Register(r);
}

}  // namespace tb
