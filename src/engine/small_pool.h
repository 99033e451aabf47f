// Engine-internal: the memory of scene objects and components.
//
// A scene of thousands of objects makes (and at the next load frees) one object and a few
// components each; the general-purpose heap spends far longer on such a burst of small
// blocks, many just freed by the scene before, than on anything else the build does. Blocks
// here come in sizes of 16-byte steps, each size with its own free list, carved from 64 KiB
// chunks that are kept for the life of the process: taking a block is popping a list or
// moving a pointer, giving it back is a push.
//
// Free lists are per thread (objects are made and freed on the main thread; a block freed on
// another thread simply joins that thread's lists). Blocks larger than the largest size go
// to the heap. Under AddressSanitizer a free block is poisoned, so a stale pointer into one
// is still reported.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace tb::small_pool {

inline constexpr std::size_t kLargest = 1024;  // bigger blocks go to the heap

void* Allocate(std::size_t size);
void Free(void* block, std::size_t size) noexcept;

// For the small lists every object and component carries (its components, its children).
template <class T>
struct Allocator {
  static_assert(alignof(T) <= 16, "the pool's blocks are 16-byte aligned");
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}  // NOLINT: converting, as allocators are
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(Allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { Free(p, n * sizeof(T)); }
  friend bool operator==(const Allocator&, const Allocator&) { return true; }
};

template <class T>
using Vector = std::vector<T, Allocator<T>>;

}  // namespace tb::small_pool
