/*
 * Builds value trees through the public calls of Tree and Node and checks that they keep, find,
 * copy and print what was put in. Many map tests run the same expectations at sizes on both sides
 * of kSmallMap, so that scanned and indexed maps must behave alike. A map or list under test is
 * often a local Node whose elements lie in a Tree, so the tree has to outlive its use; the deep
 * copy tests destroy the source tree first to show that a copy needs nothing from it. No test
 * depends on another, as each makes its own trees or nodes.
 */
#include "configstore/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/hash.h"
#include "base/hash_index.h"
#include "base/large_array.h"
#include "tree_dump.h"

namespace quillet::configstore {
namespace {

// Requires text keys throughout, because text() asserts the kind. The strings are copies, so the
// result does not depend on the tree.
std::vector<std::string> keysOf(const Node& map) {
  std::vector<std::string> keys;
  for (const Entry& entry : map.entries()) keys.emplace_back(entry.key.text());
  return keys;
}

TEST(MapTest, KeepsInsertionOrderAndFindsEveryKeySmallAndIndexed) {
  // 5 stays below the size where maps get a hash index; 300 grows through it.
  for (int count : {5, 300}) {
    Tree tree;
    Node map = tree.NewMap();
    std::vector<std::string> expected;
    // Counting down makes insertion order differ from ascending order: for 5 the keys must come
    // back as key5 to key1, which a sorting map would fail.
    for (int i = count; i > 0; --i) {
      std::string key = "key" + std::to_string(i);
      tree.Put(&map, tree.NewText(key), Node::Float(i));
      expected.push_back(key);
    }
    EXPECT_EQ(keysOf(map), expected);
    for (int i = 1; i <= count; ++i) {
      const Node* found = map.Find("key" + std::to_string(i));
      ASSERT_NE(found, nullptr) << i;
      EXPECT_EQ(found->number(), i);
    }
    // Three misses: a near neighbour of real keys, a key that differs only in case, and the empty
    // key.
    EXPECT_EQ(map.Find("key0"), nullptr);
    EXPECT_EQ(map.Find("KEY1"), nullptr);
    EXPECT_EQ(map.Find(""), nullptr);
  }
}

TEST(MapTest, PutOfAnExistingKeyReplacesTheValueInPlace) {
  Tree tree;
  Node map = tree.NewMap();
  tree.Put(&map, tree.NewText("a"), Node::Float(1));
  tree.Put(&map, tree.NewText("b"), Node::Float(2));
  tree.Put(&map, tree.NewText("a"), Node::Float(3));
  // Three puts leave two entries, and "a" stays first although it was set last.
  EXPECT_EQ(keysOf(map), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(map.Find("a")->number(), 3);
}

TEST(MapTest, NewMapFromKeepsLaterDuplicateInEarlierPosition) {
  // Small maps are scanned; 1000 entries are indexed, their keys hashed in
  // batches ahead of being entered.
  for (int filler : {0, 20, 1000}) {
    // With 0 and 20 fillers the room is for 4 and 24 entries, which means a scan; with 1000 it is
    // for 1004, which means an index from the start.
    Tree tree;
    std::vector<Entry> entries = {{tree.NewText("x"), Node::Float(1)},
                                  {tree.NewText("y"), Node::Float(2)}};
    for (int i = 0; i < filler; ++i) {
      entries.push_back({tree.NewText(std::string("f").append(std::to_string(i))), Node()});
    }
    entries.push_back({tree.NewText("x"), Node::Float(3)});
    entries.push_back({tree.NewText("y"), Node::Float(4)});
    Node map = tree.NewMapFrom(entries);
    // The input has filler + 4 entries, of which the second x and y add none. They come after the
    // fillers, so each must be matched with a key far back.
    ASSERT_EQ(map.size(), 2u + filler);
    EXPECT_EQ(map.entries()[0].key.text(), "x");
    EXPECT_EQ(map.entries()[0].value.number(), 3);
    EXPECT_EQ(map.entries()[1].key.text(), "y");
    EXPECT_EQ(map.Find("y")->number(), 4);
    for (int i = 0; i < filler; ++i) {
      ASSERT_NE(map.Find(std::string("f").append(std::to_string(i))), nullptr) << i;
    }
  }
}

TEST(MapTest, NewMapFromUniqueFindsEveryKey) {
  for (int count : {3, 1000}) {
    Tree tree;
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
      entries.push_back(
          {tree.NewText(std::string("k").append(std::to_string(i))), Node::Bool(true)});
    }
    // No index or hashes are passed, so for 1000 entries SealMap hashes the keys itself; 3 entries
    // get no index.
    Node map = tree.NewMapFromUnique(entries);
    ASSERT_EQ(map.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      ASSERT_NE(map.Find(std::string("k").append(std::to_string(i))), nullptr) << i;
    }
    EXPECT_EQ(map.Find("k-1"), nullptr);
  }
}

// `prefix` followed by the number `n`.
std::string numbered(std::string_view prefix, int n) {
  return std::string(prefix).append(std::to_string(n));
}

TEST(MapTest, PutFindsEachKeyWhileTheMapGrowsIntoAnIndex) {
  // From 0 the capacity goes 4, 8, 16, 32, 64, 128, 256, and the index appears with the 65th key.
  // From 4 it takes the same steps, while 200 holds all 150 keys without growing.
  for (size_t capacity : {0, 4, 200}) {  // growing, small, indexed from the start
    Tree tree;
    Node map = tree.NewMap(capacity);
    // The first round adds the keys, the second finds each again and replaces its value 0 by 1.
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 150; ++i) {
        Node* slot = tree.Put(&map, tree.NewText(numbered("k", i)), Node::Float(round));
        // The entries are read after the Put, so this also holds when that Put moved them: the
        // returned slot must lie in the new array.
        EXPECT_EQ(slot, &map.entries()[static_cast<size_t>(i)].value) << i;
      }
    }
    ASSERT_EQ(map.size(), 150u);
    EXPECT_EQ(map.Find("k149")->number(), 1);
    EXPECT_EQ(map.Find("k150"), nullptr);
    EXPECT_EQ(map.key_hashes().size(), 150u) << "a large map's hashes travel with it";
  }
}

