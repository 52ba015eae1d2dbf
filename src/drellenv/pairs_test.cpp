/*
 * Tests PairMap's order, replacement and lookup, singly and in batches, and how long TextPool's
 * copies last. PairMap keeps pointers and views rather than copies, so the tests build their text
 * and entry vectors completely before the first Set; a vector growing afterwards would leave the
 * map pointing at freed memory. Order is checked through keysOf, values mostly through Find.
 */
#include "drellenv/pairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace quillet::drellenv {
namespace {

std::vector<std::string> keysOf(const PairMap& pairs) {
  std::vector<std::string> keys;
  for (const Pair& pair : pairs) keys.emplace_back(pair.key);
  return keys;
}

TEST(PairMapTest, KeepsFirstPositionAndLaterValue) {
  PairMap pairs;
  pairs.Set("b", "1");
  pairs.Set("a", "2");
  pairs.Set("b", "3");
  EXPECT_EQ(keysOf(pairs), (std::vector<std::string>{"b", "a"}));
  ASSERT_NE(pairs.Find("b"), std::nullopt);
  EXPECT_EQ(*pairs.Find("b"), "3");
  EXPECT_EQ(pairs.Find("c"), std::nullopt);
}

TEST(PairMapTest, FindsEveryKeyAcrossGrowth) {
  // The index starts at 16 slots and doubles whenever more than seven eighths would be used, so
  // 5000 keys take it to 8192. The second round of Set calls must find each key again and add
  // none.
  PairMap pairs;
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back("key" + std::to_string(i));
  for (const auto& key : keys) pairs.Set(key, key);
  for (const auto& key : keys) pairs.Set(key, "again");
  EXPECT_EQ(pairs.size(), keys.size());
  EXPECT_EQ(keysOf(pairs), keys);
  for (const auto& key : keys) ASSERT_EQ(*pairs.Find(key), "again") << key;
}

// Pairs refer to the caller's entries; reserving less than is needed changes
// nothing about order or replacement.
TEST(PairMapTest, EntryPairsAfterReserve) {
  std::vector<configstore::Entry> entries;
  std::vector<std::string> texts, value_texts;
  for (int i = 0; i < 3000; ++i) {
    std::string key = "k";
    texts.push_back(key.append(std::to_string(i % 1000)));
    value_texts.push_back(std::to_string(i));
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    entries.push_back({configstore::Node::Text(texts[i]), configstore::Node::Text(value_texts[i])});
  }
  PairMap pairs;
  // Reserve(10, 20) gives the index 16 slots and the pairs room for 20, far below the 1000 keys to
  // come.
  pairs.Reserve(10, 20);  // smaller than needed: the map still grows
  for (const configstore::Entry& entry : entries) pairs.Set(&entry);
  ASSERT_EQ(pairs.size(), 1000u);
  // "k7" is set by entries 7, 1007 and 2007, and the last one stands.
  EXPECT_EQ(*pairs.Find("k7"), "2007");
  std::vector<std::string> order = keysOf(pairs);
  EXPECT_EQ(order.front(), "k0");
  EXPECT_EQ(order.back(), "k999");
}

// Setting pairs in batches must give what setting them one by one gives:
// repeats inside a batch, across batches and of keys set before, through the
// index's growth.
TEST(PairMapTest, SetAllMatchesSettingOneByOne) {
  std::vector<std::string> texts;
  // Texts are taken in twos as key and value, giving 2000 entries whose keys start repeating after
  // 650.
  for (int i = 0; i < 4000; ++i) texts.emplace_back("k").append(std::to_string(i * 7919 % 1300));
  std::vector<configstore::Entry> entries;
  for (size_t i = 0; i + 1 < texts.size(); i += 2) {
    entries.push_back({configstore::Node::Text(texts[i]), configstore::Node::Text(texts[i + 1])});
  }
  std::vector<const configstore::Entry*> stored;
  for (const configstore::Entry& entry : entries) stored.push_back(&entry);

  PairMap one_by_one;
  one_by_one.Set("k5", "before");
  for (const configstore::Entry* pair : stored) one_by_one.Set(pair);
  // SetAll works in rounds of 16: 16 fills one exactly, 17 leaves one pair for a second, and 5000
  // exceeds the 2000 entries, so everything goes in one call.
  for (size_t batch : {1, 7, 16, 17, 1000, 5000}) {
    PairMap batched;
    batched.Set("k5", "before");
    std::span<const configstore::Entry* const> rest(stored);
    while (!rest.empty()) {
      size_t count = std::min(batch, rest.size());
      batched.SetAll(rest.first(count));
      rest = rest.subspan(count);
    }
    ASSERT_EQ(keysOf(batched), keysOf(one_by_one)) << batch;
    for (const Pair& pair : one_by_one) ASSERT_EQ(*batched.Find(pair.key), pair.value) << batch;
  }
}

TEST(PairMapTest, EmptyKeyIsAKey) {
  PairMap pairs;
  // Looking up in a map that was never filled has to return before probing, as there are no slots
  // yet.
  EXPECT_EQ(pairs.Find(""), std::nullopt);
  pairs.Set("", "x");
  EXPECT_EQ(*pairs.Find(""), "x");
}

TEST(TextPoolTest, ViewsStayValidAsThePoolGrows) {
  TextPool pool;
  std::vector<std::string_view> views;
  std::vector<std::string> texts;
  // About a million bytes in all, so the 64 KiB shared blocks are replaced many times over. The
  // views are checked only after the last Store, when a block that had moved would show.
  for (int i = 0; i < 20000; ++i)
    texts.push_back(std::string(i % 97, 'a' + i % 26) + std::to_string(i));
  texts.push_back(std::string(100000, 'z'));  // larger than a block
  for (const auto& text : texts) views.push_back(pool.Store(text));
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(views[i], texts[i]) << i;
  EXPECT_EQ(pool.Store(""), "");
}

// The key is copied into the pool; the value node is kept as given.
TEST(TextPoolTest, StoredEntryOwnsItsKey) {
  TextPool pool;
  std::string key = "stage";
  const configstore::Entry* entry = pool.StoreEntry(key, configstore::Node::Bool(true));
  // Same length as "stage", so the string's bytes are overwritten in place; an entry that merely
  // viewed key would now read "xxxxx".
  key.assign("xxxxx");
  EXPECT_EQ(entry->key.text(), "stage");
  EXPECT_TRUE(entry->value.boolean());
}

}  // namespace
}  // namespace quillet::drellenv
