#include "base/hash_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quillet::base {

// Turns a small index into the form a large one takes, so the untagged probes
// run without filling 2^24 positions.
struct HashIndexTestPeer {
  static void Untag(HashIndex* index) {
    index->tagged_ = false;
    index->rehash(index->slots_.size());
  }
};

namespace {

// Keys beside an index over their positions, as every user keeps them.
class Keys {
 public:
  // Whether the key at a position is `key`.
  auto matching(const std::string& key) const {
    return [this, &key](uint32_t at) { return keys_[at] == key; };
  }
  explicit Keys(bool tagged = true) {
    if (!tagged) HashIndexTestPeer::Untag(&index_);
  }
  // Adds `key` unless present with `hash`; returns its first position.
  uint32_t Set(const std::string& key, KeyHash hash) {
    uint32_t at = index_.FindOrAdd(hash, matching(key));
    if (at != HashIndex::kNone) return at;
    keys_.push_back(key);
    return static_cast<uint32_t>(keys_.size() - 1);
  }
  uint32_t Set(const std::string& key) { return Set(key, HashKey(key)); }
  uint32_t Find(const std::string& key, KeyHash hash) const {
    return index_.Find(hash, matching(key));
  }
  uint32_t Find(const std::string& key) const { return Find(key, HashKey(key)); }
  void AddTwice(const std::string& key) {
    keys_.push_back(key);
    index_.Add(HashKey(key));
  }
  void RemoveLast() {
    keys_.pop_back();
    index_.RemoveLast();
  }
  HashIndex& index() { return index_; }
  size_t size() const { return keys_.size(); }

 private:
  std::vector<std::string> keys_;
  HashIndex index_;
};

std::string keyNumber(size_t i) { return "key_" + std::to_string(i); }

class HashIndexTest : public testing::TestWithParam<bool> {};

// Through several doublings every key keeps its first position, repeats find
// it, and keys never added are not found.
TEST_P(HashIndexTest, FindsEveryKeyThroughGrowth) {
  Keys keys(GetParam());
  constexpr size_t kCount = 5000;
  for (size_t i = 0; i < kCount; ++i) EXPECT_EQ(keys.Set(keyNumber(i)), i);
  for (size_t i = 0; i < kCount; ++i) EXPECT_EQ(keys.Set(keyNumber(i)), i);
  EXPECT_EQ(keys.index().size(), kCount);
  for (size_t i = 0; i < kCount; ++i) EXPECT_EQ(keys.Find(keyNumber(i)), i);
  EXPECT_EQ(keys.Find("absent"), HashIndex::kNone);
  EXPECT_EQ(keys.Find(keyNumber(kCount)), HashIndex::kNone);
}

// Every key with one hash: the probes must tell them apart by the callback.
TEST_P(HashIndexTest, KeysSharingOneHashStayApart) {
  Keys keys(GetParam());
  const KeyHash same{0x12345678};
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(keys.Set(keyNumber(i), same), i);
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(keys.Find(keyNumber(i), same), i);
  EXPECT_EQ(keys.Find("other", same), HashIndex::kNone);
}

// Removing the last position, in any order of collisions, leaves every other
// key findable where it was (backward-shift deletion must not cut a probe).
TEST_P(HashIndexTest, RemoveLastKeepsTheOthersFindable) {
  Keys keys(GetParam());
  std::mt19937 random(7);
  std::vector<std::pair<std::string, KeyHash>> added;
  for (size_t round = 0; round < 3000; ++round) {
    if (!added.empty() && random() % 3 == 0) {
      keys.RemoveLast();
      EXPECT_EQ(keys.Find(added.back().first, added.back().second), HashIndex::kNone);
      added.pop_back();
    } else {
      // Few distinct hashes make long runs that wrap around the table.
      const KeyHash hash{static_cast<uint32_t>(random() % 8) * 0x1000001u + 0xF};
      added.emplace_back(keyNumber(round), hash);
      EXPECT_EQ(keys.Set(added.back().first, hash), added.size() - 1);
    }
  }
  EXPECT_EQ(keys.index().size(), added.size());
  for (size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(keys.Find(added[i].first, added[i].second), i) << added[i].first;
  }
}

// A key added twice is found at its first position, also after growing and
// after its second copy is taken back.
TEST_P(HashIndexTest, KeyAddedTwiceIsFoundFirst) {
  Keys keys(GetParam());
  keys.AddTwice("twin");
  for (size_t i = 0; i < 40; ++i) keys.Set(keyNumber(i));
  keys.AddTwice("twin");
  for (size_t i = 40; i < 400; ++i) keys.Set(keyNumber(i));
  EXPECT_EQ(keys.Find("twin"), 0u);
  keys.RemoveLast();
  EXPECT_EQ(keys.Find("twin"), 0u);
}

INSTANTIATE_TEST_SUITE_P(TaggedAndUntagged, HashIndexTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "Tagged" : "Untagged";
                         });

TEST(HashIndexResetTest, EmptiesAndKeepsTheHashesInOrder) {
  HashIndex index;
  for (uint32_t i = 0; i < 50; ++i) index.Add(KeyHash{i * 77});
  ASSERT_EQ(index.hashes().size(), 50u);
  EXPECT_EQ(index.hashes()[3], KeyHash{3 * 77});
  index.Reset(10);
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.Find(KeyHash{77}, [](uint32_t) { return true; }), HashIndex::kNone);
  index.AddUnfindable();
  EXPECT_EQ(index.size(), 1u);
}

}  // namespace
}  // namespace quillet::base
