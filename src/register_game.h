// Registers every component type the content may name: the engine's own and the game's.
#pragma once

namespace tb {
class ComponentRegistry;
}

namespace toybox {
void RegisterGame(tb::ComponentRegistry& registry);
}
