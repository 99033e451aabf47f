/*
 * Finds component types by name or C++ type, and their fields and commands by name, with null for
 * no match.
 */
#include "engine/registry.h"

namespace tb {

const FieldInfo* ComponentType::FindField(std::string_view field) const {
  for (const auto& f : fields) {
    if (f.name == field) return &f;
  }
  return nullptr;
}

const CommandInfo* ComponentType::FindCommand(std::string_view command) const {
  for (const auto& c : commands) {
    if (c.name == command) return &c;
  }
  return nullptr;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentRegistry::Find(std::type_index type) const {
  // Matches the exact type only: a base class does not find its derived types, unlike Is.
  auto it = by_type_.find(type);
  return it == by_type_.end() ? nullptr : it->second;
}

}  // namespace tb
