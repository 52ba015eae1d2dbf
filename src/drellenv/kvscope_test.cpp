/*
 * Checks that a scope fresh from NewKVScope carries its name and no pairs, comments or linked
 * scope.
 */
#include "drellenv/kvscope.h"

#include <gtest/gtest.h>

namespace quillet::drellenv {
namespace {

TEST(KVScopeTest, NewScopeIsEmpty) {
  auto scope = NewKVScope("app");
  EXPECT_EQ(scope->Scope, "app");
  EXPECT_TRUE(scope->KVPair.empty());
  EXPECT_TRUE(scope->Comments.empty());
  EXPECT_EQ(scope->Nextscope, nullptr);
}

}  // namespace
}  // namespace quillet::drellenv
