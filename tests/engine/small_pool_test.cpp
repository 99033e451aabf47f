#include "engine/small_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

namespace pool = tb::small_pool;

bool Aligned(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

// Blocks live at once never overlap, are aligned for any field, and a freed one is handed out
// again for the next block of its size; sizes past the largest come from the heap.
TEST(SmallPool, HandsOutSeparateAlignedBlocksAndReusesFreedOnes) {
  const std::size_t sizes[] = {1, 16, 17, 100, 376, pool::kLargest, pool::kLargest + 1, 5000};
  for (std::size_t size : sizes) {
    std::vector<unsigned char*> live;
    for (int i = 0; i < 200; ++i) {
      auto* b = static_cast<unsigned char*>(pool::Allocate(size));
      ASSERT_TRUE(Aligned(b)) << size;
      std::memset(b, i, size);
      live.push_back(b);
    }
    for (int i = 0; i < 200; ++i) {
      for (std::size_t k = 0; k < size; ++k) {
        ASSERT_EQ(live[static_cast<std::size_t>(i)][k], static_cast<unsigned char>(i)) << size;
      }
    }
    if (size <= pool::kLargest) {
      void* freed = live.back();
      pool::Free(freed, size);
      live.pop_back();
      EXPECT_EQ(pool::Allocate(size), freed) << size;
      live.push_back(static_cast<unsigned char*>(freed));
    }
    for (unsigned char* b : live) pool::Free(b, size);
  }
}

TEST(SmallPool, ListsGrowAndShrinkThroughThePool) {
  pool::Vector<int> v;
  for (int i = 0; i < 10000; ++i) v.push_back(i);  // past the largest block: from the heap
  EXPECT_EQ(v[9999], 9999);
  v.resize(3);
  v.shrink_to_fit();
  EXPECT_EQ(v, (pool::Vector<int>{0, 1, 2}));
}

}  // namespace
