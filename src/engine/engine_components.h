// The engine's own component types and frame systems, in one place.
#pragma once

namespace tb {

class ComponentRegistry;
class World;

// Registers every engine component type: user interface, audio, camera, colliders, tweens,
// mesh/sprite renderers, particle systems, animators.
void RegisterEngineComponents(ComponentRegistry& r);

// Installs every engine frame system and raycaster a game world needs, in order: the UI
// raycaster, the trigger pass and collider raycasters, tweens, animation and particles.
// Idempotent; call before the first frame (never from inside one).
void InstallEngine(World& world);

}  // namespace tb
