#include "modes/slime/slime_deform_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// x86-64 passes are built twice, for AVX2 and for the baseline instruction set, and the
// loader picks one once per run; both do the same arithmetic in the same order (no FMA), so
// they give the same bits. Elsewhere (ARM phones: NEON) the one build serves.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TB_SLIME_PASS __attribute__((target_clones("avx2", "default")))
#else
#define TB_SLIME_PASS
#endif

namespace tb::slime {
namespace {

// The spring step and the push run over whole blocks of this many vertices (arrays are
// padded), and runs are computed this many lanes at a time (one AVX register, two SSE or
// NEON ones): fixed trip counts the compiler turns into vector code.
constexpr std::size_t kBlock = 8;
constexpr std::uint32_t kLanes = 8;
constexpr std::align_val_t kAlign{64};

// Below this length a push has no direction, so the vertex gets none.
constexpr float kMinPushDistance = 0.00001f;

std::size_t RoundUp(std::size_t n, std::size_t m) {
  return (n + m - 1) / m * m;
}

// Four float lanes (the compiler's generic vector type: SSE on x86, NEON on ARM), for the
// passes whose loads and shuffles it would not find by itself.
using Lanes = float __attribute__((vector_size(16)));
static_assert(sizeof(glm::vec3) == 3 * sizeof(float));

Lanes Load(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void Store(float* p, Lanes v) {
  std::memcpy(p, &v, sizeof v);
}
// Four vertices' x, y and z lanes into four consecutive vec3s (x0 y0 z0 x1 | y1 z1 x2 y2 |
// z2 x3 y3 z3), each shuffle one SSE instruction.
[[gnu::always_inline]] inline void StoreVec3s(glm::vec3* out, Lanes x, Lanes y, Lanes z) {
  const Lanes xy01 = __builtin_shufflevector(x, y, 0, 4, 1, 5);  // x0 y0 x1 y1
  const Lanes z0x1 = __builtin_shufflevector(z, x, 0, 0, 5, 5);  // z0 z0 x1 x1
  const Lanes yz01 = __builtin_shufflevector(y, z, 0, 4, 1, 5);  // y0 z0 y1 z1
  const Lanes xy23 = __builtin_shufflevector(x, y, 2, 6, 3, 7);  // x2 y2 x3 y3
  const Lanes z2x3 = __builtin_shufflevector(z, x, 2, 2, 7, 7);  // z2 z2 x3 x3
  const Lanes yz23 = __builtin_shufflevector(y, z, 2, 6, 3, 7);  // y2 z2 y3 z3
  float packed[12];
  Store(packed, __builtin_shufflevector(xy01, z0x1, 0, 1, 4, 6));
  Store(packed + 4, __builtin_shufflevector(yz01, xy23, 2, 3, 4, 5));
  Store(packed + 8, __builtin_shufflevector(z2x3, yz23, 0, 2, 6, 7));
  std::memcpy(static_cast<void*>(out), packed, sizeof packed);
}

// The starts of a run of length `length` computed kLanes at a time; the last group is moved
// back to end with the run (it recomputes a few lanes, which is harmless).
template <class F>
void ForEachGroup(std::uint32_t length, F&& group) {
  for (std::uint32_t at = 0;; at += kLanes) {
    if (at + kLanes >= length) {
      group(length - kLanes);
      return;
    }
    group(at);
  }
}

// Kept out of line with restrict-qualified arrays so the compiler sees independent streams;
// one instance per choice of position step so the loop has no branch.
template <bool kMovePositions>
[[gnu::always_inline]] inline void SpringStep(std::size_t blocks, const float* __restrict rest,
                                              float* __restrict pos, float* __restrict vel,
                                              float dt, float springForce, float damping, float s) {
  const float keep = 1.0f - damping * dt;
  const float move = kMovePositions ? dt / s : 0.0f;
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t l = 0; l < kBlock; ++l) {
      const std::size_t i = b * kBlock + l;
      const float d = (pos[i] - rest[i]) * s;
      float v = vel[i] - d * springForce * dt;
      v = v * keep;
      vel[i] = v;
      if constexpr (kMovePositions) pos[i] = pos[i] + v * move;
    }
  }
}

[[gnu::always_inline]] inline void Push(std::size_t blocks, const float* __restrict px,
                                        const float* __restrict py, const float* __restrict pz,
                                        float* __restrict vx, float* __restrict vy,
                                        float* __restrict vz, glm::vec3 at, float force, float dt,
                                        float s) {
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t l = 0; l < kBlock; ++l) {
      const std::size_t i = b * kBlock + l;
      const float x = (px[i] - at.x) * s;
      const float y = (py[i] - at.y) * s;
      const float z = (pz[i] - at.z) * s;
      const float length2 = x * x + y * y + z * z;
      const float a = force / (1.0f + length2);
      const float length = std::sqrt(length2);
      // Select before dividing (0 / 1 for no direction), so no division sits in a branch.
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

// Eight lanes: one AVX register, or two SSE / NEON ones where that is all there is.
using Wide = float __attribute__((vector_size(32)));
using WideMask = std::int32_t __attribute__((vector_size(32)));

// n / |n| for eight lanes, or zero where |n| is zero, exactly as the engine divides.
// Selecting before dividing (0 / 1 for a zero sum) keeps the branch out of the vector code.
[[gnu::always_inline]] inline void Normalise(const Wide& x, const Wide& y, const Wide& z, Wide& nx,
                                             Wide& ny, Wide& nz) {
  const Wide length2 = x * x + y * y + z * z;
  const WideMask some = length2 > 0.0f;
  Wide root = length2;
  for (int l = 0; l < 8; ++l) root[l] = std::sqrt(root[l]);
  const Wide one = {1, 1, 1, 1, 1, 1, 1, 1};
  const WideMask rootBits = reinterpret_cast<WideMask>(root);
  const WideMask oneBits = reinterpret_cast<WideMask>(one);
  const Wide divisor = reinterpret_cast<Wide>((some & rootBits) | (~some & oneBits));
  nx = reinterpret_cast<Wide>(some & reinterpret_cast<WideMask>(x)) / divisor;
  ny = reinterpret_cast<Wide>(some & reinterpret_cast<WideMask>(y)) / divisor;
  nz = reinterpret_cast<Wide>(some & reinterpret_cast<WideMask>(z)) / divisor;
}

// Triangle normals as the engine computes them: cross(b - a, c - a), for `lanes` triangles
// whose corners step by one.
template <std::uint32_t kCount>
[[gnu::always_inline]] inline void FaceLanes(const float* __restrict x, const float* __restrict y,
                                             const float* __restrict z, std::size_t a,
                                             std::size_t b, std::size_t c, float* __restrict fx,
                                             float* __restrict fy, float* __restrict fz) {
  const float *xa = x + a, *ya = y + a, *za = z + a;
  const float *xb = x + b, *yb = y + b, *zb = z + b;
  const float *xc = x + c, *yc = y + c, *zc = z + c;
  for (std::uint32_t l = 0; l < kCount; ++l) {
    const float e1x = xb[l] - xa[l], e1y = yb[l] - ya[l], e1z = zb[l] - za[l];
    const float e2x = xc[l] - xa[l], e2y = yc[l] - ya[l], e2z = zc[l] - za[l];
    fx[l] = e1y * e2z - e2y * e1z;
    fy[l] = e1z * e2x - e2z * e1x;
    fz[l] = e1x * e2y - e2x * e1y;
  }
}

}  // namespace

void DeformState::AlignedFree::operator()(float* p) const {
  ::operator delete[](p, kAlign);
}

DeformState::DeformState(const Mesh& mesh)
    : count_(mesh.vertices.size()), padded_(RoundUp(mesh.vertices.size(), kBlock)) {
  const std::size_t triangles = mesh.indices.size() / 3;
  const std::size_t paddedFaces = RoundUp(triangles, kBlock);
  const std::size_t floats = 9 * padded_ + 3 * paddedFaces;
  storage_.reset(static_cast<float*>(::operator new[](floats * sizeof(float), kAlign)));
  std::fill(storage_.get(), storage_.get() + floats, 0.0f);
  float* next = storage_.get();
  for (float** array :
       {&restX_, &restY_, &restZ_, &posX_, &posY_, &posZ_, &velX_, &velY_, &velZ_}) {
    *array = next;
    next += padded_;
  }
  for (float** array : {&faceX_, &faceY_, &faceZ_}) {
    *array = next;
    next += paddedFaces;
  }
  for (std::size_t i = 0; i < count_; ++i) {
    restX_[i] = posX_[i] = mesh.vertices[i].x;
    restY_[i] = posY_[i] = mesh.vertices[i].y;
    restZ_[i] = posZ_[i] = mesh.vertices[i].z;
  }

  // Face runs: corners of triangle t + 1 are those of t plus one.
  corners_.assign(mesh.indices.begin(), mesh.indices.begin() + 3 * triangles);
  auto valid = [&](std::size_t t) {
    return corners_[3 * t] < count_ && corners_[3 * t + 1] < count_ && corners_[3 * t + 2] < count_;
  };
  auto follows = [&](std::size_t t) {
    for (int k = 0; k < 3; ++k)
      if (corners_[3 * t + k] != corners_[3 * (t - 1) + k] + 1) return false;
    return true;
  };
  for (std::size_t t = 0; t < triangles;) {
    if (!valid(t)) {
      ++t;
      continue;
    }
    std::size_t end = t + 1;
    while (end < triangles && valid(end) && follows(end)) ++end;
    if (end - t >= kLanes) {
      faceRuns_.push_back({std::uint32_t(t), std::uint32_t(end), corners_[3 * t],
                           corners_[3 * t + 1], corners_[3 * t + 2]});
    } else {
      for (std::size_t u = t; u < end; ++u) looseFaces_.push_back(std::uint32_t(u));
    }
    t = end;
  }

  // Faces of each vertex, ascending (a triangle that uses a vertex twice counts twice, as in
  // the engine's scatter).
  faceStart_.assign(count_ + 1, 0);
  for (std::size_t t = 0; t < triangles; ++t)
    if (valid(t))
      for (int k = 0; k < 3; ++k) ++faceStart_[corners_[3 * t + k] + 1];
  for (std::size_t v = 0; v < count_; ++v) faceStart_[v + 1] += faceStart_[v];
  faces_.resize(faceStart_[count_]);
  std::vector<std::uint32_t> fill(faceStart_.begin(), faceStart_.end() - 1);
  for (std::size_t t = 0; t < triangles; ++t)
    if (valid(t))
      for (int k = 0; k < 3; ++k) faces_[fill[corners_[3 * t + k]]++] = std::uint32_t(t);

  // Vertex runs: vertex v + 1 uses the faces of v plus one.
  auto shifted = [&](std::size_t v) {
    const std::uint32_t count = faceStart_[v + 1] - faceStart_[v];
    if (count != faceStart_[v] - faceStart_[v - 1]) return false;
    for (std::uint32_t i = 0; i < count; ++i)
      if (faces_[faceStart_[v] + i] != faces_[faceStart_[v - 1] + i] + 1) return false;
    return true;
  };
  for (std::size_t v = 0; v < count_;) {
    std::size_t end = v + 1;
    while (end < count_ && shifted(end)) ++end;
    if (end - v >= kLanes) {
      vertexRuns_.push_back(
          {std::uint32_t(v), std::uint32_t(end), faceStart_[v], faceStart_[v + 1] - faceStart_[v]});
    } else {
      for (std::size_t u = v; u < end; ++u) looseVertices_.push_back(std::uint32_t(u));
    }
    v = end;
  }

  // Loose triangles and vertices (a sphere has them where each row wraps round) are done
  // kLanes at a time too, from index tables: each group's lanes, lane-major. A short last
  // group repeats its last member, which only writes the same value twice.
  for (std::size_t g = 0; g < looseFaces_.size(); g += kLanes) {
    for (std::uint32_t k = 0; k < 3; ++k)
      for (std::uint32_t l = 0; l < kLanes; ++l) {
        const std::uint32_t t = looseFaces_[std::min(g + l, looseFaces_.size() - 1)];
        looseFaceCorners_.push_back(corners_[3 * t + k]);
      }
    for (std::uint32_t l = 0; l < kLanes; ++l)
      looseFaceCorners_.push_back(looseFaces_[std::min(g + l, looseFaces_.size() - 1)]);
  }
  // Vertices go by their number of faces (in order within each count), so that a group's
  // lanes add the same number of faces.
  std::vector<std::uint32_t> byCount = looseVertices_;
  auto faceCount = [&](std::uint32_t v) { return faceStart_[v + 1] - faceStart_[v]; };
  std::stable_sort(byCount.begin(), byCount.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return faceCount(a) < faceCount(b); });
  for (std::size_t first = 0; first < byCount.size();) {
    const std::uint32_t count = faceCount(byCount[first]);
    std::size_t end = first;
    while (end < byCount.size() && faceCount(byCount[end]) == count) ++end;
    for (std::size_t g = first; g < end; g += kLanes) {
      looseVertexGroups_.push_back({count, std::uint32_t(looseVertexTable_.size())});
      auto member = [&](std::uint32_t l) { return byCount[std::min<std::size_t>(g + l, end - 1)]; };
      for (std::uint32_t l = 0; l < kLanes; ++l) looseVertexTable_.push_back(member(l));
      for (std::uint32_t i = 0; i < count; ++i)
        for (std::uint32_t l = 0; l < kLanes; ++l)
          looseVertexTable_.push_back(faces_[faceStart_[member(l)] + i]);
    }
    first = end;
  }
}

