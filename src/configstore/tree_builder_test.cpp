#include "configstore/tree_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_dump.h"

namespace quillet::configstore {
namespace {

std::string numbered(std::string_view prefix, int i) {
  std::string key(prefix);
  key.append(std::to_string(i));
  return key;
}

// A builder over a fresh tree whose keys are copied into that tree.
class TreeBuilderTest : public ::testing::Test {
 protected:
  void Open(BuildOptions options) {
    builder_ = std::make_unique<TreeBuilder>(&tree_, options);
    builder_->BeginMap();
  }
  void Key(std::string_view key) { builder_->Key(tree_.NewText(key)); }
  // A list of one map {key: value}, the shape of a block.
  void Block(std::string_view key, std::string_view inner, int value) {
    Key(key);
    builder_->BeginMapList();
    builder_->BeginMap();
    Key(inner);
    builder_->Value(Node::Int(value));
    builder_->End();
    builder_->End();
  }
  // The whole number under `key` earlier in the innermost map, or -1.
  int64_t EarlierWhole(std::string_view key) {
    const Node* earlier = builder_->Earlier(key);
    return earlier != nullptr && earlier->kind() == Kind::kInt ? earlier->whole() : -1;
  }
  std::string Finish() {
    builder_->End();
    builder_->Finish();
    return testing::Dump(tree_.root());
  }

  Tree tree_;
  std::unique_ptr<TreeBuilder> builder_;
};

TEST_F(TreeBuilderTest, EarlierFindsTheFirstEntryOfTheInnermostMap) {
  Open({});
  EXPECT_EQ(builder_->Earlier("a"), nullptr);
  Key("a");
  builder_->Value(Node::Int(1));
  Key("a");
  builder_->Value(Node::Int(2));
  EXPECT_EQ(EarlierWhole("a"), 1);
  Key("m");
  builder_->BeginMap();
  EXPECT_EQ(builder_->Earlier("a"), nullptr);  // the outer map's keys do not count
  builder_->End();
  EXPECT_EQ(Finish(), "{a:2:int,m:{}}");
}

TEST_F(TreeBuilderTest, EarlierInLargeMapsRemembersNewKeys) {
  Open({});
  for (int i = 0; i < 100; ++i) {
    std::string key = numbered("k", i);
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
  const Node* inner = builder_->Earlier("inner");
  EXPECT_TRUE(inner != nullptr && inner->IsMap());
  Finish();
}

TEST_F(TreeBuilderTest, FailPolicyFindsRepeatsInSmallAndLargeMaps) {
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

TEST_F(TreeBuilderTest, RepeatedMapListsAreJoinedWhenAsked) {
  Open({.append_map_lists = true});
  Block("a", "x", 1);
  Key("b");
  builder_->Value(Node::Int(0));
  Block("a", "y", 2);
  Block("a", "z", 3);
  EXPECT_EQ(Finish(), "{a:<{x:1:int},{y:2:int},{z:3:int}>,b:0:int}");
}

TEST_F(TreeBuilderTest, JoinedMapListsInLargeMaps) {
  Open({.append_map_lists = true});
  std::string expected = "{a:<";
  for (int i = 0; i < 50; ++i) {
    Block("a", "x", i);
    Key(numbered("k", i));
    builder_->Value(Node::Int(i));
    expected.append(i ? ",{x:" : "{x:").append(std::to_string(i)).append(":int}");
  }
  expected += ">";
  for (int i = 0; i < 50; ++i) {
    expected.append(numbered(",k", i)).append(numbered(":", i)).append(":int");
  }
  EXPECT_EQ(Finish(), expected.append("}"));
}

TEST_F(TreeBuilderTest, LaterValueStillWinsOverJoinedMapLists) {
  Open({.append_map_lists = true});
  Block("a", "x", 1);
  Block("a", "y", 2);
  Key("a");
  builder_->Value(Node::Int(7));
  EXPECT_EQ(Finish(), "{a:7:int}");
}

TEST_F(TreeBuilderTest, WithoutJoiningTheLastMapListWins) {
  Open({});
  Block("a", "x", 1);
  Block("a", "y", 2);
  EXPECT_EQ(Finish(), "{a:<{y:2:int}>}");
}

}  // namespace
}  // namespace quillet::configstore