// A builder's index, taken over by the map, finds every key; a small map
// leaves the index alone and scans.
TEST(MapTest, NewMapFromUniqueTakesTheBuildersIndex) {
  for (int count : {10, 500}) {
    Tree tree;
    std::vector<Entry> entries;
    base::HashIndex index;
    for (int i = 0; i < count; ++i) {
      entries.push_back({tree.NewText(numbered("k", i)), Node::Float(i)});
      // Entered in the same order as the entries, because the map takes position i of the index to
      // mean entries[i].
      index.Add(base::HashKey(entries.back().key.text()));
    }
    Node map = tree.NewMapFromUnique(entries, &index);
    for (int i = 0; i < count; ++i) {
      ASSERT_NE(map.Find(numbered("k", i)), nullptr) << i;
      EXPECT_EQ(map.Find(numbered("k", i))->number(), i);
    }
    EXPECT_EQ(map.Find("k-1"), nullptr);
    // At 10 entries the index is not taken and no hashes are reported; at 500 all of them are.
    EXPECT_EQ(map.key_hashes().size(), static_cast<size_t>(count) > kSmallMap ? 500u : 0u);
  }
}

// A map made from scratch entries, with or without the builder's index,
// finds every key in order, also where the scratch memory went back to the
// system while it was copied (from a few megabytes on) and reads as zero.
TEST(MapTest, MapFromScratchKeepsEveryEntry) {
  // An Entry is 32 bytes, so 100 entries make 3200 bytes and 200000 make 6.4 million. Both counts
  // are above kSmallMap, so both maps are indexed.
  for (int count : {100, 200000}) {
    for (bool with_index : {false, true}) {
      Tree tree;
      base::LargeVector<Entry> scratch;
      base::HashIndex index;
      for (int i = 0; i < count; ++i) {
        scratch.push_back({tree.NewText(numbered("k", i)), Node::Float(i)});
        index.Add(base::HashKey(scratch.back().key.text()));
      }
      std::span<Entry> entries(scratch.data(), scratch.size());
      // Without the index a null pointer is passed, which makes an IndexSource with neither index
      // nor hashes. SealMap then has to hash the keys from the copied entries, since the scratch
      // ones may be gone.
      Node map =
          tree.NewMapFromUnique(entries, with_index ? &index : nullptr, Tree::Source::kScratch);
      ASSERT_EQ(map.size(), static_cast<size_t>(count));
      // Looking at one entry in seven keeps the large case quick, yet touches all stretches of the
      // copy.
      for (int i = 0; i < count; i += 7) {
        ASSERT_EQ(map.entries()[static_cast<size_t>(i)].key.text(), numbered("k", i));
        ASSERT_NE(map.Find(numbered("k", i)), nullptr) << i;
        EXPECT_EQ(map.Find(numbered("k", i))->number(), i);
      }
      EXPECT_EQ(map.Find("k-1"), nullptr);
      if (count > 100000) {
        // Kind::kNull is the enumerator with value 0, so an entry whose memory reads as zero has a
        // null key. The middle entry is checked, well away from the ends, where a page may be only
        // partly covered.
        EXPECT_TRUE(scratch[static_cast<size_t>(count / 2)].key.IsNull()) << "released";
      }
    }
  }
}

