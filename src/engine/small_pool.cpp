#include "engine/small_pool.h"

#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TB_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TB_POOL_ASAN 1
#endif
#endif

#ifdef TB_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define TB_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TB_POISON(p, n) ((void)(p), (void)(n))
#define TB_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tb::small_pool {

namespace {

constexpr std::size_t kGrain = 16;  // what operator new promises, and the size step
constexpr std::size_t kSizes = kLargest / kGrain;
constexpr std::size_t kChunk = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so that the thread_local needs no guard on each use; zero at start.
struct Lists {
  FreeBlock* free[kSizes];
  char* next;  // the unused rest of this thread's current chunk
  char* end;
};
thread_local Lists lists;

// Every chunk taken, kept reachable (leak checkers see the blocks as owned) and never given
// back: the pool is as large as the largest scene has needed. Never destroyed either, so
// that objects freed while the program exits still find it.
struct Chunks {
  std::mutex mutex;
  std::vector<void*> all;
};
Chunks& TheChunks() {
  static Chunks* chunks = new Chunks;
  return *chunks;
}

char* NewChunk() {
  void* chunk = ::operator new(kChunk);
  Chunks& chunks = TheChunks();
  {
    std::lock_guard lock(chunks.mutex);
    chunks.all.push_back(chunk);
  }
  TB_POISON(chunk, kChunk);
  return static_cast<char*>(chunk);
}

// Sizes 1 to 16 are class 0, 17 to 32 class 1, ...
std::size_t SizeClass(std::size_t size) {
  return size == 0 ? 0 : (size - 1) / kGrain;
}

// Out of line, so that the common case stays a few instructions with nothing to save.
[[gnu::noinline]] void StartChunk() {
  // The rest of the old chunk is too small for the size asked; it stays unused.
  lists.next = NewChunk();
  lists.end = lists.next + kChunk;
}

}  // namespace

void* Allocate(std::size_t size) {
  if (size > kLargest) return ::operator new(size);
  const std::size_t k = SizeClass(size);
  const std::size_t bytes = (k + 1) * kGrain;
  if (FreeBlock* b = lists.free[k]) {
    TB_UNPOISON(b, bytes);
    lists.free[k] = b->next;
    return b;
  }
  if (static_cast<std::size_t>(lists.end - lists.next) < bytes) StartChunk();
  void* b = lists.next;
  lists.next += bytes;
  TB_UNPOISON(b, bytes);
  return b;
}

void Free(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (size > kLargest) {
    ::operator delete(block);  // unsized: some compilers declare no global sized form
    return;
  }
  const std::size_t k = SizeClass(size);
  auto* b = static_cast<FreeBlock*>(block);
  b->next = lists.free[k];
  lists.free[k] = b;
  TB_POISON(b, (k + 1) * kGrain);
}

}  // namespace tb::small_pool
