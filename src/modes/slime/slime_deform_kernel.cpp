#include "modes/slime/slime_deform_kernel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>
#include <span>

namespace tb::slime {
namespace {

constexpr std::size_t kB = DeformState::kBlock;
constexpr std::size_t kArrays = 12;
constexpr std::align_val_t kAlign{64};

// Below this length a push has no direction, so the vertex gets none.
constexpr float kMinPushDistance = 0.00001f;

// The vertex's incident triangles as chains of neighbours: consecutive entries of one chain
// and the vertex form a triangle, counter-clockwise. Chains are separated by the vertex
// itself, which makes the two "triangles" around the break degenerate (they add zero).
void AppendFan(std::uint32_t v, std::span<const std::uint32_t> wedges, std::vector<bool>& used,
               std::vector<std::uint32_t>& out) {
  const std::size_t k = wedges.size() / 2;
  used.assign(k, false);
  auto next_from = [&](std::uint32_t point) -> std::size_t {
    for (std::size_t w = 0; w < k; ++w)
      if (!used[w] && wedges[2 * w] == point) return w;
    return k;
  };
  for (std::size_t placed = 0; placed < k;) {
    // Start an open chain where one begins (no unused wedge leads into it); else a ring.
    std::size_t start = k;
    for (std::size_t w = 0; w < k && start == k; ++w) {
      if (used[w]) continue;
      bool entered = false;
      for (std::size_t o = 0; o < k && !entered; ++o)
        entered = !used[o] && o != w && wedges[2 * o + 1] == wedges[2 * w];
      if (!entered) start = w;
    }
    if (start == k) start = static_cast<std::size_t>(std::find(used.begin(), used.end(), false) -
                                                     used.begin());
    if (placed > 0) out.push_back(v);
    used[start] = true;
    ++placed;
    out.push_back(wedges[2 * start]);
    std::uint32_t point = wedges[2 * start + 1];
    out.push_back(point);
    for (std::size_t w = next_from(point); w < k; w = next_from(point)) {
      used[w] = true;
      ++placed;
      point = wedges[2 * w + 1];
      out.push_back(point);
    }
  }
}

}  // namespace

void DeformState::AlignedFree::operator()(float* p) const { ::operator delete[](p, kAlign); }

DeformState::DeformState(const Mesh& mesh) : count_(mesh.vertices.size()) {
  padded_ = (count_ + kB - 1) / kB * kB;
  storage_ = Floats(static_cast<float*>(::operator new[](kArrays * padded_ * sizeof(float), kAlign)));
  float* arrays[kArrays];
  for (std::size_t a = 0; a < kArrays; ++a) arrays[a] = storage_.get() + a * padded_;
  std::fill(storage_.get(), storage_.get() + kArrays * padded_, 0.0f);
  restX_ = arrays[0], restY_ = arrays[1], restZ_ = arrays[2];
  posX_ = arrays[3], posY_ = arrays[4], posZ_ = arrays[5];
  velX_ = arrays[6], velY_ = arrays[7], velZ_ = arrays[8];
  normalX_ = arrays[9], normalY_ = arrays[10], normalZ_ = arrays[11];
  for (std::size_t i = 0; i < count_; ++i) {
    restX_[i] = posX_[i] = mesh.vertices[i].x;
    restY_[i] = posY_[i] = mesh.vertices[i].y;
    restZ_[i] = posZ_[i] = mesh.vertices[i].z;
  }

  // Each corner of a triangle gives its vertex a wedge: the other two corners, in order.
  std::vector<std::uint32_t> wedgeStart(padded_ + 1, 0);
  const std::size_t triangles = mesh.indices.size() / 3;
  auto valid = [&](std::size_t t) {
    const std::uint32_t* c = &mesh.indices[3 * t];
    return c[0] < count_ && c[1] < count_ && c[2] < count_;
  };
  for (std::size_t t = 0; t < triangles; ++t)
    if (valid(t))
      for (int c = 0; c < 3; ++c) ++wedgeStart[mesh.indices[3 * t + c] + 1];
  for (std::size_t v = 0; v < padded_; ++v) wedgeStart[v + 1] += wedgeStart[v];
  std::vector<std::uint32_t> wedges(2 * wedgeStart[padded_]);
  std::vector<std::uint32_t> fill(wedgeStart.begin(), wedgeStart.end() - 1);
  for (std::size_t t = 0; t < triangles; ++t) {
    if (!valid(t)) continue;
    const std::uint32_t* c = &mesh.indices[3 * t];
    for (int corner = 0; corner < 3; ++corner) {
      const std::uint32_t at = 2 * fill[c[corner]]++;
      wedges[at] = c[(corner + 1) % 3];
      wedges[at + 1] = c[(corner + 2) % 3];
    }
  }

  // Fans, then sliced into blocks padded with each vertex's own index.
  std::vector<std::uint32_t> fanOf;
  std::vector<std::uint32_t> fanStartOf(padded_ + 1, 0);
  std::vector<bool> used;
  for (std::uint32_t v = 0; v < padded_; ++v) {
    std::span<const std::uint32_t> mine(wedges.data() + 2 * wedgeStart[v],
                                        2 * (wedgeStart[v + 1] - wedgeStart[v]));
    AppendFan(v, mine, used, fanOf);
    fanStartOf[v + 1] = static_cast<std::uint32_t>(fanOf.size());
  }
  const std::size_t blocks = padded_ / kB;
  fanStart_.assign(blocks + 1, 0);
  for (std::size_t b = 0; b < blocks; ++b) {
    std::uint32_t rows = 0;
    for (std::size_t l = 0; l < kB; ++l) {
      const std::size_t v = b * kB + l;
      rows = std::max(rows, fanStartOf[v + 1] - fanStartOf[v]);
    }
    fanStart_[b + 1] = fanStart_[b] + rows;
  }
  fan_.resize(std::size_t{fanStart_[blocks]} * kB);
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t l = 0; l < kB; ++l) {
      const std::uint32_t v = static_cast<std::uint32_t>(b * kB + l);
      const std::uint32_t length = fanStartOf[v + 1] - fanStartOf[v];
      for (std::uint32_t r = 0; r < fanStart_[b + 1] - fanStart_[b]; ++r)
        fan_[(fanStart_[b] + r) * kB + l] = r < length ? fanOf[fanStartOf[v] + r] : v;
    }
  }
}