TEST(MapTest, ReindexFindsKeysChangedInPlace) {
  Tree tree;
  Node map = tree.NewMap();
  for (int i = 0; i < 50; ++i) {
    tree.Put(&map, tree.NewText(numbered("K", i)), Node::Float(i));
  }
  for (Entry& entry : map.mutable_entries()) {
    // substr(1) drops the capital, so "K12" becomes "k12". The new keys stay distinct, as Reindex
    // requires.
    entry.key = tree.NewText(std::string("k").append(entry.key.text().substr(1)));
  }
  tree.Reindex(&map);
  for (int i = 0; i < 50; ++i) {
    ASSERT_NE(map.Find(numbered("k", i)), nullptr) << i;
    EXPECT_EQ(map.Find(numbered("k", i))->number(), i);
    EXPECT_EQ(map.Find(numbered("K", i)), nullptr) << i;
  }
}

TEST(ArenaTest, ReservedBytesServeLaterAllocationsFromOneBlock) {
  Arena arena;
  arena.Reserve(1 << 20);
  const size_t reserved = arena.bytes_reserved();
  EXPECT_GE(reserved, size_t{1} << 20);
  auto* first = static_cast<char*>(arena.Allocate(1000, 8));
  // With the first 1000 bytes this makes 1001000 of the 1048576 asked for. The 47576 left are
  // enough for the 8 bytes below but not for the 65536 after them.
  for (int i = 0; i < 500; ++i) arena.Allocate(2000, 8);  // 1 MB less the first
  EXPECT_EQ(arena.bytes_reserved(), reserved);
  auto* last = static_cast<char*>(arena.Allocate(8, 8));
  // Both pointers lie less than the reserve apart, as they must when they come from one block.
  EXPECT_LT(last - first, 1 << 20);
  arena.Allocate(64 << 10, 8);  // past the reserve: a new block
  EXPECT_GT(arena.bytes_reserved(), reserved);
}

TEST(MapTest, KeysOfOtherKindsAreKeptButNotFound) {
  Tree tree;
  Node map = tree.NewMap();
  tree.Put(&map, Node::Int(1), Node::Float(1));
  tree.Put(&map, Node::Int(1), Node::Float(2));
  // Equal keys that are not text are both kept, as Put looks for duplicates among text keys only,
  // and the text "1" matches neither.
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.Find("1"), nullptr);
}

TEST(MapTest, EmptyMapHasNoEntries) {
  // Made without any tree: an empty map has no storage, and Find must cope with that.
  Node map = Node::EmptyMap();
  EXPECT_TRUE(map.IsMap());
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.Find("a"), nullptr);
}

