// Generated meshes for the asset library (see MeshDesc in asset_types.h).
//
// Every mesh comes with normals and uvs, centred on the origin. Triangles wind so that
// cross(b - a, c - a) points out of the surface: the normal Mesh::RecalculateNormals
// computes, so a mesh whose vertices move keeps its outward normals.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/asset_types.h"
#include "engine/mesh.h"

namespace tb {

Mesh MakeMesh(const MeshDesc& desc);

// Levels of detail of a generated round mesh (sphere, icosphere, bubble, cylinder, disc), so
// that one drawn a few pixels wide is not made of triangles smaller than a pixel: level 0 is
// the mesh as described; each further level has about 1/sqrt(2) of its segments around (rings
// in proportion; an icosphere one subdivision fewer), never fewer than eight segments (or the
// described count when that is smaller: a five-sided star stays five-sided). A rounded box has
// two: as described, and with its flat faces whole (MakeRoundedBox), drawn up to about a
// screen across. Other shapes have one level. A few fixed levels, rather than a count worked out
// per size, keep the copies of a mesh drawn at about one size the same mesh, batched into one draw.
inline constexpr int kMeshDetailLevels = 4;
// `desc` at `level` (clamped to the levels there are).
MeshDesc MeshDetail(const MeshDesc& desc, int level);
// The coarsest level whose outline keeps within half a pixel of the true circle when a unit
// of the mesh's local space covers `pixels_per_unit` pixels on screen (0 for shapes with one
// level, and for sizes too large or not a number).
int MeshDetailFor(const MeshDesc& desc, float pixels_per_unit);

Mesh MakeBox(glm::vec3 size);
Mesh MakeUvSphere(float radius, int segments, int rings);
// A geodesic sphere: each face of an icosahedron cut into a triangular grid of side 2^n,
// every grid point pushed out to `radius`. 10 * 4^n + 2 vertices, shared (no seams), and
// 20 * 4^n triangles; n is clamped to [0, 7] (4 gives 2,562 vertices, 7 gives 163,842).
// Numbering, for code that walks the mesh every frame: the icosahedron unfolds into five
// strips of two rhombi; grid points are numbered row by row across the strips and triangles
// row by row, so along a row the next vertex's neighbours and the next triangle's corners are
// the same ones shifted by one. The two poles come last. (mesh_icosphere.cpp)
Mesh MakeIcosphere(float radius, int subdivisions);
Mesh MakeCylinder(float radius, float height, int segments);
// A box with corners rounded to `radius`: each face a grid of 2 * `segments` + 1 cells a side,
// every vertex pulled onto the rounding. With `flat_faces_whole` the grid lines across the flat
// middle of a face are left out (the same shape and outline, far fewer triangles; only the
// lighting inside the flat middle is sampled at its corners alone).
Mesh MakeRoundedBox(glm::vec3 size, float radius, int segments, bool flat_faces_whole = false);
// A grid of `segments` x `segments` quads in the x-y plane, facing -z.
Mesh MakePlane(glm::vec2 size, int segments);
// The half of a sphere with z <= 0 (dome towards -z).
Mesh MakeBubble(float radius, int segments, int rings);
Mesh MakeDisc(float radius, int segments);

}  // namespace tb
