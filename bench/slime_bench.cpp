// One slime frame (spring step, mesh write, normals) and one push, on generated spheres:
// the deform kernel against the plain array-of-vec3 version of the same frame.
#include <benchmark/benchmark.h>

#include "engine/mesh_shapes.h"
#include "modes/slime/slime_baseline.h"
#include "modes/slime/slime_deform_kernel.h"

namespace {

constexpr float kDt = 1.0f / 60;
constexpr float kSpring = 20.0f;
// Undamped, so the dent keeps swinging for the whole run: a slime left to settle would end
// in subnormal floats and the benchmark would time the FPU's slow path instead.
constexpr float kDamping = 0.0f;
constexpr float kForce = 10.0f;
const glm::vec3 kPushPoint(0.0f, 1.1f, 0.0f);

int SubdivisionsFor(std::int64_t vertices) {
  return vertices <= 2562 ? 4 : 7;
}

void BM_SlimeFrameBaseline(benchmark::State& state) {
  tb::Mesh mesh = tb::MakeIcosphere(1.0f, SubdivisionsFor(state.range(0)));
  tb::slime::testing::BaselineDeformer deformer(mesh);
  for (int i = 0; i < 5; ++i) deformer.AddDeformingForce(kPushPoint, kForce, kDt, 1.0f);
  for (auto _ : state) {
    deformer.Update(mesh, kDt, kSpring, kDamping, 1.0f);
    benchmark::DoNotOptimize(mesh.normals.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mesh.vertices.size()));
}

void BM_SlimeFrameKernel(benchmark::State& state) {
  tb::Mesh mesh = tb::MakeIcosphere(1.0f, SubdivisionsFor(state.range(0)));
  tb::slime::DeformState deformer(mesh);
  for (int i = 0; i < 5; ++i) deformer.AddForce(kPushPoint, kForce, kDt, 1.0f);
  for (auto _ : state) {
    deformer.Step(kDt, kSpring, kDamping, 1.0f);
    deformer.WriteTo(mesh);
    benchmark::DoNotOptimize(mesh.normals.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mesh.vertices.size()));
}

void BM_SlimePushBaseline(benchmark::State& state) {
  const tb::Mesh mesh = tb::MakeIcosphere(1.0f, SubdivisionsFor(state.range(0)));
  tb::slime::testing::BaselineDeformer deformer(mesh);
  for (auto _ : state) {
    deformer.AddDeformingForce(kPushPoint, kForce, kDt, 1.0f);
    benchmark::DoNotOptimize(deformer.vertexVelocities.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mesh.vertices.size()));
}

void BM_SlimePushKernel(benchmark::State& state) {
  const tb::Mesh mesh = tb::MakeIcosphere(1.0f, SubdivisionsFor(state.range(0)));
  tb::slime::DeformState deformer(mesh);
  for (auto _ : state) {
    deformer.AddForce(kPushPoint, kForce, kDt, 1.0f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mesh.vertices.size()));
}

BENCHMARK(BM_SlimeFrameBaseline)->Arg(2562)->Arg(163842)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlimeFrameKernel)->Arg(2562)->Arg(163842)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlimePushBaseline)->Arg(163842)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlimePushKernel)->Arg(163842)->Unit(benchmark::kMicrosecond);

}  // namespace
