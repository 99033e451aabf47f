/*
 * Keeps each world's list of enabled colliders and answers trigger, ray, point and pointer
 * questions from it. Colliders add their id on Enabled and drop it on Disabled, which also ends
 * their pairs at once through Physics::Leave. Physics::Run finds candidate pairs from bounds by a
 * sweep, confirms them with exact shape tests, compares the sorted result with the last run's
 * `pairs_` and sends exit, enter and stay callbacks. Those callbacks may switch colliders off, so
 * ids are resolved again and pairs rechecked before messages go out. Queries and the two pointer
 * raycasters walk the same lists, whose order settles ties.
 */
#include "engine/physics.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtx/norm.hpp>

#include "engine/registry.h"
#include "engine/render.h"
#include "engine/ui.h"

namespace tb {

namespace {

// The colliders taking part now (enabled on active objects), in the order they came in.
struct LiveColliders {
  // Ids rather than pointers, so an entry whose component is gone resolves to null instead of
  // dangling.
  std::vector<ComponentId> three_d;
  std::vector<ComponentId> two_d;
};

// The lists hang on the world, so colliders of two worlds never mix.
LiveColliders& Live(World& world) {
  return world.Statics<LiveColliders>();
}

// Turns a live list into pointers for one query, keeping the list's order, which the callers use
// to break ties. Ids that no longer resolve, are of another type or are inactive are left out.
template <class T>
std::vector<T*> Resolve(World& world, const std::vector<ComponentId>& ids) {
  std::vector<T*> out;
  out.reserve(ids.size());
  for (ComponentId id : ids) {
    if (auto* c = dynamic_cast<T*>(world.GetComponent(id)); c && c->IsActiveAndEnabled())
      out.push_back(c);
  }
  return out;
}

// Shared tolerance: a shortest usable length in WorldBox, a slack on cosines in ObbOverlap, and a
// limit on edge lengths and cross products in the 2D tests.
constexpr float kEps = 1e-6f;

// Column i of a local-to-world matrix is the world image of local axis i; its length is the scale
// along that axis.
glm::vec3 Column(const glm::mat4& m, int i) {
  return glm::vec3(m[i]);
}

// --- 2D helpers: shapes as convex polygons or circles in their space.

struct Shape2D {
  // Decides which fields count: `centre` and `radius` when set, `corners` when not.
  bool circle = false;
  glm::vec2 centre{0.0f};
  float radius = 0.0f;
  std::array<glm::vec2, 4> corners{};
};

// The values come out already transformed, so two shapes can be compared directly as long as both
// are in the same space, world or canvas.
Shape2D ShapeOf(const Collider2D& c) {
  Shape2D s;
  if (auto* circle = dynamic_cast<const CircleCollider2D*>(&c)) {
    s.circle = true;
    s.centre = circle->space_center();
    s.radius = circle->space_radius();
  } else if (auto* box = dynamic_cast<const BoxCollider2D*>(&c)) {
    s.corners = box->Corners();
  }
  return s;
}

// The interval the polygon covers along `axis`. The axis need not be unit length, as long as both
// polygons compared are projected on the same one.
void Project(const std::array<glm::vec2, 4>& p, glm::vec2 axis, float& lo, float& hi) {
  lo = hi = glm::dot(p[0], axis);
  for (int i = 1; i < 4; ++i) {
    const float d = glm::dot(p[static_cast<std::size_t>(i)], axis);
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
}

// Separating axis test: two convex shapes are apart exactly when the normal of some edge shows a
// gap between their projections. Intervals [0, 2] and [2, 3] only touch, and `<=` counts that as
// apart.
bool PolygonsOverlap(const std::array<glm::vec2, 4>& a, const std::array<glm::vec2, 4>& b) {
  for (const auto* poly : {&a, &b}) {
    for (std::size_t i = 0; i < 4; ++i) {
      const glm::vec2 e = (*poly)[(i + 1) % 4] - (*poly)[i];
      const glm::vec2 axis{-e.y, e.x};
      // An edge shorter than kEps gives no usable normal; on a near zero axis both projections
      // shrink to a point and would look separated.
      if (glm::dot(axis, axis) < kEps * kEps) continue;
      float a0, a1, b0, b1;
      Project(a, axis, a0, a1);
      Project(b, axis, b0, b1);
      if (a1 <= b0 || b1 <= a0) return false;
    }
  }
  return true;
}

// The point is inside when it lies on the same side of each edge. The side itself is not fixed, so
// corners may run clockwise or counterclockwise, as after a mirroring scale, but they must follow
// the outline.
bool PointInPolygon(const std::array<glm::vec2, 4>& p, glm::vec2 q) {
  int sign = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const glm::vec2 e = p[(i + 1) % 4] - p[i];
    const glm::vec2 d = q - p[i];
    const float cross = e.x * d.y - e.y * d.x;
    if (std::abs(cross) < kEps) continue;  // on an edge line: decided by the others
    const int s = cross > 0 ? 1 : -1;
    if (sign == 0) sign = s;
    if (s != sign) return false;
  }
  return true;
}

// Squared distance, which spares the caller a square root. From (6, 3) to the segment (0, 0)-(4,
// 0), t is 24 / 16 = 1.5, clamped to 1, so the end (4, 0) is nearest and the answer is 4 + 9 = 13.
// A segment of no length is treated as the point `a`.
float SegmentDistance2(glm::vec2 a, glm::vec2 b, glm::vec2 p) {
  const glm::vec2 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  const glm::vec2 d = a + ab * t - p;
  return glm::dot(d, d);
}

// The inside test comes first because a small circle deep in the polygon is far from each edge and
// the distance loop alone would miss it.
bool CirclePolygon(glm::vec2 c, float r, const std::array<glm::vec2, 4>& p) {
  if (PointInPolygon(p, c)) return true;
  for (std::size_t i = 0; i < 4; ++i) {
    if (SegmentDistance2(p[i], p[(i + 1) % 4], c) < r * r) return true;
  }
  return false;
}

// Touching does not count as overlap for two circles or two polygons: radii 1 and 2 with centres 3
// apart give 9 < 9, which is false.
bool Overlap2D(const Shape2D& a, const Shape2D& b) {
  if (a.circle && b.circle) {
    const float r = a.radius + b.radius;
    return glm::distance2(a.centre, b.centre) < r * r;
  }
  if (a.circle) return CirclePolygon(a.centre, a.radius, b.corners);
  if (b.circle) return CirclePolygon(b.centre, b.radius, a.corners);
  return PolygonsOverlap(a.corners, b.corners);
}

// --- 3D helpers.

struct Obb {
  // Filled by BoxCollider::WorldBox: `u` holds unit axes and `e` the half sizes along them with
  // the scale already in. ObbOverlap relies on the unit length to use dot products as cosines.
  glm::vec3 c;
  std::array<glm::vec3, 3> u;
  glm::vec3 e;
};

// Separating axis test for two oriented boxes, over 15 axes: three face normals of each box and
// the nine cross products of their edges. One axis on which the centre distance reaches the sum of
// the projected half sizes proves them apart.
bool ObbOverlap(const Obb& a, const Obb& b) {
  float r[3][3], ar[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i][j] = glm::dot(a.u[static_cast<std::size_t>(i)], b.u[static_cast<std::size_t>(j)]);
      // The slack matters when edges are parallel: their cross product is zero, so both sides of
      // the edge test would be 0 and `>=` would report a gap that is not there.
      ar[i][j] = std::abs(r[i][j]) + kEps;
    }
  }
  const glm::vec3 d = b.c - a.c;
  // The centre offset is expressed in the axes of `a`, so the tests below need just `t`, `r` and
  // the half sizes.
  const float t[3] = {glm::dot(d, a.u[0]), glm::dot(d, a.u[1]), glm::dot(d, a.u[2])};
  for (int i = 0; i < 3; ++i) {
    const float ra = a.e[i], rb = b.e[0] * ar[i][0] + b.e[1] * ar[i][1] + b.e[2] * ar[i][2];
    if (std::abs(t[i]) >= ra + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = a.e[0] * ar[0][j] + a.e[1] * ar[1][j] + a.e[2] * ar[2][j], rb = b.e[j];
    if (std::abs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) >= ra + rb) return false;
  }
  // Axis a.u[i] x b.u[j]. Each box's own edge in the product adds nothing to its projection, which
  // leaves the two other half sizes per box.
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float ra = a.e[i1] * ar[i2][j] + a.e[i2] * ar[i1][j];
      const float rb = b.e[j1] * ar[i][j2] + b.e[j2] * ar[i][j1];
      if (std::abs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) >= ra + rb) return false;
    }
  }
  return true;
}

