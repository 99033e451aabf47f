// Engine-internal: values of any type kept side by side in large blocks, for as long as the
// store lives (the field values of a checked content file, decoded once and read by every
// copy built from it). Side by side matters: a build reads them in the order they were
// added, so they come to it a cache line after another instead of one heap block each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tb {

class ValueStore {
 public:
  ValueStore() = default;
  ValueStore(const ValueStore&) = delete;
  ValueStore& operator=(const ValueStore&) = delete;
  ~ValueStore() {
    for (auto it = destroyers_.rbegin(); it != destroyers_.rend(); ++it) it->destroy(it->value);
  }

  // Moves `value` into the store; the answer stays valid while the store lives.
  template <class V>
  const V* Add(V&& value) {
    using T = std::remove_cvref_t<V>;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned value");
    T* at = new (Room(sizeof(T), alignof(T))) T(std::forward<V>(value));
    if constexpr (!std::is_trivially_destructible_v<T>) {
      destroyers_.push_back({at, [](void* p) { static_cast<T*>(p)->~T(); }});
    }
    return at;
  }

 private:
  static constexpr std::size_t kBlock = 16 * 1024;

  void* Room(std::size_t size, std::size_t align) {
    std::size_t at = (used_ + align - 1) / align * align;
    if (blocks_.empty() || at + size > capacity_) {
      capacity_ = std::max(kBlock, size);
      // operator new's alignment covers every type a field holds.
      blocks_.emplace_back(new std::byte[capacity_]);
      at = 0;
    }
    used_ = at + size;
    return blocks_.back().get() + at;
  }

  struct Destroyer {
    void* value;
    void (*destroy)(void*);
  };
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::size_t used_ = 0;      // of the last block
  std::size_t capacity_ = 0;  // of the last block
  std::vector<Destroyer> destroyers_;
};

}  // namespace tb
