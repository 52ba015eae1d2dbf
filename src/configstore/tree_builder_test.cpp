/*
 * Feeds event sequences to TreeBuilder and compares the finished trees, or the fault of the
 * refused call, with expected text. Table cases go through feed, which stops at the first refused
 * event; the fixture and the standalone tests call the builder directly, to look at open maps
 * between events. Several checks run on both a small map and one large enough for an index,
 * because repeats are found by different means in the two. Trees are compared as the text
 * testing::Dump gives, so member order counts as well as content.
 */
#include "configstore/tree_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "tree_dump.h"

namespace quillet::configstore {
namespace {

// One event of a reader, as a test writes it: "{" "[" "<" open a map, a list
// or a list of maps, "}" closes, "k:NAME" is a key, anything else a text value.
bool feed(TreeBuilder* builder, Tree* tree, const std::vector<std::string>& events) {
  // A refused event ends the run with its containers still open and Finish not called, so the
  // caller may then read only the fault. A full run needs events that close every container, the
  // top-level map included, because Finish follows the last one.
  for (const std::string& event : events) {
    if (event == "{") {
      if (!builder->BeginMap()) return false;
    } else if (event == "[") {
      if (!builder->BeginList()) return false;
    } else if (event == "<") {
      if (!builder->BeginMapList()) return false;
    } else if (event == "}") {
      // One closing event serves all three kinds, since the builder knows which container is
      // innermost.
      builder->End();
    } else if (event.starts_with("k:")) {
      // The substring is a temporary, so the key needs its own copy in the tree.
      if (!builder->Key(tree->NewText(event.substr(2)))) return false;
    } else {
      builder->Value(tree->NewText(event));
    }
  }
  builder->Finish();
  return true;
}

struct BuildCase {
  std::string name;
  BuildOptions options;
  std::vector<std::string> events;
  std::string dump;  // or the fault, when building fails
};

class TreeBuilderTest : public ::testing::TestWithParam<BuildCase> {};

// One expected string serves both outcomes. A case that should build but is refused compares its
// fault with a dump, and a case that should be refused but builds compares a dump with a fault, so
// either mix-up fails the test.
TEST_P(TreeBuilderTest, Builds) {
  const BuildCase& c = GetParam();
  Tree tree;
  TreeBuilder builder(&tree, c.options);
  if (feed(&builder, &tree, c.events)) {
    EXPECT_EQ(testing::Dump(tree.root()), c.dump);
  } else {
    EXPECT_EQ(builder.fault(), c.dump);
  }
}

// The defaults: later value wins in place, no folding, no joining of map lists. Each constant
// below changes one field of these.
constexpr BuildOptions kInPlace{};
constexpr BuildOptions kAtEnd{.repeated_keys = RepeatedKeys::kLaterWinsAtEnd};
constexpr BuildOptions kFail{.repeated_keys = RepeatedKeys::kFail};
constexpr BuildOptions kFolding{.fold_keys = true};

// Gives k0 to k39 and then one of them again as the 41st key. The 40 must stay above kSmallMap, or
// the large-map cases no longer reach the index. Under kFail, feed stops at that last key, so the
// closing event is not reached.
std::vector<std::string> manyKeysThenRepeat(const std::string& repeated) {
  std::vector<std::string> events{"{"};
  for (int i = 0; i < 40; ++i) events.insert(events.end(), {"k:k" + std::to_string(i), "v"});
  events.insert(events.end(), {"k:" + repeated, "later", "}"});
  return events;
}

// In the expected dumps, braces enclose a map, square brackets a list and angle brackets a list of
// maps; text values are quoted and text keys are bare.
const BuildCase kBuildCases[] = {
    {"EmptyTopLevelMap", kInPlace, {"{", "}"}, "{}"},
    {"NestedContainers",
     kInPlace,
     {"{", "k:a", "[", "x", "{", "k:b", "y", "}", "}", "k:c", "<", "{", "}", "}", "}"},
     "{a:[\"x\",{b:\"y\"}],c:<{}>}"},
    {"RepeatInPlaceKeepsFirstPosition",
     kInPlace,
     {"{", "k:a", "1", "k:b", "2", "k:a", "3", "}"},
     "{a:\"3\",b:\"2\"}"},
    {"RepeatAtEndMovesTheKey",
     kAtEnd,
     {"{", "k:a", "1", "k:b", "2", "k:a", "3", "}"},
     "{b:\"2\",a:\"3\"}"},
    {"RepeatFailsAtTheSecondKey",
     kFail,
     {"{", "k:a", "1", "k:b", "2", "k:a", "3", "}"},
     "repeated key \"a\""},
    {"RepeatFailsInLargeMaps", kFail, manyKeysThenRepeat("k7"), "repeated key \"k7\""},
    {"SameKeyInSiblingMapsIsNoRepeat",
     kFail,
     {"{", "k:a", "{", "k:x", "1", "}", "k:b", "{", "k:x", "2", "}", "}"},
     "{a:{x:\"1\"},b:{x:\"2\"}}"},
    {"FoldingWhileBuilding",
     kFolding,
     {"{", "k:Outer", "{", "k:Inner", "v", "}", "k:list", "[", "{", "k:UP", "w", "}", "}", "}"},
     "{outer:{inner:\"v\"},list:[{up:\"w\"}]}"},
    {"FoldingDoesNotEnterListsOfMaps",
     kFolding,
     {"{", "k:Blocks", "<", "{", "k:Name", "{", "k:Deep", "v", "}", "}", "}", "}"},
     "{blocks:<{Name:{Deep:\"v\"}}>}"},
};
INSTANTIATE_TEST_SUITE_P(Events, TreeBuilderTest, ::testing::ValuesIn(kBuildCases),
                         testing::CaseName());

// 41 keys go in and 40 members come out: k0 stays at position 0 and holds the value given last.
TEST(TreeBuilderTest, LargeMapInPlaceKeepsFirstPosition) {
  std::vector<std::string> events = manyKeysThenRepeat("k0");
  Tree tree;
  TreeBuilder builder(&tree, kInPlace);
  ASSERT_TRUE(feed(&builder, &tree, events));
  ASSERT_EQ(tree.root().size(), 40u);
  EXPECT_EQ(tree.root().entries()[0].key.text(), "k0");
  EXPECT_EQ(tree.root().entries()[0].value.text(), "later");
}

TEST(TreeBuilderTest, DepthLimitCountsTheTopLevelMap) {
  for (size_t levels : {kMaxDepth, kMaxDepth + 1}) {
    Tree tree;
    TreeBuilder builder(&tree, kInPlace);
    // The map is level 1, and it needs a key before a list can become its value.
    bool ok = builder.BeginMap() && builder.Key(tree.NewText("a"));
    // Starting at 1 counts the map already open, so the loop adds levels - 1 lists. With kMaxDepth
    // all of them open; with one level more, the last BeginList is refused and ends the loop,
    // which leaves its fault to be read.
    for (size_t i = 1; ok && i < levels; ++i) ok = builder.BeginList();
    EXPECT_EQ(ok, levels == kMaxDepth) << levels;
    if (ok) {
      while (builder.depth() > 0) builder.End();
      builder.Finish();
    } else {
      EXPECT_EQ(builder.fault(), "nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    }
  }
}

// Runs under kFail so that counting the second 1 as a repeat would make Key return false. Both
// pairs must survive, in order.
TEST(TreeBuilderTest, NonTextKeysAreKeptAndNeverRepeat) {
  Tree tree;
  TreeBuilder builder(&tree, kFail);
  ASSERT_TRUE(builder.BeginMap());
  ASSERT_TRUE(builder.Key(Node::Int(1)));
  builder.Value(Node::Bool(true));
  ASSERT_TRUE(builder.Key(Node::Int(1)));
  builder.Value(Node::Bool(false));
  builder.End();
  builder.Finish();
  EXPECT_EQ(testing::Dump(tree.root()), "{(1:int):true,(1:int):false}");
}

}  // namespace
}  // namespace quillet::configstore

namespace quillet::configstore {
namespace {

// Also builds pieces of expected dumps: the prefix ",k" with 3 gives ",k3".
std::string numbered(std::string_view prefix, int i) {
  std::string key(prefix);
  key.append(std::to_string(i));
  return key;
}

// A builder over a fresh tree whose keys are copied into that tree.
class TreeBuilderRepeatsTest : public ::testing::Test {
 protected:
  // The result of BeginMap is not checked because the first level is within the default depth
  // limit.
  void Open(BuildOptions options) {
    builder_ = std::make_unique<TreeBuilder>(&tree_, options);
    builder_->BeginMap();
  }
  // Drops the result of Key, which is false only for a repeat under kFail. Tests of that rule
  // therefore make their own builder and check each call.
  void Key(std::string_view key) { builder_->Key(tree_.NewText(key)); }
  // A list of one map {key: value}, the shape of a block.
  void Block(std::string_view key, std::string_view inner, int value) {
    Key(key);
    builder_->BeginMapList();
    builder_->BeginMap();
    Key(inner);
    builder_->Value(Node::Int(value));
    // Closes the map first and then the list around it, which becomes the value of `key`.
    builder_->End();
    builder_->End();
  }
  // The whole number under `key` earlier in the innermost map, or -1.
  int64_t EarlierWhole(std::string_view key) {
    const Node* earlier = builder_->Earlier(key);
    return earlier != nullptr && earlier->kind() == Kind::kInt ? earlier->whole() : -1;
  }
  // Closes one container only, so a test must have closed all nested ones before.
  std::string Finish() {
    builder_->End();
    builder_->Finish();
    return testing::Dump(tree_.root());
  }