TB_SLIME_PASS void DeformState::Step(float dt, float springForce, float damping,
                                     float uniformScale) {
  const std::size_t blocks = padded_ / kBlock;
  // A zero scale would divide by zero and fill the slime with NaN: hold the positions.
  if (uniformScale != 0.0f) {
    SpringStep<true>(blocks, restX_, posX_, velX_, dt, springForce, damping, uniformScale);
    SpringStep<true>(blocks, restY_, posY_, velY_, dt, springForce, damping, uniformScale);
    SpringStep<true>(blocks, restZ_, posZ_, velZ_, dt, springForce, damping, uniformScale);
  } else {
    SpringStep<false>(blocks, restX_, posX_, velX_, dt, springForce, damping, uniformScale);
    SpringStep<false>(blocks, restY_, posY_, velY_, dt, springForce, damping, uniformScale);
    SpringStep<false>(blocks, restZ_, posZ_, velZ_, dt, springForce, damping, uniformScale);
  }
}

TB_SLIME_PASS void DeformState::AddForce(glm::vec3 localPoint, float force, float dt,
                                         float uniformScale) {
  Push(padded_ / kBlock, posX_, posY_, posZ_, velX_, velY_, velZ_, localPoint, force, dt,
       uniformScale);
}

TB_SLIME_PASS void DeformState::ComputeFaces() {
  for (const FaceRun& run : faceRuns_) {
    ForEachGroup(run.end - run.first, [&](std::uint32_t at) {
      const std::size_t t = std::size_t{run.first} + at;
      FaceLanes<kLanes>(posX_, posY_, posZ_, std::size_t{run.a} + at, std::size_t{run.b} + at,
                        std::size_t{run.c} + at, faceX_ + t, faceY_ + t, faceZ_ + t);
    });
  }
  // Loose triangles, kLanes at a time: corner indices a, b, c then the triangle, per lane.
  for (std::size_t g = 0; g < looseFaceCorners_.size(); g += 4 * kLanes) {
    const std::uint32_t* a = &looseFaceCorners_[g];
    const std::uint32_t* b = a + kLanes;
    const std::uint32_t* c = b + kLanes;
    const std::uint32_t* t = c + kLanes;
    float fx[kLanes], fy[kLanes], fz[kLanes];
    for (std::uint32_t l = 0; l < kLanes; ++l) {
      const float e1x = posX_[b[l]] - posX_[a[l]], e1y = posY_[b[l]] - posY_[a[l]],
                  e1z = posZ_[b[l]] - posZ_[a[l]];
      const float e2x = posX_[c[l]] - posX_[a[l]], e2y = posY_[c[l]] - posY_[a[l]],
                  e2z = posZ_[c[l]] - posZ_[a[l]];
      fx[l] = e1y * e2z - e2y * e1z;
      fy[l] = e1z * e2x - e2z * e1x;
      fz[l] = e1x * e2y - e2x * e1y;
    }
    for (std::uint32_t l = 0; l < kLanes; ++l) {
      faceX_[t[l]] = fx[l];
      faceY_[t[l]] = fy[l];
      faceZ_[t[l]] = fz[l];
    }
  }
}