Obb ObbOf(const BoxCollider& b) {
  Obb o;
  b.WorldBox(o.c, o.u, o.e);
  return o;
}

// Finds the box's nearest point by clamping the centre's offset on each axis to the half size.
// With half size 1 and a sphere of radius 2.5 centred 3 along one axis, the nearest point is at 1,
// and 2 squared is below 2.5 squared, so they overlap. A centre inside the box is its own nearest
// point, at distance 0.
bool SphereObb(glm::vec3 c, float r, const Obb& b) {
  const glm::vec3 d = c - b.c;
  glm::vec3 closest = b.c;
  for (std::size_t i = 0; i < 3; ++i) {
    const float e = b.e[static_cast<int>(i)];
    closest += b.u[i] * std::clamp(glm::dot(d, b.u[i]), -e, e);
  }
  return glm::distance2(closest, c) < r * r;
}

// Picks the exact test by the two shapes. Pairs other than sphere and box combinations, such as
// any with a MeshCollider, answer false.
bool Overlap3D(const Collider& a, const Collider& b) {
  auto* sa = dynamic_cast<const SphereCollider*>(&a);
  auto* sb = dynamic_cast<const SphereCollider*>(&b);
  auto* ba = dynamic_cast<const BoxCollider*>(&a);
  auto* bb = dynamic_cast<const BoxCollider*>(&b);
  if (sa && sb) {
    const float r = sa->world_radius() + sb->world_radius();
    return glm::distance2(sa->world_center(), sb->world_center()) < r * r;
  }
  if (sa && bb) return SphereObb(sa->world_center(), sa->world_radius(), ObbOf(*bb));
  if (ba && sb) return SphereObb(sb->world_center(), sb->world_radius(), ObbOf(*ba));
  if (ba && bb) return ObbOverlap(ObbOf(*ba), ObbOf(*bb));
  return false;
}

