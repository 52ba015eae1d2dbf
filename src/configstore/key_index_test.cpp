/*
 * Checks KeyIndex through a helper that owns the key list the index refers to. Additions and
 * lookups hash the text there and pass a callback that reads recorded keys back by position. The
 * tests then compare the returned positions, first for a few keys, then across growth and after
 * resets.
 */
#include "configstore/key_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hash.h"

namespace quillet::configstore {
namespace {

// prefix followed by the decimal number n.
std::string numbered(std::string_view prefix, int n) {
  std::string out(prefix);
  out += std::to_string(n);
  return out;
}

// A list of keys with its index, as the readers keep them.
struct Keys {
  std::vector<std::string> keys;
  KeyIndex index;

  auto keyAt() const {
    return [this](uint32_t at) -> std::string_view { return keys[at]; };
  }
  // The earlier position of `key`, or kNone after appending it.
  uint32_t Add(const std::string& key) {
    uint32_t at =
        index.FindOrAdd(key, base::HashText(key), static_cast<uint32_t>(keys.size()), keyAt());
    // Appending only after kNone keeps list and index in step: the new key lands at the old size,
    // the position just recorded for it.
    if (at == KeyIndex::kNone) keys.push_back(key);
    return at;
  }
  uint32_t Find(std::string_view key) const {
    return index.Find(key, base::HashText(key), keyAt());
  }
};

TEST(KeyIndexTest, FindsEachKeyAtItsFirstPosition) {
  Keys keys;
  EXPECT_EQ(keys.Find("a"), KeyIndex::kNone) << "empty index";
  EXPECT_EQ(keys.Add("a"), KeyIndex::kNone);
  EXPECT_EQ(keys.Add(""), KeyIndex::kNone) << "the empty key is a key";
  EXPECT_EQ(keys.Add("b"), KeyIndex::kNone);
  EXPECT_EQ(keys.Add("a"), 0u) << "repeated key";
  EXPECT_EQ(keys.Add(""), 1u);
  EXPECT_EQ(keys.Find("b"), 2u);
  EXPECT_EQ(keys.Find("A"), KeyIndex::kNone) << "case matters";
  EXPECT_EQ(keys.index.size(), 3u);
}

TEST(KeyIndexTest, GrowsPastManyKeys) {
  Keys keys;
  // The table stays at most half full, so it doubles from 16 slots up to 65536: 32768 slots hold
  // only 16384 keys.
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(keys.Add(numbered("key", i)), KeyIndex::kNone);
  for (int i = 0; i < 20000; i += 7) {
    ASSERT_EQ(keys.Find(numbered("key", i)), static_cast<uint32_t>(i));
    ASSERT_EQ(keys.Add(numbered("key", i)), static_cast<uint32_t>(i));
  }
  EXPECT_EQ(keys.Find("key20000"), KeyIndex::kNone);
}

TEST(KeyIndexTest, ResetForgetsEveryKeyAfterALargeOrSmallFill) {
  Keys keys;
  for (int i = 0; i < 1000; ++i) keys.Add(numbered("k", i));
  for (size_t expected : {size_t{0}, size_t{3}, size_t{5000}}) {
    keys.keys.clear();
    keys.index.Reset(expected);
    EXPECT_EQ(keys.index.size(), 0u);
    // The zero count alone ends this lookup; the one after the refill has to probe. For 0 and 3
    // the hundred additions grow the table from 16 slots to 256, while 5000 starts at 16384 and
    // stays there.
    EXPECT_EQ(keys.Find("k1"), KeyIndex::kNone) << expected;
    // Filling past what was expected grows from the reset size.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(keys.Add(numbered("n", i)), KeyIndex::kNone);
    EXPECT_EQ(keys.Find("n99"), 99u) << expected;
    EXPECT_EQ(keys.Find("k1"), KeyIndex::kNone) << expected;
  }
}

}  // namespace
}  // namespace quillet::configstore
