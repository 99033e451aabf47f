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

Mesh MakeBox(glm::vec3 size);
Mesh MakeUvSphere(float radius, int segments, int rings);
// Subdivided icosahedron: 10 * 4^n + 2 vertices, shared (no seams).
Mesh MakeIcosphere(float radius, int subdivisions);
Mesh MakeCylinder(float radius, float height, int segments);
Mesh MakeRoundedBox(glm::vec3 size, float radius, int segments);
// A grid of `segments` x `segments` quads in the x-y plane, facing -z.
Mesh MakePlane(glm::vec2 size, int segments);
// The half of a sphere with z <= 0 (dome towards -z).
Mesh MakeBubble(float radius, int segments, int rings);
Mesh MakeDisc(float radius, int segments);

}  // namespace tb