// Slab test of a ray against a box [lo, hi] in the ray's space; answers the entry distance
// and the entry axis (sign in `sign`). No hit from inside.
bool RaySlabs(glm::vec3 o, glm::vec3 d, glm::vec3 lo, glm::vec3 hi, float max_t, float& t_hit,
              int& axis, float& sign) {
  // `t0` is the latest entry into a slab and `t1` the earliest exit; the ray is in the box while
  // it is in all three slabs. From x = 0 along +x against x from 2 to 4, t0 becomes 2, t1 becomes
  // 4, and the hit is at 2 with axis 0 and sign -1.
  float t0 = -std::numeric_limits<float>::infinity(), t1 = std::numeric_limits<float>::infinity();
  axis = -1;
  sign = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this slab never crosses its faces, so it either misses for good or the
    // slab sets no limit. This also keeps the division below away from zero.
    if (std::abs(d[i]) < 1e-12f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
    float s = -1.0f;  // entering through the low face
    // A ray running towards the low side meets the high face first, so the distances swap and the
    // normal points up the axis.
    if (a > b) {
      std::swap(a, b);
      s = 1.0f;
    }
    if (a > t0) {
      t0 = a;
      axis = i;
      sign = s;
    }
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  // A negative entry means the ray starts inside or the box lies behind it. `axis` stays -1 when
  // the direction is zero on all axes.
  if (axis < 0 || t0 < 0.0f || t0 > max_t) return false;
  t_hit = t0;
  return true;
}

// Calls `call` on each active component of the object that holds the receiving collider, so
// scripts beside the collider hear about it.
template <class C>
void SendTrigger(World& world, ComponentId receiver_collider, Component& other, C&& call) {
  Component* self = world.GetComponent(receiver_collider);
  if (!self) return;
  GameObject& o = self->object();
  // The ids are copied first because a callback may add or remove components, which would upset a
  // loop over the object's own list. Looking each one up again skips those that are gone or
  // switched off meanwhile.
  std::vector<ComponentId> ids;
  ids.reserve(o.components().size());
  for (auto& c : o.components()) ids.push_back(c->id());
  for (ComponentId id : ids) {
    Component* c = world.GetComponent(id);
    if (c && c->IsActiveAndEnabled()) call(*c, other);
  }
}

enum class Event { Enter, Stay, Exit };

// `two_d` must match the kind of collider behind `other_id`, since the casts below are unchecked.
// Pairs take the flag from the list they were found in. If the other collider no longer resolves,
// nothing is sent.
void Notify(World& world, ComponentId receiver, ComponentId other_id, bool two_d, Event ev) {
  Component* other = world.GetComponent(other_id);
  if (!other) return;
  if (two_d) {
    auto& o = static_cast<Collider2D&>(*other);
    SendTrigger(world, receiver, o, [ev](Component& c, Component& x) {
      auto& col = static_cast<Collider2D&>(x);
      if (ev == Event::Enter) c.OnTriggerEnter2D(col);
      if (ev == Event::Stay) c.OnTriggerStay2D(col);
      if (ev == Event::Exit) c.OnTriggerExit2D(col);
    });
  } else {
    auto& o = static_cast<Collider&>(*other);
    SendTrigger(world, receiver, o, [ev](Component& c, Component& x) {
      auto& col = static_cast<Collider&>(x);
      if (ev == Event::Enter) c.OnTriggerEnter(col);
      if (ev == Event::Stay) c.OnTriggerStay(col);
      if (ev == Event::Exit) c.OnTriggerExit(col);
    });
  }
}

// Candidate pairs of the trigger pass, by sort and sweep. Only a pair with a trigger in it
// counts, so two colliders that are not triggers are never compared: a board of 1,600
// bubbles and no trigger costs a look at their flags, not their bounds, and with a few
// triggers about a look at each bound. The boxes are swept along the axis their centres
// spread most along, each compared with those whose range there starts within its own,
// which for the scattered shapes of a toy keeps the work about linear in their number.
// Every overlapping pair of bounds is handed to `pair` once, as (first, second) in the
// order of the sweep; what is done with it does not depend on that order.
using SweepBox = Physics::SweepBox;

// Strict on all axes, so boxes that merely touch are not candidates.
bool OverlapOnAxes(const SweepBox& a, const SweepBox& b) {
  return a.lo.x < b.hi.x && b.lo.x < a.hi.x && a.lo.y < b.hi.y && b.lo.y < a.hi.y &&
         a.lo.z < b.hi.z && b.lo.z < a.hi.z;
}

// The axis (of the first `dims`) along which the boxes' centres spread most.
int SweepAxis(const std::vector<SweepBox>& a, const std::vector<SweepBox>& b, int dims) {
  // Doubles keep the difference of large sums below usable when boxes lie far from the origin.
  glm::dvec3 sum(0.0), sum2(0.0);
  for (const auto* list : {&a, &b}) {
    for (const SweepBox& x : *list) {
      const glm::dvec3 c = glm::dvec3(x.lo + x.hi) * 0.5;
      sum += c;
      sum2 += c * c;
    }
  }
  const double n = static_cast<double>(a.size() + b.size());
  // This is the variance times n, which ranks the axes just as well. Centres at x = 0, 2, 4 give
  // 20 - 36 / 3 = 8, while three at y = 1 give 3 - 9 / 3 = 0, so x wins. `n` is not zero, as
  // SweepPairs returns early without triggers.
  const glm::dvec3 spread = sum2 - sum * sum / n;
  int axis = 0;
  for (int i = 1; i < dims; ++i)
    if (spread[i] > spread[axis]) axis = i;
  return axis;
}

// Pairs of `triggers` with each other and with `others`; `others` never with each other.
template <class F>
void SweepPairs(std::vector<SweepBox>& triggers, std::vector<SweepBox>& others, int dims,
                F&& pair) {
  if (triggers.empty()) return;
  const int k = SweepAxis(triggers, others, dims);
  // Both lists must be sorted by low end on the same axis: the inner loops stop at the first box
  // that starts too far on, and all later ones start no earlier.
  const auto by_low = [k](const SweepBox& a, const SweepBox& b) { return a.lo[k] < b.lo[k]; };
  std::sort(triggers.begin(), triggers.end(), by_low);
  std::sort(others.begin(), others.end(), by_low);
  // One merged pass by low end: the box that comes first meets the ones after it that start
  // before its high end; a box that is not a trigger looks only at the triggers.
  std::size_t i = 0, j = 0;
  // Each pair is found from the box that starts first, and equal starts go to the trigger, so no
  // pair comes twice. The loop may end with `others` left over: those start after the last trigger
  // was taken, and it has already looked ahead at them.
  while (i < triggers.size()) {
    if (j == others.size() || triggers[i].lo[k] <= others[j].lo[k]) {
      // `i` moves on before the inner loop, so the box is not compared with itself. With a range
      // of 0 to 5 it meets boxes starting at 1 and 4 and stops at one starting at 5 or later.
      const SweepBox& a = triggers[i++];
      for (std::size_t m = i; m < triggers.size() && triggers[m].lo[k] < a.hi[k]; ++m)
        if (OverlapOnAxes(a, triggers[m])) pair(a.index, triggers[m].index);
      for (std::size_t m = j; m < others.size() && others[m].lo[k] < a.hi[k]; ++m)
        if (OverlapOnAxes(a, others[m])) pair(a.index, others[m].index);
    } else {
      // Reports the trigger first here too, so that `pair` gets its arguments in the same order
      // from both branches.
      const SweepBox& b = others[j++];
      for (std::size_t m = i; m < triggers.size() && triggers[m].lo[k] < b.hi[k]; ++m)
        if (OverlapOnAxes(b, triggers[m])) pair(triggers[m].index, b.index);
    }
  }
}

// Every pair of bounds compared, for tests to check the sweep against.
template <class F>
void AllPairs(const std::vector<SweepBox>& triggers, const std::vector<SweepBox>& others,
              F&& pair) {
  for (std::size_t i = 0; i < triggers.size(); ++i) {
    for (std::size_t m = i + 1; m < triggers.size(); ++m)
      if (OverlapOnAxes(triggers[i], triggers[m])) pair(triggers[i].index, triggers[m].index);
    for (const SweepBox& b : others)
      if (OverlapOnAxes(triggers[i], b)) pair(triggers[i].index, b.index);
  }
}

// Smallest screen rectangle around the projected corners, as x, y, width, height. It has no value
// when the world has no main camera.
std::optional<std::array<float, 4>> ScreenRectOfCorners(World& world,
                                                        const std::vector<glm::vec3>& corners) {
  Camera* cam = Camera::Main(world);
  if (!cam) return std::nullopt;
  float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const auto& c : corners) {
    const glm::vec3 s = cam->WorldToScreenPoint(c);
    x0 = std::min(x0, s.x);
    x1 = std::max(x1, s.x);
    y0 = std::min(y0, s.y);
    y1 = std::max(y1, s.y);
  }
  return std::array<float, 4>{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// Boxes that share just a face, edge or corner do not overlap.
bool Bounds::Overlaps(const Bounds& o) const {
  return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y &&
         min.z < o.max.z && o.min.z < max.z;
}

// ---------------------------------------------------------------- 3D colliders

void Collider::Enabled() {
  Live(world()).three_d.push_back(id());
}

// The id leaves the list before the exits go out, so a query made from one of those callbacks no
// longer finds this collider.
void Collider::Disabled() {
  std::erase(Live(world()).three_d, id());
  if (Physics* p = world().GetSystem<Physics>()) p->Leave(world(), *this);
}

std::optional<std::array<float, 4>> Collider::ScreenRect() const {
  const Bounds b = WorldBounds();
  std::vector<glm::vec3> corners;
  // The three bits of `i` choose min or max per axis: i = 5 is max x, min y, max z.
  for (int i = 0; i < 8; ++i) {
    corners.push_back(
        {(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z});
  }
  return ScreenRectOfCorners(world(), corners);
}

// Splits the local-to-world matrix into unit axes and lengths. A size of 2 under a scale of 3
// gives a half size of 1 x 3 = 3; a negative size counts as its absolute value.
void BoxCollider::WorldBox(glm::vec3& centre, std::array<glm::vec3, 3>& axes,
                           glm::vec3& half) const {
  const glm::mat4 m = transform().LocalToWorld();
  centre = glm::vec3(m * glm::vec4(center, 1.0f));
  for (int i = 0; i < 3; ++i) {
    const glm::vec3 col = Column(m, i);
    const float len = glm::length(col);
    // An axis scaled to nothing has no direction, so the plain unit axis stands in and avoids a
    // division by zero; its half size is still about 0.
    axes[static_cast<std::size_t>(i)] = len > kEps ? col / len : glm::vec3(i == 0, i == 1, i == 2);
    half[i] = std::abs(size[i]) * 0.5f * len;
  }
}

Bounds BoxCollider::WorldBounds() const {
  // The key holds the collider's own fields that the bounds are computed from. A new field that
  // changes the shape belongs in it as well.
  const BoundsCache::Key key{center.x, center.y, center.z, size.x, size.y, size.z, 0.0f};
  return bounds_.Get(transform(), key, nullptr, [this] {
    glm::vec3 c, h;
    std::array<glm::vec3, 3> u;
    WorldBox(c, u, h);
    // Each oriented axis adds its reach on each world axis. A box with half sizes of 1, turned 45
    // degrees about z, reaches 0.707 + 0.707 = 1.414 along x.
    const glm::vec3 ext = glm::abs(u[0]) * h.x + glm::abs(u[1]) * h.y + glm::abs(u[2]) * h.z;
    return Bounds{c - ext, c + ext};
  });
}

// Moves the ray into the box's frame, where the box is -h to h. The axes are unit length, so
// distances keep their world scale and `t` can be used with the original ray. `ray.direction` is
// expected to be unit length, as Physics::Raycast makes it.
std::optional<RaycastHit> BoxCollider::Raycast(const Ray& ray, float max_distance) {
  glm::vec3 c, h;
  std::array<glm::vec3, 3> u;
  WorldBox(c, u, h);
  const glm::vec3 o{glm::dot(ray.origin - c, u[0]), glm::dot(ray.origin - c, u[1]),
                    glm::dot(ray.origin - c, u[2])};
  const glm::vec3 d{glm::dot(ray.direction, u[0]), glm::dot(ray.direction, u[1]),
                    glm::dot(ray.direction, u[2])};
  float t;
  int axis;
  float sign;
  if (!RaySlabs(o, d, -h, h, max_distance, t, axis, sign)) return std::nullopt;
  return RaycastHit{ray.GetPoint(t), u[static_cast<std::size_t>(axis)] * sign, t, this};
}

void BoxCollider::Register(ComponentRegistry& r) {
  r.Add<BoxCollider>(kTypeName)
      .Field("center", &BoxCollider::center)
      .Field("size", &BoxCollider::size)
      .Field("isTrigger", &BoxCollider::isTrigger);
}

glm::vec3 SphereCollider::world_center() const {
  return transform().TransformPoint(center);
}

// A sphere stays a sphere under uneven scale by taking the largest of the three: radius 0.5 with
// scale (1, 2, 3) gives 1.5.
float SphereCollider::world_radius() const {
  const glm::mat4 m = transform().LocalToWorld();
  const float s =
      std::max({glm::length(Column(m, 0)), glm::length(Column(m, 1)), glm::length(Column(m, 2))});
  return std::abs(radius) * s;
}

Bounds SphereCollider::WorldBounds() const {
  const BoundsCache::Key key{center.x, center.y, center.z, radius, 0.0f, 0.0f, 0.0f};
  return bounds_.Get(transform(), key, nullptr, [this] {
    const glm::vec3 c = world_center();
    const glm::vec3 r(world_radius());
    return Bounds{c - r, c + r};
  });
}

// Solves the quadratic for the distance with its leading term taken as 1, which holds for a unit
// direction. From 5 away, aimed at the centre of a sphere of radius 2: b = -5, cc = 25 - 4 = 21,
// disc = 4, so t = 5 - 2 = 3.
std::optional<RaycastHit> SphereCollider::Raycast(const Ray& ray, float max_distance) {
  const glm::vec3 c = world_center();
  const float r = world_radius();
  const glm::vec3 oc = ray.origin - c;
  const float b = glm::dot(oc, ray.direction);
  const float cc = glm::dot(oc, oc) - r * r;
  if (cc <= 0.0f) return std::nullopt;  // starts inside
  const float disc = b * b - cc;
  if (disc < 0.0f) return std::nullopt;
  const float t = -b - std::sqrt(disc);
  // A negative `t` means the sphere lies behind the origin.
  if (t < 0.0f || t > max_distance) return std::nullopt;
  const glm::vec3 p = ray.GetPoint(t);
  return RaycastHit{p, r > 0.0f ? (p - c) / r : -ray.direction, t, this};
}

void SphereCollider::Register(ComponentRegistry& r) {
  r.Add<SphereCollider>(kTypeName)
      .Field("center", &SphereCollider::center)
      .Field("radius", &SphereCollider::radius)
      .Field("isTrigger", &SphereCollider::isTrigger);
}

// A mesh set on the collider wins over the one from the object's MeshFilter. The result is null
// when there is neither, and callers check for that.
const Mesh* MeshCollider::collision_mesh() const {
  if (mesh) return mesh.get();
  if (auto* f = object().GetComponent<MeshFilter>()) return f->shared_mesh();
  return nullptr;
}

Bounds MeshCollider::WorldBounds() const {
  const Mesh* m = collision_mesh();
  // The mesh goes in beside the empty key because the bounds depend on which mesh is in use, and
  // it can change through the MeshFilter.
  return bounds_.Get(transform(), {}, m, [this, m] { return MeshBounds(m); });
}

Bounds MeshCollider::MeshBounds(const Mesh* m) const {
  // With no vertices the bounds shrink to the object's position.
  if (!m || m->vertices.empty()) {
    const glm::vec3 p = transform().position();
    return {p, p};
  }
  // The vertices are scanned once per mesh pointer; when just the transform changes, the stored
  // local box is reused.
  if (bounds_for_ != m) {
    local_min_ = local_max_ = m->vertices.front();
    for (const auto& v : m->vertices) {
      local_min_ = glm::min(local_min_, v);
      local_max_ = glm::max(local_max_, v);
    }
    bounds_for_ = m;
  }
  const glm::mat4 t = transform().LocalToWorld();
  Bounds b{glm::vec3(std::numeric_limits<float>::max()),
           glm::vec3(-std::numeric_limits<float>::max())};
  // Transforming the local box's eight corners instead of the vertices keeps this cheap. Under
  // rotation the result still contains the mesh but may be larger than the tightest box.
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 c{(i & 1) ? local_max_.x : local_min_.x, (i & 2) ? local_max_.y : local_min_.y,
                      (i & 4) ? local_max_.z : local_min_.z};
    const glm::vec3 w = glm::vec3(t * glm::vec4(c, 1.0f));
    b.min = glm::min(b.min, w);
    b.max = glm::max(b.max, w);
  }
  return b;
}

// Tests the ray in mesh space: first against the local box to reject misses cheaply, then against
// each triangle, keeping the nearest hit.
std::optional<RaycastHit> MeshCollider::Raycast(const Ray& ray, float max_distance) {
  const Mesh* m = collision_mesh();
  if (!m || m->indices.size() < 3) return std::nullopt;
  WorldBounds();  // fills the local bounds
  const glm::mat4 to_world = transform().LocalToWorld();
  const glm::mat4 to_local = glm::inverse(to_world);
  // Same parameter in both spaces: world point = origin + t * direction (unit).
  const glm::vec3 o = glm::vec3(to_local * glm::vec4(ray.origin, 1.0f));
  // The 0 keeps translation out of the direction, and it must not be normalised. With a scale of 2
  // the local direction has length 0.5, so t = 10 covers 5 local units, which are 10 in the world.
  const glm::vec3 d = glm::vec3(to_local * glm::vec4(ray.direction, 0.0f));
  {
    float t;
    int axis;
    float sign;
    // Gives the box of a flat mesh some thickness, so rounding does not reject rays in or near its
    // plane.
    const glm::vec3 pad(1e-4f);
    const bool inside = glm::all(glm::greaterThanEqual(o, local_min_ - pad)) &&
                        glm::all(glm::lessThanEqual(o, local_max_ + pad));
    // RaySlabs reports no hit from inside, yet a ray starting within the box can still strike a
    // triangle, so that case skips the box test.
    if (!inside &&
        !RaySlabs(o, d, local_min_ - pad, local_max_ + pad, max_distance, t, axis, sign)) {
      return std::nullopt;
    }
  }
  float best = max_distance;
  // The index count is no valid triangle start, so it marks that nothing was hit.
  std::size_t hit_tri = m->indices.size();
  const auto& v = m->vertices;
  for (std::size_t i = 0; i + 2 < m->indices.size(); i += 3) {
    const glm::vec3& a = v[m->indices[i]];
    const glm::vec3 e1 = v[m->indices[i + 1]] - a;
    const glm::vec3 e2 = v[m->indices[i + 2]] - a;
    const glm::vec3 p = glm::cross(d, e2);
    const float det = glm::dot(e1, p);
    // Near zero means the ray runs parallel to the triangle or the triangle has no area. Taking
    // the absolute value lets both sides of a triangle be hit.
    if (std::abs(det) < 1e-12f) continue;
    const float inv = 1.0f / det;
    const glm::vec3 s = o - a;
    const float bu = glm::dot(s, p) * inv;
    // `bu` and `bv` are the hit's weights along the two edges; it is inside when neither is
    // negative and they add up to at most 1.
    if (bu < 0.0f || bu > 1.0f) continue;
    const glm::vec3 q = glm::cross(s, e1);
    const float bv = glm::dot(d, q) * inv;
    if (bv < 0.0f || bu + bv > 1.0f) continue;
    const float t = glm::dot(e2, q) * inv;
    if (t >= 0.0f && t < best) {
      best = t;
      hit_tri = i;
    }
  }
  if (hit_tri == m->indices.size()) return std::nullopt;
  auto world = [&](std::size_t k) {
    return glm::vec3(to_world * glm::vec4(v[m->indices[hit_tri + k]], 1.0f));
  };
  const glm::vec3 w0 = world(0);
  // The normal is built from world vertices, which keeps it perpendicular to the surface under
  // uneven scale. It is then turned against the ray, as either side may have been hit.
  glm::vec3 n = glm::cross(world(1) - w0, world(2) - w0);
  const float len = glm::length(n);
  n = len > 0.0f ? n / len : -ray.direction;
  if (glm::dot(n, ray.direction) > 0.0f) n = -n;
  return RaycastHit{ray.GetPoint(best), n, best, this};
}

void MeshCollider::Register(ComponentRegistry& r) {
  r.Add<MeshCollider>(kTypeName)
      .Field("mesh", &MeshCollider::mesh)
      .Field("isTrigger", &MeshCollider::isTrigger);
}

// ---------------------------------------------------------------- 2D colliders

void Collider2D::Enabled() {
  Live(world()).two_d.push_back(id());
}

void Collider2D::Disabled() {
  std::erase(Live(world()).two_d, id());
  if (Physics* p = world().GetSystem<Physics>()) p->Leave(world(), *this);
}

bool Collider2D::in_canvas() const {
  return object().GetComponentInParent<Canvas>() != nullptr;
}

bool Collider2D::Overlaps(const Collider2D& other) const {
  return Overlap2D(ShapeOf(*this), ShapeOf(other));
}

// A canvas collider needs no camera: its corner of lowest x and highest y is converted to the
// screen and its size is used unchanged. A world collider is projected as a flat rectangle at the
// object's z.
std::optional<std::array<float, 4>> Collider2D::ScreenRect() const {
  glm::vec2 lo, hi;
  Bounds2D(lo, hi);
  if (in_canvas()) {
    const glm::vec2 a = CanvasWorldToScreen(world(), {lo.x, hi.y});
    return std::array<float, 4>{a.x, a.y, hi.x - lo.x, hi.y - lo.y};
  }
  const float z = transform().position().z;
  return ScreenRectOfCorners(world(),
                             {{lo.x, lo.y, z}, {hi.x, lo.y, z}, {lo.x, hi.y, z}, {hi.x, hi.y, z}});
}

// The corners run around the outline, an order that PointInPolygon and PolygonsOverlap depend on
// because they take neighbours as edges. World z is dropped, so an object tilted about x or y
// yields its flattened outline.
std::array<glm::vec2, 4> BoxCollider2D::Corners() const {
  const glm::mat4 m = transform().LocalToWorld();
  const glm::vec2 h = size * 0.5f;
  auto at = [&](float x, float y) {
    const glm::vec4 p = m * glm::vec4(offset.x + x, offset.y + y, 0.0f, 1.0f);
    return glm::vec2(p.x, p.y);
  };
  return {at(-h.x, -h.y), at(h.x, -h.y), at(h.x, h.y), at(-h.x, h.y)};
}

bool BoxCollider2D::OverlapPoint(glm::vec2 point) const {
  return PointInPolygon(Corners(), point);
}

void BoxCollider2D::Bounds2D(glm::vec2& min, glm::vec2& max) const {
  const BoundsCache::Key key{offset.x, offset.y, size.x, size.y, 0.0f, 0.0f, 0.0f};
  const Bounds& b = bounds_.Get(transform(), key, nullptr, [this] {
    const auto c = Corners();
    glm::vec2 lo = c[0], hi = c[0];
    for (const auto& p : c) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    // Bounds is a 3D type, so z is filled with 0; FindPairs2D sets its own z range.
    return Bounds{glm::vec3(lo, 0.0f), glm::vec3(hi, 0.0f)};
  });
  min = glm::vec2(b.min);
  max = glm::vec2(b.max);
}

void BoxCollider2D::Register(ComponentRegistry& r) {
  r.Add<BoxCollider2D>(kTypeName)
      .Field("offset", &BoxCollider2D::offset)
      .Field("size", &BoxCollider2D::size)
      .Field("isTrigger", &BoxCollider2D::isTrigger);
}

glm::vec2 CircleCollider2D::space_center() const {
  const glm::vec4 p = transform().LocalToWorld() * glm::vec4(offset, 0.0f, 1.0f);
  return {p.x, p.y};
}

// Measures the scale in the x-y plane and takes the larger axis, so uneven scale still gives a
// circle.
float CircleCollider2D::space_radius() const {
  const glm::mat4 m = transform().LocalToWorld();
  const float sx = glm::length(glm::vec2(m[0])), sy = glm::length(glm::vec2(m[1]));
  return std::abs(radius) * std::max(sx, sy);
}

bool CircleCollider2D::OverlapPoint(glm::vec2 point) const {
  const float r = space_radius();
  // The rim counts as inside here, unlike in the overlap of two circles.
  return glm::distance2(point, space_center()) <= r * r;
}

void CircleCollider2D::Bounds2D(glm::vec2& min, glm::vec2& max) const {
  const BoundsCache::Key key{offset.x, offset.y, radius, 0.0f, 0.0f, 0.0f, 0.0f};
  const Bounds& b = bounds_.Get(transform(), key, nullptr, [this] {
    const glm::vec2 c = space_center();
    const glm::vec2 r(space_radius());
    return Bounds{glm::vec3(c - r, 0.0f), glm::vec3(c + r, 0.0f)};
  });
  min = glm::vec2(b.min);
  max = glm::vec2(b.max);
}

void CircleCollider2D::Register(ComponentRegistry& r) {
  r.Add<CircleCollider2D>(kTypeName)
      .Field("offset", &CircleCollider2D::offset)
      .Field("radius", &CircleCollider2D::radius)
      .Field("isTrigger", &CircleCollider2D::isTrigger);
}

// ---------------------------------------------------------------- the trigger pass

namespace {

// Declared ahead of its definition because the pair finders below call it.
Physics::Pair MakePair(ComponentId x, ComponentId y, bool two_d);

}  // namespace

// Common part of the 2D and 3D search. `bounds` fills a collider's box or returns false to leave
// it out, and `meet` gets each candidate pair for the exact test. `colliders`, `triggers_` and
// `others_` are members cleared and refilled on each call, which reuses their storage.
template <class C, class Bounds, class Meet>
void Physics::FindPairs(World& world, const std::vector<ComponentId>& live, int dims,
                        std::vector<C*>& colliders, Bounds&& bounds, Meet&& meet) {
  // The live lists hold only colliders of their kind, and an id resolves only to the
  // component it was given to.
  colliders.clear();
  triggers_.clear();
  others_.clear();
  for (ComponentId id : live) {
    auto* c = static_cast<C*>(world.GetComponent(id));
    if (c && c->IsActiveAndEnabled()) colliders.push_back(c);
  }
  bool any_trigger = false;
  for (C* c : colliders) any_trigger = any_trigger || c->isTrigger;
  if (!any_trigger) return;
  for (std::size_t i = 0; i < colliders.size(); ++i) {
    C& c = *colliders[i];
    SweepBox box;
    if (!bounds(c, box)) continue;
    // Points into `colliders`, not into the sweep lists: those get sorted, and the index has to
    // lead back to the collider.
    box.index = static_cast<std::uint32_t>(i);
    (c.isTrigger ? triggers_ : others_).push_back(box);
  }
  const auto pair = [&](std::uint32_t i, std::uint32_t j) {
    C& a = *colliders[i];
    C& b = *colliders[j];
    // Colliders on one object form a compound shape and do not trigger each other.
    if (&a.object() != &b.object()) meet(a, b);
  };
  if (all_pairs_)
    AllPairs(triggers_, others_, pair);
  else
    SweepPairs(triggers_, others_, dims, pair);
}

void Physics::FindPairs3D(World& world, std::vector<Pair>& out) {
  FindPairs(
      world, Live(world).three_d, 3, colliders3d_,
      [](const Collider& c, SweepBox& box) {
        if (!c.Overlappable()) return false;
        const Bounds b = c.WorldBounds();
        box.lo = b.min;
        box.hi = b.max;
        return true;
      },
      [&](Collider& a, Collider& b) {
        if (Overlap3D(a, b)) out.push_back(MakePair(a.id(), b.id(), false));
      });
}

void Physics::FindPairs2D(World& world, std::vector<Pair>& out) {
  FindPairs(
      world, Live(world).two_d, 2, colliders2d_,
      [](const Collider2D& c, SweepBox& box) {
        glm::vec2 lo, hi;
        c.Bounds2D(lo, hi);
        // The space goes into z, so canvas and world colliders never meet.
        const float z = c.in_canvas() ? 1.0f : 0.0f;
        box.lo = glm::vec3(lo, z - 0.25f);
        box.hi = glm::vec3(hi, z + 0.25f);
        return true;
      },
      [&](Collider2D& a, Collider2D& b) {
        if (a.Overlaps(b)) out.push_back(MakePair(a.id(), b.id(), true));
      });
}

namespace {

// Puts the lower index first, so the same two colliders make the same pair whichever the sweep
// named first: indices 7 and 3 become a = 3, b = 7. Run needs this to recognise a pair from the
// last step.
Physics::Pair MakePair(ComponentId x, ComponentId y, bool two_d) {
  Physics::Pair p;
  if (y.index < x.index) std::swap(x, y);
  p.a = x;
  p.b = y;
  p.two_d = two_d;
  return p;
}

// The one order for pairs: the sort, the merge in Run and its binary search all depend on it.
bool KeyLess(const Physics::Pair& p, const Physics::Pair& q) {
  return p.key() < q.key();
}

}  // namespace

// One trigger step: finds the pairs that overlap now, sorts them and merges them with those of the
// last step to tell what began, went on and ended.
void Physics::Run(World& world) {
  std::vector<Pair> now;
  now.reserve(pairs_.size());
  FindPairs3D(world, now);
  FindPairs2D(world, now);
  std::sort(now.begin(), now.end(), KeyLess);
  std::vector<Pair> enters, stays, exits;
  std::size_t i = 0, j = 0;
  // Both lists are sorted, so the smaller key at the front is missing from the other list. Old
  // keys 1, 3 and new keys 3, 4 give exit 1, stay 3 and enter 4.
  while (i < pairs_.size() || j < now.size()) {
    if (j == now.size() || (i < pairs_.size() && pairs_[i].key() < now[j].key())) {
      exits.push_back(pairs_[i++]);
    } else if (i == pairs_.size() || now[j].key() < pairs_[i].key()) {
      enters.push_back(now[j++]);
    } else {
      stays.push_back(now[j]);
      ++i;
      ++j;
    }
  }
  // Stored before any callback runs, so a collider disabled in a callback has Leave edit the new
  // list, which `current` then consults.
  pairs_ = std::move(now);
  for (const Pair& p : exits) {
    Notify(world, p.a, p.b, p.two_d, Event::Exit);
    Notify(world, p.b, p.a, p.two_d, Event::Exit);
  }
  // A callback may have ended a pair (a collider switched off): its leave went out then.
  auto current = [&](const Pair& p) {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), p, KeyLess);
    // The ids are compared besides the key, so a pair of other components under an equal key does
    // not pass.
    return it != pairs_.end() && it->key() == p.key() && it->a == p.a && it->b == p.b;
  };
  for (const Pair& p : enters) {
    // Checked again before the second message, because the first receiver may have ended the pair.
    if (current(p)) Notify(world, p.a, p.b, p.two_d, Event::Enter);
    if (current(p)) Notify(world, p.b, p.a, p.two_d, Event::Enter);
  }
  for (const Pair& p : stays) {
    if (current(p)) Notify(world, p.a, p.b, p.two_d, Event::Stay);
    if (current(p)) Notify(world, p.b, p.a, p.two_d, Event::Stay);
  }
}