namespace {

// Kept out of line with restrict-qualified arrays so the compiler sees independent streams;
// one instance per choice of position step so the loop has no branch.
template <bool kMovePositions>
void SpringStep(std::size_t blocks, const float* __restrict rest, float* __restrict pos,
                float* __restrict vel, float dt, float springForce, float damping, float s) {
  const float keep = 1.0f - damping * dt;
  const float move = kMovePositions ? dt / s : 0.0f;
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t l = 0; l < kB; ++l) {
      const std::size_t i = b * kB + l;
      const float d = (pos[i] - rest[i]) * s;
      float v = vel[i] - d * springForce * dt;
      v = v * keep;
      vel[i] = v;
      if constexpr (kMovePositions) pos[i] = pos[i] + v * move;
    }
  }
}

}  // namespace

void DeformState::Step(float dt, float springForce, float damping, float uniformScale) {
  const std::size_t blocks = padded_ / kB;
  // A zero scale would divide by zero and fill the slime with NaN: hold the positions.
  auto step = uniformScale != 0.0f ? SpringStep<true> : SpringStep<false>;
  step(blocks, restX_, posX_, velX_, dt, springForce, damping, uniformScale);
  step(blocks, restY_, posY_, velY_, dt, springForce, damping, uniformScale);
  step(blocks, restZ_, posZ_, velZ_, dt, springForce, damping, uniformScale);
}

