/*
 * Answers reads from an in-memory map filled from the store at construction, and sends each change
 * to the store first, then to the map, then to the observer if one is set.
 */
#include "engine/prefs.h"

namespace tb {

Prefs::Prefs(PrefsStore& store) : store_(store), values_(store.LoadAll()) {}

std::int32_t Prefs::GetInt(std::string_view key, std::int32_t fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  // A value of the other type counts as missing: after SetString("n", "5"), GetInt("n", 7) returns
  // 7, though HasKey("n") is true.
  if (const auto* v = std::get_if<std::int32_t>(&it->second)) return *v;
  return fallback;
}

std::string Prefs::GetString(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(fallback);
  if (const auto* v = std::get_if<std::string>(&it->second)) return *v;
  return std::string(fallback);
}

bool Prefs::HasKey(std::string_view key) const {
  return values_.find(key) != values_.end();
}

void Prefs::SetInt(std::string_view key, std::int32_t value) {
  Write(key, value);
}

void Prefs::SetString(std::string_view key, std::string_view value) {
  Write(key, std::string(value));
}

void Prefs::Write(std::string_view key, PrefValue value) {
  // Store first: if the disk write throws, memory must not claim a value the store lacks.
  const PrefWrite write = store_.Put(key, value);
  auto [it, inserted] = values_.insert_or_assign(std::string(key), std::move(value));
  (void)inserted;
  // `value` has been moved from by now, so the observer gets a pointer to the map's own entry.
  if (observer_) observer_("set", key, &it->second, write);
}

void Prefs::DeleteKey(std::string_view key) {
  // If this throws, the key stays in memory too. An absent key still reaches the store and the
  // observer.
  const PrefWrite write = store_.Remove(key);
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  if (observer_) observer_("delete", key, nullptr, write);
}

}  // namespace tb