// The normals of eight vertices in a run: the sums of their faces (faces list[i] + at), then
// n / |n|. kCount fixes the number of faces when known (0: `count` of them).
template <std::uint32_t kCount>
[[gnu::always_inline]] inline void DeformState::NormalLanes(std::uint32_t count,
                                                            const std::uint32_t* list,
                                                            std::uint32_t at,
                                                            glm::vec3* dst) const {
  Wide x = {}, y = {}, z = {};
  const std::uint32_t n = kCount ? kCount : count;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t t = std::size_t{list[i]} + at;
    Wide fx, fy, fz;
    std::memcpy(&fx, faceX_ + t, sizeof fx);
    std::memcpy(&fy, faceY_ + t, sizeof fy);
    std::memcpy(&fz, faceZ_ + t, sizeof fz);
    x += fx;
    y += fy;
    z += fz;
  }
  Wide nx, ny, nz;
  Normalise(x, y, z, nx, ny, nz);
  StoreVec3s(dst + at, __builtin_shufflevector(nx, nx, 0, 1, 2, 3),
             __builtin_shufflevector(ny, ny, 0, 1, 2, 3),
             __builtin_shufflevector(nz, nz, 0, 1, 2, 3));
  StoreVec3s(dst + at + 4, __builtin_shufflevector(nx, nx, 4, 5, 6, 7),
             __builtin_shufflevector(ny, ny, 4, 5, 6, 7),
             __builtin_shufflevector(nz, nz, 4, 5, 6, 7));
}