namespace {

void Push(std::size_t blocks, const float* __restrict px, const float* __restrict py,
          const float* __restrict pz, float* __restrict vx, float* __restrict vy,
          float* __restrict vz, glm::vec3 at, float force, float dt, float s) {
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t l = 0; l < kB; ++l) {
      const std::size_t i = b * kB + l;
      const float x = (px[i] - at.x) * s;
      const float y = (py[i] - at.y) * s;
      const float z = (pz[i] - at.z) * s;
      const float length2 = x * x + y * y + z * z;
      const float a = force / (1.0f + length2);
      const float length = std::sqrt(length2);
      // Select before dividing (0 / 1 for no direction), so no division sits in a branch
      // and the loop stays a straight vector loop.
      const bool aims = length > kMinPushDistance;
      const float divisor = aims ? length : 1.0f;
      const float ux = (aims ? x : 0.0f) / divisor;
      const float uy = (aims ? y : 0.0f) / divisor;
      const float uz = (aims ? z : 0.0f) / divisor;
      const float gain = a * dt;
      vx[i] = vx[i] + ux * gain;
      vy[i] = vy[i] + uy * gain;
      vz[i] = vz[i] + uz * gain;
    }
  }
}

}  // namespace

void DeformState::AddForce(glm::vec3 localPoint, float force, float dt, float uniformScale) {
  Push(padded_ / kB, posX_, posY_, posZ_, velX_, velY_, velZ_, localPoint, force, dt,
       uniformScale);
}

void DeformState::ComputeNormals() {
  const std::size_t blocks = padded_ / kB;
  const float* __restrict X = posX_;
  const float* __restrict Y = posY_;
  const float* __restrict Z = posZ_;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t base = b * kB;
    float ox[kB], oy[kB], oz[kB];  // the block's own positions
    float ax[kB] = {}, ay[kB] = {}, az[kB] = {};
    float ex[kB], ey[kB], ez[kB];  // edge to the previous fan neighbour
    for (std::size_t l = 0; l < kB; ++l) {
      ox[l] = X[base + l];
      oy[l] = Y[base + l];
      oz[l] = Z[base + l];
    }
    const std::uint32_t first = fanStart_[b], end = fanStart_[b + 1];
    if (first != end) {
      const std::uint32_t* row = &fan_[std::size_t{first} * kB];
      for (std::size_t l = 0; l < kB; ++l) {
        ex[l] = X[row[l]] - ox[l];
        ey[l] = Y[row[l]] - oy[l];
        ez[l] = Z[row[l]] - oz[l];
      }
      for (std::uint32_t r = first + 1; r < end; ++r) {
        row = &fan_[std::size_t{r} * kB];
        for (std::size_t l = 0; l < kB; ++l) {
          const float fx = X[row[l]] - ox[l];
          const float fy = Y[row[l]] - oy[l];
          const float fz = Z[row[l]] - oz[l];
          ax[l] += ey[l] * fz - fy * ez[l];
          ay[l] += ez[l] * fx - fz * ex[l];
          az[l] += ex[l] * fy - fx * ey[l];
          ex[l] = fx;
          ey[l] = fy;
          ez[l] = fz;
        }
      }
    }
    for (std::size_t l = 0; l < kB; ++l) {
      const float length2 = ax[l] * ax[l] + ay[l] * ay[l] + az[l] * az[l];
      const bool some = length2 > 0.0f;
      const float length = some ? std::sqrt(length2) : 1.0f;
      normalX_[base + l] = (some ? ax[l] : 0.0f) / length;
      normalY_[base + l] = (some ? ay[l] : 0.0f) / length;
      normalZ_[base + l] = (some ? az[l] : 0.0f) / length;
    }
  }
}

void DeformState::WriteTo(Mesh& mesh) {
  ComputeNormals();
  mesh.vertices.resize(count_);
  mesh.normals.resize(count_);
  glm::vec3* __restrict v = mesh.vertices.data();
  glm::vec3* __restrict n = mesh.normals.data();
  for (std::size_t i = 0; i < count_; ++i) {
    v[i] = {posX_[i], posY_[i], posZ_[i]};
    n[i] = {normalX_[i], normalY_[i], normalZ_[i]};
  }
}

}  // namespace tb::slime
