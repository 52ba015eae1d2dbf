#include "drellenv/kvscope.h"

#include <gtest/gtest.h>

#include "drellenv/kvenv.h"

namespace quillet::drellenv {
namespace {

TEST(KVScopeTest, NewScopeIsEmpty) {
  auto scope = NewKVScope("app");
  EXPECT_EQ(scope->Scope, "app");
  EXPECT_TRUE(scope->KVPair.empty());
  EXPECT_TRUE(scope->Comments.empty());
  EXPECT_EQ(scope->Nextscope, nullptr);
}

TEST(KVEnvironmentScopesTest, NewEnvironmentHasActiveDefaults) {
  auto env = NewEnvironment();
  ASSERT_EQ(env->Scopes.size(), 1u);
  ASSERT_NE(env->Scope, nullptr);
  EXPECT_EQ(env->Scope->Scope, "defaults");
  EXPECT_EQ(env->defaultScope, "defaults");
  EXPECT_TRUE(env->Scope->KVPair.empty());
  EXPECT_TRUE(env->Scope->Comments.empty());
  EXPECT_EQ(env->store(), nullptr);
}

TEST(KVEnvironmentScopesTest, AddScopeReplacesSameNameAndActivates) {
  auto env = NewEnvironment();
  env->AddScope(NewKVScope("app"));
  env->SetConfigValue("k", "v");
  env->AddScopeComment("note");
  ASSERT_TRUE(env->AddScope(NewKVScope("app")).ok());
  EXPECT_EQ(env->Scope->Scope, "app");
  EXPECT_EQ(env->defaultScope, "app");
  EXPECT_TRUE(env->Scope->KVPair.empty());
  EXPECT_TRUE(env->Scope->Comments.empty());
  EXPECT_EQ(env->Scopes.size(), 2u);
}

TEST(KVEnvironmentScopesTest, AddNilScopeFailsAndChangesNothing) {
  auto env = NewEnvironment();
  base::Status status = env->AddScope(nullptr);
  EXPECT_EQ(status.message(), "nil scope");
  EXPECT_EQ(env->Scope->Scope, "defaults");
  EXPECT_EQ(env->Scopes.size(), 1u);
}

TEST(KVEnvironmentScopesTest, SetActiveScope) {
  auto env = NewEnvironment();
  env->AddScope(NewKVScope("app"));
  base::Status status;
  EXPECT_EQ(env->SetActiveScope("defaults", &status), env->Scopes["defaults"].get());
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(env->defaultScope, "defaults");

  EXPECT_EQ(env->SetActiveScope("missing", &status), nullptr);
  EXPECT_EQ(status.message(), "unable to set active scope. missing doesn't exist");
  EXPECT_EQ(env->Scope->Scope, "defaults");
  EXPECT_TRUE(env->scopeExists("app"));
  EXPECT_FALSE(env->scopeExists("App"));
}

TEST(KVEnvironmentScopesTest, CommentsAndPairsGoToTheActiveScope) {
  auto env = NewEnvironment();
  env->AddScopeComment("first");
  env->SetConfigValue("a", "1");
  env->AddScope(NewKVScope("other"));
  env->AddScopeComment("second");
  env->SetConfigValue("a", "2");
  EXPECT_EQ(env->Scopes["defaults"]->Comments, std::vector<std::string>{"first"});
  EXPECT_EQ(*env->Scopes["defaults"]->KVPair.Find("a"), "1");
  EXPECT_EQ(env->Scopes["other"]->Comments, std::vector<std::string>{"second"});
  EXPECT_EQ(*env->Scopes["other"]->KVPair.Find("a"), "2");
}

}  // namespace
}  // namespace quillet::drellenv
