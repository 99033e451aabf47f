// Smooth sphere meshes for the slimes and their benchmarks.
#pragma once

#include "engine/mesh.h"

namespace tb::slime {

// A geodesic sphere: each face of an icosahedron cut into a triangular grid of side
// 2^subdivisions, every grid point pushed out to `radius`. Vertices are shared between faces:
// 10 * 4^k + 2 of them (2,562 for k = 4, 163,842 for k = 7), 20 * 4^k triangles,
// counter-clockwise seen from outside. Normals point outward; uvs are longitude and latitude
// mapped to [0, 1].
//
// Numbering: the icosahedron unfolds into five strips of two rhombi; the grid points are
// numbered row by row across the strips and the triangles row by row, so along a row the
// next vertex's neighbours and the next triangle's corners are the same ones shifted by one.
// The deformer's normal pass turns such runs into plain vector loads. The two poles come last.
// `subdivisions` is clamped to [0, 9].
Mesh MakeIcosphere(int subdivisions, float radius);

}  // namespace tb::slime
