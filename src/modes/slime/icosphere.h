// Smooth sphere meshes for the slimes and their benchmarks.
#pragma once

#include "engine/mesh.h"

namespace tb::slime {

// A sphere made by splitting each face of an icosahedron into four, `subdivisions` times, and
// pushing every new vertex out to `radius`. Vertices are shared between faces (10 * 4^k + 2 of
// them: 2,562 for k = 4, 163,842 for k = 7) and numbered in the order the faces first use
// them, so neighbours sit close in memory. Normals point outward; uvs are the longitude and
// latitude mapped to [0, 1]. Faces are counter-clockwise seen from outside.
// `subdivisions` is clamped to [0, 9].
Mesh MakeIcosphere(int subdivisions, float radius);

}  // namespace tb::slime
