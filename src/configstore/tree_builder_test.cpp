#include "configstore/tree_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tree_dump.h"

namespace quillet::configstore {
namespace {

// One event of a reader, as a test writes it: "{" "[" "<" open a map, a list
// or a list of maps, "}" closes, "k:NAME" is a key, anything else a text value.
bool feed(TreeBuilder* builder, Tree* tree, const std::vector<std::string>& events) {
  for (const std::string& event : events) {
    if (event == "{") {
      if (!builder->BeginMap()) return false;
    } else if (event == "[") {
      if (!builder->BeginList()) return false;
    } else if (event == "<") {
      if (!builder->BeginMapList()) return false;
    } else if (event == "}") {
      builder->End();
    } else if (event.starts_with("k:")) {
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

constexpr BuildOptions kInPlace{};
constexpr BuildOptions kAtEnd{.repeated_keys = RepeatedKeys::kLaterWinsAtEnd};
constexpr BuildOptions kFail{.repeated_keys = RepeatedKeys::kFail};
constexpr BuildOptions kFolding{.fold_keys = true};

std::vector<std::string> manyKeysThenRepeat(const std::string& repeated) {
  std::vector<std::string> events{"{"};
  for (int i = 0; i < 40; ++i) events.insert(events.end(), {"k:k" + std::to_string(i), "v"});
  events.insert(events.end(), {"k:" + repeated, "later", "}"});
  return events;
}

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
    bool ok = builder.BeginMap() && builder.Key(tree.NewText("a"));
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