TEST(ListTest, AppendGrowsAndKeepsOrder) {
  Tree tree;
  Node list = tree.NewList();
  for (int i = 0; i < 100; ++i) tree.Append(&list, Node::Float(i));
  ASSERT_EQ(list.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(list.items()[i].number(), i);
  // Takes elements 10, 11 and 12, so index 2 of the copy holds 12.
  Node copied = tree.NewListFrom(list.items().subspan(10, 3));
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_EQ(copied.items()[2].number(), 12);
}

TEST(TypeNameTest, OneNamePerKind) {
  Tree tree;
  // There are 14 rows for 12 kinds, because kInt reports one of three names by its IntType. The
  // dates can be all zero, since their name depends on the kind alone.
  const std::pair<Node, const char*> cases[] = {
      {Node(), "<nil>"},
      {Node::Text("x"), "string"},
      {Node::Bool(true), "bool"},
      {Node::Float(1), "float64"},
      {Node::Int(1), "int"},
      {Node::Int(1, IntType::kInt64), "int64"},
      {Node::Uint64(1), "uint64"},
      {tree.NewDateTime(Kind::kDateTime, {}), "datetime"},
      {tree.NewDateTime(Kind::kLocalDate, {}), "date"},
      {tree.NewDateTime(Kind::kLocalTime, {}), "time"},
      {tree.NewDateTime(Kind::kLocalDateTime, {}), "localdatetime"},
      {tree.NewList(), "[]any"},
      {tree.NewMap(), "map"},
      {tree.NewMapList(), "[]map"},
  };
  for (const auto& [node, name] : cases) EXPECT_EQ(TypeName(node), name);
}

TEST(TextFormTest, ScalarsAndContainers) {
  Tree tree;
  const double kInf = std::numeric_limits<double>::infinity();
  // The floats are chosen for the edges of the shortest form. 0.1 + 0.2 needs all 17 digits to
  // read back. The double nearest 1e23 is slightly below it, so printing its exact value would
  // give a run of nines instead of zeros. Negative zero keeps its sign, and neither very large nor
  // very small numbers get an exponent.
  const std::pair<Node, const char*> cases[] = {
      {Node(), ""},
      {Node::Text("as is"), "as is"},
      {Node::Bool(true), "true"},
      {Node::Bool(false), "false"},
      {Node::Float(8080), "8080"},
      {Node::Float(0.5), "0.5"},
      {Node::Float(0.1 + 0.2), "0.30000000000000004"},
      {Node::Float(1e21), "1000000000000000000000"},
      {Node::Float(1e23), "100000000000000000000000"},
      {Node::Float(123.456), "123.456"},
      {Node::Float(-0.001), "-0.001"},
      {Node::Float(1e-7), "0.0000001"},
      {Node::Float(-0.0), "-0"},
      {Node::Float(std::nan("")), "NaN"},
      {Node::Float(kInf), "+Inf"},
      {Node::Float(-kInf), "-Inf"},
      {Node::Int(-42), "-42"},
      {Node::Int(INT64_MIN, IntType::kInt64), "-9223372036854775808"},
      {Node::Uint64(UINT64_MAX), "18446744073709551615"},
      {tree.NewList(), ""},
      {tree.NewMap(), ""},
  };
  for (const auto& [node, text] : cases) EXPECT_EQ(TextForm(node), text) << TypeName(node);
  // The smallest subnormal has the longest fixed form.
  std::string tiny = TextForm(Node::Float(std::numeric_limits<double>::denorm_min()));
  // The shortest digits are 5e-324: "0.", then 323 zeros, then the 5, which makes 2 + 323 + 1 =
  // 326 characters.
  EXPECT_EQ(tiny.size(), 326u);
  EXPECT_EQ(tiny.substr(tiny.size() - 3), "005");
}

TEST(TextFormTest, DatesAndTimesInRfc3339Form) {
  Tree tree;
  // One value serves all four kinds; the kind decides which fields are printed, so the date form
  // leaves out the time and the other way round.
  DateTime value{.year = 2024, .month = 1, .day = 31, .hour = 7, .minute = 5, .second = 9};
  EXPECT_EQ(TextForm(tree.NewDateTime(Kind::kLocalDate, value)), "2024-01-31");
  EXPECT_EQ(TextForm(tree.NewDateTime(Kind::kLocalTime, value)), "07:05:09");
  EXPECT_EQ(TextForm(tree.NewDateTime(Kind::kLocalDateTime, value)), "2024-01-31T07:05:09");
  value.has_offset = true;
  // An offset of 0 minutes prints as Z.
  EXPECT_EQ(TextForm(tree.NewDateTime(Kind::kDateTime, value)), "2024-01-31T07:05:09Z");
  // 330 minutes west of UTC is 5 hours and 30 minutes, hence -05:30. The 120000000 nanoseconds are
  // 0.12 seconds and print without trailing zeros.
  value.offset_minutes = -330;
  value.nanosecond = 120000000;
  EXPECT_EQ(TextForm(tree.NewDateTime(Kind::kDateTime, value)), "2024-01-31T07:05:09.12-05:30");
}

TEST(DeepCopyTest, CopyOutlivesTheSourceTree) {
  Tree target;
  Node copy;
  {
    auto source = std::make_unique<Tree>();
    Node& root = source->root();
    Node list = source->NewList();
    source->Append(&list, source->NewText("element"));
    source->Append(&list, source->NewDateTime(Kind::kLocalDate, {.year = 2000}));
    Node* inner = source->Put(&root, source->NewText("inner"), source->NewMap());
    // `inner` points into the root's entries, so it is used before "flag" is added to the root,
    // which could move them. The list is complete by now; the map stores a copy of its node with
    // the size it has here.
    source->Put(inner, source->NewText("list"), list);
    source->Put(&root, source->NewText("flag"), Node::Bool(true));
    copy = target.DeepCopy(root);
  }
  // The source tree is gone at this point, so the keys, the text and the date below can only come
  // from memory of `target`.
  EXPECT_EQ(keysOf(copy), (std::vector<std::string>{"inner", "flag"}));
  const Node* list = copy.Find("inner")->Find("list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->items()[0].text(), "element");
  EXPECT_EQ(list->items()[1].date_time().year, 2000);
}

// A tree 10000 levels deep must copy and be destroyed without recursion.
TEST(DeepTreeTest, TenThousandLevelsCopyAndDestroy) {
  auto tree = std::make_unique<Tree>();
  Node* map = &tree->root();
  for (int i = 0; i < 10000; ++i) {
    Node list = tree->NewList();
    tree->Append(&list, tree->NewMap());
    Node* slot = tree->Put(map, tree->NewText("k"), list);
    // The list node was copied into the map, but both copies refer to the same array, so a change
    // made through this pointer shows in the tree. Each round adds two levels of container, a list
    // and the map within it.
    map = const_cast<Node*>(&slot->items()[0]);
  }
  Tree other;
  Node copy = other.DeepCopy(tree->root());
  tree.reset();
  int depth = 0;
  // The innermost map is empty, so its size of 0 ends the walk after 10000 steps.
  for (const Node* at = &copy; at->IsMap() && at->size() == 1; ++depth) {
    at = &at->Find("k")->items()[0];
  }
  EXPECT_EQ(depth, 10000);
}

}  // namespace
}  // namespace quillet::configstore