// Ends the collider's pairs at once instead of at the next Run, while its id still resolves, which
// Notify needs to hand it to the other side.
void Physics::Leave(World& world, Component& collider) {
  std::vector<Pair> ended;
  // The pairs are removed before any message goes out, so a callback that leads back here finds
  // them gone and no exit is sent twice. Erasing keeps the rest sorted, as the search in Run
  // needs.
  std::erase_if(pairs_, [&](const Pair& p) {
    if (p.a != collider.id() && p.b != collider.id()) return false;
    ended.push_back(p);
    return true;
  });
  if (ended.empty()) return;
  GameObject& own = collider.object();
  // If just the collider was switched off, the other components on its object still hear the exit;
  // an object that is inactive or about to be destroyed does not.
  const bool own_hears = own.active_in_hierarchy() && !own.destroy_pending();
  for (const Pair& p : ended) {
    const ComponentId other = p.a == collider.id() ? p.b : p.a;
    Notify(world, other, collider.id(), p.two_d, Event::Exit);
    if (own_hears) Notify(world, collider.id(), other, p.two_d, Event::Exit);
  }
}

// ---------------------------------------------------------------- queries

std::optional<RaycastHit> Physics::Raycast(World& world, const Ray& ray, float max_distance,
                                           unsigned layer_mask) {
  Ray r = ray;
  const float len = glm::length(r.direction);
  // Written this way round so that a NaN length is refused along with zero.
  if (!(len > 0.0f)) return std::nullopt;
  // The colliders' ray tests assume a unit direction, and it makes `distance` a length in world
  // units.
  r.direction /= len;
  std::optional<RaycastHit> best;
  for (Collider* c : Resolve<Collider>(world, Live(world).three_d)) {
    if (!LayerInMask(c->object().layer(), layer_mask)) continue;
    // Each hit shortens the ray for the colliders after it: after one at 4, a mesh whose box
    // starts at 6 is rejected without testing its triangles. At equal distance the collider
    // enabled first stays.
    const float limit = best ? best->distance : max_distance;
    if (auto hit = c->Raycast(r, limit); hit && (!best || hit->distance < best->distance))
      best = hit;
  }
  return best;
}

