// Engine-internal: the components of one kind that are enabled on active objects, in the
// order they came in, kept per world for the frame systems that walk them.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/world.h"

namespace tb {

template <class T>
struct LiveList {
  std::vector<ComponentId> ids;

  static LiveList& Of(World& world) { return world.Statics<LiveList<T>>(); }
  void Add(ComponentId id) { ids.push_back(id); }
  void Remove(ComponentId id) { std::erase(ids, id); }
  // The live ones now (a copy: callbacks may change the list).
  std::vector<T*> Resolve(World& world) const {
    std::vector<T*> out;
    out.reserve(ids.size());
    for (ComponentId id : ids) {
      // Only a T adds its own id, and a destroyed one leaves first: the cast is sound.
      if (auto* c = static_cast<T*>(world.GetComponent(id)); c && c->IsActiveAndEnabled())
        out.push_back(c);
    }
    return out;
  }
};

}  // namespace tb
