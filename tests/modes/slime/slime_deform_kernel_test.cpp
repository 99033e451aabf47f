/*
 * Runs DeformState through pushes, spring steps and mesh writes and checks the numbers that come
 * out. The first test feeds the same input to the plain BaselineDeformer and demands equal
 * positions and velocities; normals are compared with the engine's own pass over the positions
 * just written. The other tests use DeformState alone, on irregular meshes and at the edges of
 * time step and scale. AddForce changes only velocities, Step turns velocities into movement, and
 * WriteTo puts the result in a mesh, so the calls come in that order.
 */
#include "modes/slime/slime_deform_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/mesh_shapes.h"
#include "modes/slime/slime_baseline.h"

namespace tb::slime {
namespace {

using testing::BaselineDeformer;

// Both constants feed the expected numbers below. With damping 5 a step of 1/60 keeps 1 - 5/60,
// about 0.917, of the velocity, while a step of 0.25 multiplies it by -0.25.
constexpr float kSpring = 20.0f;
constexpr float kDamping = 5.0f;

// Normals from the same positions by the engine's scatter rule: the kernel's gather must
// give the same bits.
std::vector<glm::vec3> EngineNormals(const Mesh& mesh) {
  std::vector<glm::vec3> normals(mesh.vertices.size());
  RecalculateNormals(mesh.vertices, mesh.indices, normals);
  return normals;
}

// ASSERT macros need a void function and leave only this helper, so the calling test goes on after
// a mismatch. The size is checked first because the loop indexes both arrays.
void ExpectNormalsMatchEngine(const Mesh& written, const std::string& what) {
  const std::vector<glm::vec3> expected = EngineNormals(written);
  ASSERT_EQ(written.normals.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(written.normals[i], expected[i]) << what << " vertex " << i;
}

TEST(SlimeDeformKernel, MatchesPlainFrameBitForBitOverManyFramesWithPushes) {
  // 642 vertices: not a whole number of blocks, so the padded tail is exercised too.
  const Mesh rest = MakeIcosphere(1.0f, 3);
  DeformState state(rest);
  BaselineDeformer plain(rest);
  Mesh written = rest, plainMesh = rest;
  // The fixed seed makes each run push at the same points, so a failing frame number can be
  // reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float dts[] = {1.0f / 60, 1.0f / 30, 0.05f, 0.25f, 0.0f};
  const float scales[] = {1.0f, 1.5f, 0.5f};
  for (int frame = 0; frame < 300; ++frame) {
    // Every seventh frame, starting at 3, takes a long 0.25 s step that reverses velocity; the
    // others alternate by parity. Frame 3 gets 0.25, frame 4 gets 1/60 and frame 5 gets 1/30.
    const float dt = dts[frame % 7 == 3 ? 3 : frame % 2];
    // The scale changes every 50 frames without resetting the state, so a dent made at one scale
    // carries over into the next.
    const float s = scales[(frame / 50) % 3];
    // Pushes fill the first 40 frames of each hundred and the spring runs free for the other 60.
    // Pushes starting at frames 0, 100 and 200 meet scales 1, 0.5 and 1.5, so each scale is
    // pushed. On frame 0 the point is vertex 0 still at rest, which gives an offset of length
    // zero.
    if (frame % 100 < 40) {
      // Held pointer: a point near the surface, sometimes exactly on a vertex.
      const glm::vec3 point = frame % 10 == 0
                                  ? rest.vertices[frame % rest.vertices.size()]
                                  : glm::vec3(unit(random), unit(random), unit(random)) * 1.1f;
      const float force = 10.0f + 5.0f * unit(random);
      state.AddForce(point, force, dt, s);
      plain.AddDeformingForce(point, force, dt, s);
    }
    state.Step(dt, kSpring, kDamping, s);
    state.WriteTo(written);
    plain.Update(plainMesh, dt, kSpring, kDamping, s);
    // Equality is exact on purpose: a reordered or fused float operation in the kernel could show
    // up here, where a tolerance would hide it.
    for (std::size_t i = 0; i < rest.vertices.size(); ++i) {
      ASSERT_EQ(state.Position(i), plain.displacedVertices[i]) << "frame " << frame << " v " << i;
      ASSERT_EQ(state.Velocity(i), plain.vertexVelocities[i]) << "frame " << frame << " v " << i;
    }
    ASSERT_EQ(written.vertices, plainMesh.vertices) << "frame " << frame;
    // Checked on frames 49, 99 and so on up to 299. The reference is computed from the written
    // positions, so this compares the two ways of summing normals on identical input.
    if (frame % 50 == 49) ExpectNormalsMatchEngine(written, "frame " + std::to_string(frame));
  }
}

TEST(SlimeDeformKernel, NormalsMatchEngineOnOpenAndIrregularMeshes) {
  // Each case exercises a different shape of vertex fan.
  Mesh grid;  // open boundary: fans that are chains, not rings
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) grid.vertices.emplace_back(x, y, 0.3f * ((x * y) % 3));
  // Each grid cell becomes two triangles in rows of five vertices. For x = 2, y = 1, a is 7,
  // giving 7, 8, 13 and 7, 13, 12.
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) {
      const std::uint32_t a = y * 5 + x;
      grid.indices.insert(grid.indices.end(), {a, a + 1, a + 6, a, a + 6, a + 5});
    }
  Mesh bowtie;  // two fans meeting at vertex 0, one unused vertex, one degenerate triangle
  bowtie.vertices = {{0, 0, 0},      {1, 0, 0}, {1, 1, 0.5f}, {-1, 0, 0},
                     {-1, -1, 0.2f}, {9, 9, 9}, {0, 2, 0}};
  // Triangle 2, 2, 6 repeats a corner and has no area, and index 5 appears nowhere. Vertex 0 is
  // shared by two triangles that have no edge in common.
  bowtie.indices = {0, 1, 2, 0, 3, 4, 2, 2, 6, 1, 6, 2};
  Mesh mixed;  // a sphere with some triangles wound the other way
  mixed = MakeIcosphere(1.0f, 2);
  // The step of 21 indices lands on the first corner of every seventh triangle. Swapping the other
  // two corners reverses its winding, so its normal pulls against those of its neighbours.
  for (std::size_t t = 0; t < mixed.indices.size(); t += 3 * 7)
    std::swap(mixed.indices[t + 1], mixed.indices[t + 2]);
  const struct {
    const char* name;
    const Mesh* mesh;
  } cases[] = {{"grid", &grid}, {"bowtie", &bowtie}, {"mixed winding", &mixed}};
  for (const auto& c : cases) {
    DeformState state(*c.mesh);
    // The push sits off vertex 1, so the step bends the mesh and the normals are not just those of
    // the rest shape.
    state.AddForce(c.mesh->vertices[1] + glm::vec3(0.1f, 0.2f, 0.3f), 10.0f, 0.05f, 1.0f);
    state.Step(0.05f, kSpring, kDamping, 1.0f);
    Mesh written = *c.mesh;
    state.WriteTo(written);
    ExpectNormalsMatchEngine(written, c.name);
  }
  // No force and no step here: the mesh is written straight from the rest state.
  DeformState lone(bowtie);
  Mesh written = bowtie;
  lone.WriteTo(written);
  EXPECT_EQ(written.normals[5], glm::vec3(0.0f)) << "a vertex no triangle uses has no normal";
}

// At zero distance there is no direction to push in, and dividing by the length would give NaN.
// Vertex 6 must move, which shows that the force was applied at all.
TEST(SlimeDeformKernel, VertexOnThePushPointGetsNoPush) {
  const Mesh rest = MakeIcosphere(1.0f, 2);
  for (const float s : {1.0f, 2.0f}) {
    DeformState state(rest);
    state.AddForce(rest.vertices[5], 10.0f, 0.02f, s);
    EXPECT_EQ(state.Velocity(5), glm::vec3(0.0f));
    EXPECT_NE(state.Velocity(6), glm::vec3(0.0f));
  }
}

// A slime dented by a few frames of pushes.
DeformState Dented(const Mesh& rest) {
  DeformState state(rest);
  for (int frame = 0; frame < 5; ++frame) {
    // The point lies 0.1 above the top of the unit sphere and vertices are pushed away from it, so
    // the top goes inward.
    state.AddForce(glm::vec3(0.0f, 1.1f, 0.0f), 10.0f, 1.0f / 60, 1.0f);
    state.Step(1.0f / 60, kSpring, kDamping, 1.0f);
  }
  return state;
}

// With a zero step the push and spring terms are zero, the damping factor is 1 and the movement is
// zero, so even exact equality holds.
TEST(SlimeDeformKernel, TimeStepZeroFreezesTheDent) {
  const Mesh rest = MakeIcosphere(1.0f, 2);
  DeformState state = Dented(rest);
  std::vector<glm::vec3> positions, velocities;
  for (std::size_t i = 0; i < state.VertexCount(); ++i) {
    positions.push_back(state.Position(i));
    velocities.push_back(state.Velocity(i));
  }
  for (int frame = 0; frame < 10; ++frame) {
    state.AddForce(glm::vec3(0.0f, 1.1f, 0.0f), 10.0f, 0.0f, 1.0f);
    state.Step(0.0f, kSpring, kDamping, 1.0f);
  }
  for (std::size_t i = 0; i < state.VertexCount(); ++i) {
    EXPECT_EQ(state.Position(i), positions[i]);
    EXPECT_EQ(state.Velocity(i), velocities[i]);
  }
  // Without this check the test would also pass on a slime that had never been dented.
  EXPECT_NE(state.Position(0), state.Rest(0)) << "the dent is still there";
}

TEST(SlimeDeformKernel, QuarterSecondFrameWithDampingFiveReversesVelocity) {
  const Mesh rest = MakeIcosphere(1.0f, 2);
  DeformState state(rest);
  state.AddForce(glm::vec3(0.0f, 1.1f, 0.0f), 10.0f, 0.1f, 1.0f);
  // Still at rest, so the spring adds nothing: the velocity is scaled by 1 - 5 * 0.25.
  std::vector<glm::vec3> before;
  for (std::size_t i = 0; i < state.VertexCount(); ++i) before.push_back(state.Velocity(i));
  state.Step(0.25f, kSpring, kDamping, 1.0f);
  for (std::size_t i = 0; i < state.VertexCount(); ++i) {
    // 1 - 5 * 0.25 is exactly -0.25 in float, so no tolerance is needed. The strict dot product
    // below also demands that each vertex had some velocity to reverse.
    EXPECT_EQ(state.Velocity(i), before[i] * -0.25f);
    EXPECT_LT(glm::dot(state.Velocity(i), before[i]), 0.0f);
  }
}

// Movement is divided by the scale, so zero needs its own path. In the plain frame's formulas a
// zero scale also removes the push and the spring pull, leaving only damping.
TEST(SlimeDeformKernel, ZeroScaleLeavesPositionsUnchangedAndFinite) {
  const Mesh rest = MakeIcosphere(1.0f, 2);
  DeformState state = Dented(rest);
  std::vector<glm::vec3> positions;
  for (std::size_t i = 0; i < state.VertexCount(); ++i) positions.push_back(state.Position(i));
  state.AddForce(glm::vec3(0.0f, 1.1f, 0.0f), 10.0f, 1.0f / 60, 0.0f);
  state.Step(1.0f / 60, kSpring, kDamping, 0.0f);
  Mesh written = rest;
  state.WriteTo(written);
  for (std::size_t i = 0; i < state.VertexCount(); ++i) {
    EXPECT_EQ(state.Position(i), positions[i]);
    EXPECT_TRUE(std::isfinite(state.Velocity(i).x) && std::isfinite(state.Velocity(i).y) &&
                std::isfinite(state.Velocity(i).z));
    EXPECT_EQ(written.vertices[i], positions[i]);
  }
}

TEST(SlimeDeformKernel, ReturnsToRestAfterThePushStops) {
  const Mesh rest = MakeIcosphere(1.0f, 3);
  DeformState state = Dented(rest);
  float dent = 0.0f;
  for (std::size_t i = 0; i < state.VertexCount(); ++i)
    dent = std::max(dent, glm::length(state.Position(i) - state.Rest(i)));
  // Makes sure there is a real dent to recover from, since an untouched sphere would pass the
  // final check.
  ASSERT_GT(dent, 0.01f);
  // Five seconds of steps. Each one shrinks the swing by about the square root of 0.917, so after
  // 300 only some millionths remain, well under the 1e-4 limit.
  for (int frame = 0; frame < 5 * 60; ++frame) state.Step(1.0f / 60, kSpring, kDamping, 1.0f);
  for (std::size_t i = 0; i < state.VertexCount(); ++i)
    EXPECT_LT(glm::length(state.Position(i) - state.Rest(i)), 1e-4f) << i;
}

}  // namespace
}  // namespace tb::slime
