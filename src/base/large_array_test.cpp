#include "base/large_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace quillet::base {
namespace {

struct Pair {
  uint64_t key;
  uint64_t value;
};

// Growing from malloc'd memory into a mapping and on by remapping must keep
// every element; the sizes cross the point where the mapping starts.
TEST(LargeVectorTest, KeepsElementsThroughEveryKindOfGrowth) {
  LargeVector<Pair> pairs;
  const size_t count = 3 * kMappedFrom / sizeof(Pair) + 5;
  for (size_t i = 0; i < count; ++i) {
    pairs.push_back({i, ~i});
    ASSERT_EQ(pairs.back().key, i);
  }
  ASSERT_EQ(pairs.size(), count);
  for (size_t i = 0; i < count; ++i) {
    ASSERT_EQ(pairs[i].key, i) << i;
    ASSERT_EQ(pairs[i].value, ~i) << i;
  }
}

TEST(LargeVectorTest, ResizeShrinksAndGrowsWithZeroedElements) {
  LargeVector<uint32_t> numbers;
  EXPECT_TRUE(numbers.empty());
  for (uint32_t i = 1; i <= 100; ++i) numbers.push_back(i);
  numbers.resize(10);
  numbers.pop_back();
  ASSERT_EQ(numbers.size(), 9u);
  numbers.resize(kMappedFrom);  // grows into a mapping in one step
  EXPECT_EQ(numbers[8], 9u);
  EXPECT_EQ(numbers[9], 0u);  // written before, value-initialised again
  EXPECT_EQ(numbers[kMappedFrom - 1], 0u);
  std::span<const uint32_t> view(numbers);
  EXPECT_EQ(view.size(), kMappedFrom);
  numbers.clear();
  EXPECT_TRUE(numbers.empty());
}

}  // namespace
}  // namespace quillet::base
