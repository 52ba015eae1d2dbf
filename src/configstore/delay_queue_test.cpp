#include "configstore/delay_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quillet::configstore {
namespace {

// Items come out in the order they went in, each only once the queue holds
// kLength others, and a flush takes the rest; also across several rounds.
TEST(DelayQueueTest, TakesItemsInOrderAfterTheQueueFills) {
  DelayQueue<int, 4> queue;
  std::vector<int> taken;
  auto take = [&taken](int item) { taken.push_back(item); };
  int next = 0;
  for (int pushes : {3, 10, 0, 1}) {
    for (int i = 0; i < pushes; ++i) {
      queue.Push(next++, take);
      ASSERT_EQ(next - static_cast<int>(taken.size()), std::min(i + 1, 4)) << next;
    }
    queue.Flush(take);
    ASSERT_EQ(taken.size(), static_cast<size_t>(next));
  }
  for (int i = 0; i < next; ++i) EXPECT_EQ(taken[i], i);
}

}  // namespace
}  // namespace quillet::configstore
