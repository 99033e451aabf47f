// A mesh filter's own instance of a shared mesh, vertex writes and normal recomputation.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/mesh_shapes.h"
#include "engine/object.h"
#include "engine/render.h"
#include "support/test_world.h"

namespace tb {
namespace {

TEST(MeshFilter, OwnMeshIsAPrivateCopyTheAssetAndOtherFiltersNeverSee) {
  testing::TestWorld t;
  Assets::Of(t.world).AddMesh("ball", MakeIcosphere(1.0f, 2));
  auto* a = t.world.CreateObject("A").AddComponent<MeshFilter>();
  auto* b = t.world.CreateObject("B").AddComponent<MeshFilter>();
  a->SetSharedMesh(AssetRef<Mesh>::Named(t.world, "ball"));
  b->SetSharedMesh(AssetRef<Mesh>::Named(t.world, "ball"));
  const Mesh* asset = a->shared_mesh();
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(a->drawn_mesh(), asset);

  Mesh& own = a->OwnMesh();
  EXPECT_EQ(&a->OwnMesh(), &own) << "made once";
  EXPECT_EQ(a->drawn_mesh(), &own);
  EXPECT_EQ(own.vertices, asset->vertices);
  own.vertices[0] = {5.0f, 5.0f, 5.0f};
  EXPECT_NE(asset->vertices[0], own.vertices[0]);
  EXPECT_EQ(b->drawn_mesh(), asset);
  EXPECT_EQ(b->drawn_mesh()->vertices[0], asset->vertices[0]);
}

TEST(Mesh, RecalculateNormalsSumsAreaWeightedFacesPerVertex) {
  // Two triangles folded at a right angle along the x axis: the shared vertices get the mean
  // direction, the others their own face's; an unused vertex gets zero.
  Mesh m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {7, 7, 7}};
  m.indices = {0, 1, 2, 0, 3, 1};
  m.RecalculateNormals();
  ASSERT_EQ(m.normals.size(), m.vertices.size());
  EXPECT_EQ(m.normals[2], glm::vec3(0, 0, 1));
  EXPECT_EQ(m.normals[3], glm::vec3(0, -1, 0));
  const float h = 1.0f / std::sqrt(2.0f);
  EXPECT_NEAR(glm::distance(m.normals[0], glm::vec3(0, -h, h)), 0.0f, 1e-6f);
  EXPECT_NEAR(glm::distance(m.normals[1], glm::vec3(0, -h, h)), 0.0f, 1e-6f);
  EXPECT_EQ(m.normals[4], glm::vec3(0.0f));

  // Moving vertices of an own copy and recomputing turns its normals only.
  Mesh sphere = MakeIcosphere(1.0f, 1);
  Mesh dented = sphere;
  dented.vertices[0] *= 0.5f;
  dented.RecalculateNormals();
  EXPECT_EQ(sphere.normals, MakeIcosphere(1.0f, 1).normals);
  EXPECT_NE(dented.normals, sphere.normals);
}

}  // namespace
}  // namespace tb