std::vector<Collider2D*> Physics::OverlapPointAll2D(World& world, glm::vec2 point,
                                                    unsigned layer_mask, bool canvas) {
  std::vector<Collider2D*> out;
  for (Collider2D* c : Resolve<Collider2D>(world, Live(world).two_d)) {
    if (c->in_canvas() != canvas || !LayerInMask(c->object().layer(), layer_mask)) continue;
    if (c->OverlapPoint(point)) out.push_back(c);
  }
  // Topmost first: higher sorting order, then the later one.
  std::reverse(out.begin(), out.end());
  std::stable_sort(out.begin(), out.end(), [](Collider2D* a, Collider2D* b) {
    auto order = [](Collider2D* c) {
      auto* s = c->object().GetComponent<SpriteRenderer>();
      return s ? s->sortingOrder : 0;
    };
    return order(a) > order(b);
  });
  return out;
}

Collider2D* Physics::OverlapPoint2D(World& world, glm::vec2 point, unsigned layer_mask,
                                    bool canvas) {
  auto all = OverlapPointAll2D(world, point, layer_mask, canvas);
  return all.empty() ? nullptr : all.front();
}

// ---------------------------------------------------------------- pointer raycasters

std::optional<PointerHit> Collider2DRaycaster::Raycast(World& world, glm::vec2 screen) {
  // Canvas colliders: canvas space directly, the highest canvas sorting order first.
  {
    // This part works without a camera, and a hit here ends the search, so canvas colliders take
    // the pointer before any in the world.
    const glm::vec2 p = ScreenToCanvasWorld(world, screen);
    Collider2D* top = nullptr;
    int top_order = 0;
    for (Collider2D* c : Resolve<Collider2D>(world, Live(world).two_d)) {
      if (!c->in_canvas() || !c->OverlapPoint(p)) continue;
      Canvas* canvas = c->object().GetComponentInParent<Canvas>();
      const int order = canvas ? canvas->sortingOrder : 0;
      // `>=` lets the later enabled collider win among equal orders, matching OverlapPointAll2D.
      if (!top || order >= top_order) {
        top = c;
        top_order = order;
      }
    }
    if (top) return PointerHit{top->object().id(), glm::vec3(p, 0.0f)};
  }
  Camera* cam = Camera::Main(world);
  if (!cam) return std::nullopt;
  const Ray ray = cam->ScreenPointToRay(screen);
  Collider2D* best = nullptr;
  float best_t = 0.0f;
  int best_order = 0;
  glm::vec3 best_point{0.0f};
  for (Collider2D* c : Resolve<Collider2D>(world, Live(world).two_d)) {
    if (c->in_canvas() || !cam->SeesLayer(c->object().layer())) continue;
    // A ray parallel to the x-y plane never reaches the collider's plane, and the division below
    // would fail.
    if (std::abs(ray.direction.z) < 1e-6f) continue;
    const float z = c->transform().position().z;
    // Distance at which the ray crosses the collider's z plane: from z = -10 with direction z 0.5
    // to a collider at z = 0, t is 20. The point found there is tested in x and y.
    const float t = (z - ray.origin.z) / ray.direction.z;
    if (t < 0.0f || t > cam->farClip) continue;
    const glm::vec3 p = ray.GetPoint(t);
    if (!c->OverlapPoint({p.x, p.y})) continue;
    auto* sprite = c->object().GetComponent<SpriteRenderer>();
    const int order = sprite ? sprite->sortingOrder : 0;
    // Distances within 1e-4 count as the same depth, so rounding does not override the sorting
    // order of sprites in one plane.
    const bool nearer = !best || t < best_t - 1e-4f;
    const bool tie = best && std::abs(t - best_t) <= 1e-4f;
    if (nearer || (tie && order >= best_order)) {
      best = c;
      best_t = t;
      best_order = order;
      best_point = p;
    }
  }
  if (!best) return std::nullopt;
  return PointerHit{best->object().id(), best_point};
}