namespace quillet::configstore {
namespace {

TEST(MapAtPathTest, CreatesMissingMapsAndReplacesOtherValues) {
  Tree tree;
  Node* root = &tree.root();
  // "a" starts as text, so the first walk has to replace it with a map and then add the missing
  // "b" inside.
  tree.Put(root, tree.NewText("a"), tree.NewText("was text"));
  const std::string_view path[] = {"a", "b"};
  Node* inner = tree.MapAtPath(root, path);
  tree.Put(inner, tree.NewText("c"), tree.NewText("1"));
  // Walking again reaches the same map and keeps what it holds.
  inner = tree.MapAtPath(&tree.root(), path);
  tree.Put(inner, tree.NewText("d"), tree.NewText("2"));
  EXPECT_EQ(testing::Dump(tree.root()), "{a:{b:{c:\"1\",d:\"2\"}}}");
  // An empty path takes no step and returns the very pointer passed in.
  EXPECT_EQ(tree.MapAtPath(&tree.root(), {}), &tree.root());
}

TEST(MapAtPathTest, TenThousandElementsNeedNoRecursion) {
  Tree tree;
  // The same key on each level is no repeat, since every level is a map of its own.
  std::vector<std::string_view> path(10000, "k");
  Node* deepest = tree.MapAtPath(&tree.root(), path);
  tree.Put(deepest, tree.NewText("leaf"), tree.NewText("v"));
  const Node* node = &tree.root();
  size_t depth = 0;
  while (const Node* next = node->Find("k")) node = next, ++depth;
  // The deepest map holds only "leaf", so looking for "k" there fails and stops the count.
  EXPECT_EQ(depth, 10000u);
  EXPECT_EQ(node->Find("leaf")->text(), "v");
}

TEST(TreeTest, DefaultTreeHasAnEmptyPaddedSource) {
  Tree tree;
  ASSERT_NE(tree.source().data(), nullptr);
  EXPECT_EQ(tree.source().size(), 0u);
  // Reads the byte just past an empty source, which the padding has to provide as zero.
  EXPECT_EQ(tree.source().data()[0], '\0');
}

}  // namespace
}  // namespace quillet::configstore
