#include "base/hash.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::base {
namespace {

TEST(HashTextTest, TellsApartTextsThatDifferInTailOrLength) {
  const std::string_view with_zero("a\0", 2);
  EXPECT_NE(HashText("a"), HashText(with_zero));
  EXPECT_NE(HashText(""), HashText(std::string_view("\0", 1)));
  EXPECT_NE(HashText("abcdefgh"), HashText(std::string_view("abcdefgh\0", 9)));
  EXPECT_NE(HashText("key1"), HashText("key2"));
  EXPECT_EQ(HashText(std::string("same text")), HashText("same text"));
}

// Every length across several word boundaries, asked for in steps of one and
// in jumps, gives what HashText gives for that prefix.
TEST(PrefixHasherTest, EveryPrefixHashesAsHashText) {
  std::string text;
  for (int i = 0; i < 41; ++i) text += static_cast<char>('a' + i % 26);
  for (size_t step : {1u, 3u, 8u, 17u}) {
    PrefixHasher hasher(text);
    for (size_t length = 0; length <= text.size(); length += step) {
      EXPECT_EQ(hasher.Hash(length), HashText(std::string_view(text).substr(0, length)))
          << "step " << step << " length " << length;
    }
  }
  PrefixHasher repeated(text);
  EXPECT_EQ(repeated.Hash(16), repeated.Hash(16));
  EXPECT_EQ(PrefixHasher(std::string_view()).Hash(0), HashText(""));
}

}  // namespace
}  // namespace quillet::base