  // Declared before builder_ and so destroyed after it, because the builder keeps a pointer to the
  // tree.
  Tree tree_;
  std::unique_ptr<TreeBuilder> builder_;
};

TEST_F(TreeBuilderRepeatsTest, EarlierFindsTheFirstEntryOfTheInnermostMap) {
  Open({});
  EXPECT_EQ(builder_->Earlier("a"), nullptr);
  Key("a");
  builder_->Value(Node::Int(1));
  Key("a");
  builder_->Value(Node::Int(2));
  // Both entries are still held while the map is open, so the lookup gives the first value, 1. The
  // repeat is settled when the map closes, and the final dump shows 2.
  EXPECT_EQ(EarlierWhole("a"), 1);
  Key("m");
  builder_->BeginMap();
  EXPECT_EQ(builder_->Earlier("a"), nullptr);  // the outer map's keys do not count
  builder_->End();
  EXPECT_EQ(Finish(), "{a:2:int,m:{}}");
}

TEST_F(TreeBuilderRepeatsTest, EarlierInLargeMapsRemembersNewKeys) {
  Open({});
  for (int i = 0; i < 100; ++i) {
    std::string key = numbered("k", i);
    // The same names k0 to k39 exist in the outer map, so finding one here would mean that the
    // lookup had left the innermost map.
    ASSERT_EQ(builder_->Earlier(key), nullptr) << key;
    Key(key);
    builder_->Value(Node::Int(i));
  }
  for (int i : {0, 31, 32, 99}) EXPECT_EQ(EarlierWhole(numbered("k", i)), i);
  // A nested large map starts its own index.
  Key("inner");
  builder_->BeginMap();
  for (int i = 0; i < 40; ++i) {
    std::string key = numbered("k", i);
    ASSERT_EQ(builder_->Earlier(key), nullptr) << key;
    Key(key);
    builder_->Value(Node::Int(i));
  }
  builder_->End();
  // With the nested map closed, lookups must return to the outer map and find the key whose value
  // was delivered last.
  const Node* inner = builder_->Earlier("inner");
  EXPECT_TRUE(inner != nullptr && inner->IsMap());
  Finish();
}

// The loop's keys are all new and must pass; k1 then repeats the second member, once in a map of 3
// and once in a map of 40.
TEST_F(TreeBuilderRepeatsTest, FailPolicyFindsRepeatsInSmallAndLargeMaps) {
  for (int size : {3, 40}) {
    Tree tree;
    TreeBuilder builder(&tree, {.repeated_keys = RepeatedKeys::kFail});
    builder.BeginMap();
    for (int i = 0; i < size; ++i) {
      ASSERT_TRUE(builder.Key(tree.NewText(numbered("k", i)))) << i;
      builder.Value(Node::Int(i));
    }
    EXPECT_FALSE(builder.Key(tree.NewText("k1"))) << size;
    EXPECT_EQ(builder.fault(), "repeated key \"k1\"");
  }
}

// An offered key is checked and entered as Key would: in a small map at
// once, in a map with an index when settled, and it is a member only then.
TEST_F(TreeBuilderRepeatsTest, OfferedKeysAreCheckedWhenSettled) {
  for (int size : {3, 40, 200}) {
    Tree tree;
    TreeBuilder builder(&tree, {.repeated_keys = RepeatedKeys::kFail});
    builder.BeginMap();
    for (int i = 0; i < size; ++i) {
      ASSERT_TRUE(builder.OfferKey(tree.NewText(numbered("k", i)))) << i;
      // Only a map with an index puts the check off.
      EXPECT_EQ(builder.key_offered(), i > static_cast<int>(kSmallMap)) << i;
      // Settling comes before Value, because until then the key is not a member and the value
      // would have no place to go.
      ASSERT_TRUE(builder.SettleKey()) << i;
      EXPECT_FALSE(builder.key_offered());
      builder.Value(Node::Int(i));
    }
    EXPECT_EQ(builder.OpenMembers().size(), static_cast<size_t>(size));
    EXPECT_TRUE(builder.SettleKey());  // nothing offered
    const bool indexed = size > static_cast<int>(kSmallMap);
    // A small map refuses the repeat here, with nothing left to settle; an indexed map accepts the
    // offer and refuses it in SettleKey. Both ways end with the same fault and no added member.
    EXPECT_EQ(builder.OfferKey(tree.NewText("k1")), indexed) << size;
    EXPECT_EQ(builder.key_offered(), indexed) << size;
    EXPECT_EQ(builder.SettleKey(), !indexed);  // a small map has nothing offered
    EXPECT_EQ(builder.fault(), "repeated key \"k1\"");
    EXPECT_EQ(builder.OpenMembers().size(), static_cast<size_t>(size));
  }
}

TEST_F(TreeBuilderRepeatsTest, RepeatedMapListsAreJoinedWhenAsked) {
  Open({.append_map_lists = true});
  Block("a", "x", 1);
  Key("b");
  builder_->Value(Node::Int(0));
  Block("a", "y", 2);
  Block("a", "z", 3);
  EXPECT_EQ(Finish(), "{a:<{x:1:int},{y:2:int},{z:3:int}>,b:0:int}");
}

// The key "a" comes 50 times, each time followed by a new key, so the repeats are spread through a
// map of 100 entries. All 50 maps must end up in one list at the first position, in the order
// given.
TEST_F(TreeBuilderRepeatsTest, JoinedMapListsInLargeMaps) {
  Open({.append_map_lists = true});
  std::string expected = "{a:<";
  for (int i = 0; i < 50; ++i) {
    Block("a", "x", i);
    Key(numbered("k", i));
    builder_->Value(Node::Int(i));
    // The comma goes before each map but the first: i = 0 adds "{x:0:int}" and i = 1 adds
    // ",{x:1:int}".
    expected.append(i ? ",{x:" : "{x:").append(std::to_string(i)).append(":int}");
  }
  expected += ">";
  for (int i = 0; i < 50; ++i) {
    expected.append(numbered(",k", i)).append(numbered(":", i)).append(":int");
  }
  EXPECT_EQ(Finish(), expected.append("}"));
}

// The two lists are joined in place of the second one, and the later 7 then replaces the joined
// list, as it would any earlier value.
TEST_F(TreeBuilderRepeatsTest, LaterValueStillWinsOverJoinedMapLists) {
  Open({.append_map_lists = true});
  Block("a", "x", 1);
  Block("a", "y", 2);
  Key("a");
  builder_->Value(Node::Int(7));
  EXPECT_EQ(Finish(), "{a:7:int}");
}

TEST_F(TreeBuilderRepeatsTest, WithoutJoiningTheLastMapListWins) {
  Open({});
  Block("a", "x", 1);
  Block("a", "y", 2);
  EXPECT_EQ(Finish(), "{a:<{y:2:int}>}");
}

}  // namespace
}  // namespace quillet::configstore

namespace quillet::configstore {
namespace {

TEST(TreeBuilderMembersTest, EndReturnsTheClosedContainer) {
  Tree tree;
  TreeBuilder builder(&tree, {});
  ASSERT_TRUE(builder.BeginMap());
  builder.Key(Node::Text("a"));
  ASSERT_TRUE(builder.BeginList());
  builder.Value(Node::Text("x"));
  // The list is complete and readable while its parent map is still open.
  Node list = builder.End();
  EXPECT_EQ(testing::Dump(list), "[\"x\"]");
  Node root = builder.End();
  builder.Finish();
  EXPECT_EQ(testing::Dump(root), "{a:[\"x\"]}");
  EXPECT_EQ(testing::Dump(tree.root()), "{a:[\"x\"]}");
}

TEST(TreeBuilderMembersTest, OpenMembersAndDropLastMember) {
  Tree tree;
  TreeBuilder builder(&tree, {.repeated_keys = RepeatedKeys::kFail});
  ASSERT_TRUE(builder.BeginMap());
  builder.Key(Node::Text("a"));
  builder.Value(Node::Text("1"));
  // A pair the reader takes back, with a container value built meanwhile.
  builder.Key(Node());
  ASSERT_TRUE(builder.BeginMap());
  ASSERT_TRUE(builder.OpenMembers().empty());
  builder.Key(Node::Text("in"));
  builder.Value(Node::Text("2"));
  Node inner = builder.End();
  // The pair for "a" and the pair about to be dropped, whose value arrived when the nested map
  // closed.
  ASSERT_EQ(builder.OpenMembers().size(), 2u);
  EXPECT_EQ(builder.OpenMembers()[0].key.text(), "a");
  EXPECT_EQ(testing::Dump(builder.OpenMembers()[1].value), testing::Dump(inner));
  builder.DropLastMember();
  // The dropped pair leaves no trace, also not for the repeat check.
  EXPECT_TRUE(builder.Key(Node::Text("b")));
  // The nested map is still usable after its pair was dropped, because it was built in the tree
  // and the drop removes only the member that referred to it.
  builder.Value(inner);
  EXPECT_FALSE(builder.Key(Node::Text("a")));
  EXPECT_EQ(builder.fault(), "repeated key \"a\"");
}

// The builder against a plain list of pairs searched one by one, for maps
// below and above the size where the builder starts hashing, with keys
// repeated at random and pairs taken back at random.
TEST(TreeBuilderMembersTest, RepeatsAgreeWithAPlainListAtEverySize) {
  struct Policy {
    RepeatedKeys rule;
    bool drops;
  };
  for (Policy policy :
       {Policy{RepeatedKeys::kLaterWinsInPlace, true}, Policy{RepeatedKeys::kLaterWinsAtEnd, true},
        Policy{RepeatedKeys::kFail, false}}) {
    // The sizes around kSmallMap cover a map that just fits a scan and the first ones beyond it.
    for (size_t count :
         {size_t{5}, kSmallMap, kSmallMap + 1, kSmallMap + 2, size_t{300}, size_t{2000}}) {
      // Seeding with the count makes a failing run repeatable.
      std::mt19937 random(static_cast<uint32_t>(count));
      Tree tree;
      TreeBuilder builder(&tree, {.repeated_keys = policy.rule});
      ASSERT_TRUE(builder.BeginMap());
      std::vector<std::pair<std::string, std::string>> expected;
      bool failed = false;
      for (size_t i = 0; i < count && !failed; ++i) {
        // Distinct keys mostly; now and then one seen before.
        std::string key =
            numbered("k", static_cast<int>(random() % 4 == 0 ? random() % (i + 1) : i + 1000));
        std::string value = numbered("v", static_cast<int>(i));
        auto earlier = std::find_if(expected.begin(), expected.end(),
                                    [&](const auto& pair) { return pair.first == key; });
        if (policy.rule == RepeatedKeys::kFail && earlier != expected.end()) {
          EXPECT_FALSE(builder.Key(tree.NewText(key))) << count << " " << key;
          failed = true;
          break;
        }
        ASSERT_TRUE(builder.Key(tree.NewText(key)));
        builder.Value(tree.NewText(value));
        if (policy.drops && random() % 7 == 0) {
          builder.DropLastMember();
          continue;
        }
        if (earlier == expected.end()) {
          expected.emplace_back(key, value);
        } else if (policy.rule == RepeatedKeys::kLaterWinsInPlace) {
          earlier->second = value;
        } else {
          // The old pair is erased before the new one is appended, since appending may move the
          // vector's storage and invalidate `earlier`.
          expected.erase(earlier);
          expected.emplace_back(key, value);
        }
      }
      // After a refused key the top-level map is still open, so there is no finished tree to
      // compare.
      if (failed) continue;
      builder.End();
      builder.Finish();
      const Node& root = tree.root();
      ASSERT_EQ(root.size(), expected.size()) << count;
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(root.entries()[i].key.text(), expected[i].first) << count << " at " << i;
        EXPECT_EQ(root.entries()[i].value.text(), expected[i].second) << count << " at " << i;
        // Looks each key up as well as reading by position, because a closed map can carry the
        // index built while it was open, and that must agree with the settled order.
        const Node* found = root.Find(expected[i].first);
        ASSERT_NE(found, nullptr) << expected[i].first;
        EXPECT_EQ(found->text(), expected[i].second);
      }
      EXPECT_EQ(root.Find("absent"), nullptr);
    }
  }
}

}  // namespace
}  // namespace quillet::configstore