TB_SLIME_PASS void DeformState::WriteNormals(Mesh& mesh) {
  glm::vec3* out = mesh.normals.data();
  for (const VertexRun& run : vertexRuns_) {
    const std::uint32_t* list = &faces_[run.list];
    glm::vec3* dst = out + run.first;
    const std::uint32_t length = run.end - run.first;
    // Most vertices of a sphere use six faces, the rest five: those get a loop the compiler
    // unrolls, with every load known up front.
    switch (run.count) {
      case 5:
        ForEachGroup(length, [&](std::uint32_t at) { NormalLanes<5>(5, list, at, dst); });
        break;
      case 6:
        ForEachGroup(length, [&](std::uint32_t at) { NormalLanes<6>(6, list, at, dst); });
        break;
      default:
        ForEachGroup(length, [&](std::uint32_t at) { NormalLanes<0>(run.count, list, at, dst); });
    }
  }
  // Loose vertices, kLanes at a time: the group's vertices, then its faces lane-major.
  for (const LooseGroup& group : looseVertexGroups_) {
    const std::uint32_t* vertices = &looseVertexTable_[group.table];
    const std::uint32_t* faces = vertices + kLanes;
    Wide x = {}, y = {}, z = {};
    for (std::uint32_t i = 0; i < group.count; ++i, faces += kLanes) {
      for (std::uint32_t l = 0; l < kLanes; ++l) {
        x[l] += faceX_[faces[l]];
        y[l] += faceY_[faces[l]];
        z[l] += faceZ_[faces[l]];
      }
    }
    Wide nx, ny, nz;
    Normalise(x, y, z, nx, ny, nz);
    for (std::uint32_t l = 0; l < kLanes; ++l) out[vertices[l]] = glm::vec3(nx[l], ny[l], nz[l]);
  }
}

TB_SLIME_PASS void DeformState::WritePositions(Mesh& mesh) const {
  glm::vec3* out = mesh.vertices.data();
  const std::size_t whole = count_ / 4 * 4;
  for (std::size_t i = 0; i < whole; i += 4)
    StoreVec3s(out + i, Load(posX_ + i), Load(posY_ + i), Load(posZ_ + i));
  for (std::size_t i = whole; i < count_; ++i) out[i] = glm::vec3(posX_[i], posY_[i], posZ_[i]);
}

void DeformState::WriteTo(Mesh& mesh) {
  mesh.vertices.resize(count_);
  mesh.normals.resize(count_);
  WritePositions(mesh);
  ComputeFaces();
  WriteNormals(mesh);
}

}  // namespace tb::slime