// Uses the main camera's far clip as the reach and its culling mask as the layer mask, so
// colliders on layers the camera does not draw are not picked.
std::optional<PointerHit> Collider3DRaycaster::Raycast(World& world, glm::vec2 screen) {
  Camera* cam = Camera::Main(world);
  if (!cam) return std::nullopt;
  const Ray ray = cam->ScreenPointToRay(screen);
  auto hit =
      Physics::Raycast(world, ray, cam->farClip, static_cast<std::uint32_t>(cam->cullingMask));
  if (!hit) return std::nullopt;
  return PointerHit{hit->collider->object().id(), hit->point};
}

void InstallPhysics(World& world) {
  // Makes a second call harmless: without it the systems and raycasters would be added twice.
  if (world.GetSystem<Physics>()) return;
  InstallUi(world);
  world.AddSystem(Phase::Triggers, std::make_unique<Physics>());
  auto& r2 = world.AddSystem(Phase::Passive, std::make_unique<Collider2DRaycaster>());
  // The input receives a plain pointer, while the world holds the system through the unique_ptr
  // passed above.
  world.input().AddRaycaster(&r2);
  auto& r3 = world.AddSystem(Phase::Passive, std::make_unique<Collider3DRaycaster>());
  world.input().AddRaycaster(&r3);
}

void RegisterPhysics(ComponentRegistry& r) {
  BoxCollider::Register(r);
  SphereCollider::Register(r);
  MeshCollider::Register(r);
  BoxCollider2D::Register(r);
  CircleCollider2D::Register(r);
}

}  // namespace tb
