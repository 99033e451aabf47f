// Levels of detail of generated meshes: a mesh drawn small is made of fewer, larger
// triangles, its outline still within half a pixel of the true circle; drawn large it keeps
// every triangle described.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <memory>
#include <numbers>
#include <string>

#include "engine/assets.h"
#include "engine/mesh_shapes.h"

namespace tb {
namespace {

MeshDesc Bubble() {
  MeshDesc d;
  d.name = "bubble";
  d.shape = MeshDesc::Shape::Bubble;
  d.radius = 0.5f;
  d.segments = 20;
  d.rings = 6;
  return d;
}

// Corners of the rim (the flat side's edge, z = 0), the seam's copy left out.
int RimCorners(const Mesh& m) {
  int n = 0;
  for (const auto& v : m.vertices) n += std::fabs(v.z) < 1e-6f;
  return n - 1;
}

struct LibraryAssets {
  LibraryAssets() {
    auto lib = std::make_shared<AssetLibrary>();
    lib->meshes["bubble"] = Bubble();
    MeshDesc star;
    star.shape = MeshDesc::Shape::Cylinder;
    star.radius = 0.35f;
    star.segments = 5;
    lib->meshes["star"] = star;
    MeshDesc box;
    box.shape = MeshDesc::Shape::Box;
    lib->meshes["box"] = box;
    assets.SetLibrary(lib);
  }
  Assets assets;
};

TEST(MeshDetail, SmallerOnScreenMeansFewerTrianglesWithARoundOutline) {
  LibraryAssets a;
  const Mesh* full = a.assets.GetMesh("bubble");
  ASSERT_TRUE(full);
  std::size_t finer = full->indices.size();
  // Radius on screen in pixels, largest first.
  for (float radius : {400.0f, 50.0f, 19.0f, 9.5f, 3.0f, 0.2f}) {
    const Mesh* m = a.assets.MeshAtSize(full, radius / 0.5f);
    ASSERT_TRUE(m);
    const int n = RimCorners(*m);
    const float stray = radius * (1.0f - std::cos(std::numbers::pi_v<float> / n));
    if (m != full) {
      EXPECT_LE(stray, 0.5f) << radius << " px: " << n << " corners";
    }
    EXPECT_LE(m->indices.size(), finer) << radius;
    EXPECT_EQ(m->normals.size(), m->vertices.size());
    finer = m->indices.size();
  }
  // A bubble 100 px across keeps its detail; one 19 px across needs less than a quarter of it.
  EXPECT_EQ(a.assets.MeshAtSize(full, 100.0f), full);
  EXPECT_LT(a.assets.MeshAtSize(full, 19.0f)->indices.size(), full->indices.size() / 4);
  // Never fewer than eight corners around.
  EXPECT_EQ(RimCorners(*a.assets.MeshAtSize(full, 0.01f)), 8);
}

TEST(MeshDetail, OneSizeGivesOneMeshAndOddSizesTheFinest) {
  LibraryAssets a;
  const Mesh* full = a.assets.GetMesh("bubble");
  // Copies drawn at about one size share one mesh, so they batch into one draw.
  const Mesh* small = a.assets.MeshAtSize(full, 30.0f);
  EXPECT_NE(small, full);
  EXPECT_EQ(a.assets.MeshAtSize(full, 31.0f), small);
  for (float odd : {INFINITY, NAN, 1e9f}) EXPECT_EQ(a.assets.MeshAtSize(full, odd), full) << odd;
}

TEST(MeshDetail, MeshesWithoutLevelsAreDrawnAsTheyAre) {
  LibraryAssets a;
  // A five-sided star stays five-sided; a box has nothing to leave out.
  const Mesh* star = a.assets.GetMesh("star");
  EXPECT_EQ(a.assets.MeshAtSize(star, 2.0f), star);
  const Mesh* box = a.assets.GetMesh("box");
  EXPECT_EQ(a.assets.MeshAtSize(box, 2.0f), box);
  // A mesh made at run time, a filter's own copy, and a described mesh replaced at run time.
  const Mesh& added = a.assets.AddMesh("added", MakeBubble(0.5f, 20, 6));
  EXPECT_EQ(a.assets.MeshAtSize(&added, 2.0f), &added);
  const Mesh copy = *a.assets.GetMesh("bubble");
  EXPECT_EQ(a.assets.MeshAtSize(&copy, 2.0f), &copy);
  const Mesh* replaced = &a.assets.AddMesh("bubble", MakeBox({1, 1, 1}));
  EXPECT_EQ(a.assets.MeshAtSize(replaced, 2.0f), replaced);
}

TEST(MeshDetail, RoundedBoxWithWholeFlatFacesKeepsItsShape) {
  const glm::vec3 size{1.0f, 1.0f, 0.3f};
  const Mesh full = MakeRoundedBox(size, 0.08f, 3);
  const Mesh whole = MakeRoundedBox(size, 0.08f, 3, true);
  EXPECT_LT(whole.indices.size(), full.indices.size() / 3);
  // Every corner of the coarse box is one of the full box's, with the same normal, and the
  // coarse one reaches as far: the same shape.
  glm::vec3 reach_full{0.0f}, reach_whole{0.0f};
  for (const auto& v : full.vertices) reach_full = glm::max(reach_full, glm::abs(v));
  for (std::size_t i = 0; i < whole.vertices.size(); ++i) {
    bool found = false;
    for (std::size_t j = 0; j < full.vertices.size() && !found; ++j) {
      found = glm::length(whole.vertices[i] - full.vertices[j]) < 1e-6f &&
              glm::length(whole.normals[i] - full.normals[j]) < 1e-5f;
    }
    EXPECT_TRUE(found) << i;
    reach_whole = glm::max(reach_whole, glm::abs(whole.vertices[i]));
  }
  EXPECT_LT(glm::length(reach_whole - reach_full), 1e-6f);
  // The level: a tile on a phone's screen, but not a box wider than a screen.
  MeshDesc d;
  d.shape = MeshDesc::Shape::RoundedBox;
  d.size = size;
  d.radius = 0.08f;
  d.segments = 3;
  EXPECT_EQ(MeshDetailFor(d, 200.0f), 1);
  EXPECT_EQ(MeshDetailFor(d, 2000.0f), 0);
  EXPECT_EQ(MakeMesh(MeshDetail(d, 1)).indices.size(), whole.indices.size());
}

TEST(MeshDetail, IcosphereLevelsDropSubdivisions) {
  MeshDesc d;
  d.shape = MeshDesc::Shape::Icosphere;
  d.subdivisions = 3;
  EXPECT_EQ(MeshDetail(d, 1).subdivisions, 2);
  EXPECT_EQ(MeshDetail(d, kMeshDetailLevels - 1).subdivisions, 1);
  EXPECT_EQ(MeshDetailFor(d, 1000.0f), 0);
  EXPECT_GT(MeshDetailFor(d, 10.0f), 0);
}

}  // namespace
}  // namespace tb
