#include "configstore/tree_builder.h"

#include <gtest/gtest.h>

#include "tree_dump.h"

namespace quillet::configstore {
namespace {

TEST(TreeBuilderTest, EndReturnsTheClosedContainer) {
  Tree tree;
  TreeBuilder builder(&tree, {});
  ASSERT_TRUE(builder.BeginMap());
  builder.Key(Node::Text("a"));
  ASSERT_TRUE(builder.BeginList());
  builder.Value(Node::Text("x"));
  Node list = builder.End();
  EXPECT_EQ(testing::Dump(list), "[\"x\"]");
  Node root = builder.End();
  builder.Finish();
  EXPECT_EQ(testing::Dump(root), "{a:[\"x\"]}");
  EXPECT_EQ(testing::Dump(tree.root()), "{a:[\"x\"]}");
}

TEST(TreeBuilderTest, OpenMembersAndDropLastMember) {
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
  ASSERT_EQ(builder.OpenMembers().size(), 2u);
  EXPECT_EQ(builder.OpenMembers()[0].key.text(), "a");
  EXPECT_EQ(testing::Dump(builder.OpenMembers()[1].value), testing::Dump(inner));
  builder.DropLastMember();
  // The dropped pair leaves no trace, also not for the repeat check.
  EXPECT_TRUE(builder.Key(Node::Text("b")));
  builder.Value(inner);
  EXPECT_FALSE(builder.Key(Node::Text("a")));
  EXPECT_EQ(builder.fault(), "repeated key \"a\"");
}

}  // namespace
}  // namespace quillet::configstore
