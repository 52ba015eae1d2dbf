/*
 * Checks how an environment gathers scopes, comments and pairs, and how a configuration file turns
 * into them. The scope tests drive the environment directly. Most filling tests go through one
 * helper that writes JSON to a temporary directory, loads it, runs GetScopeEnv on a fresh
 * environment and copies out what the active scope holds. Pair order counts in the comparisons,
 * because both sides are vectors. Number formatting and failed loads are covered too.
 */
#include "drellenv/kvenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_support.h"

namespace quillet::drellenv {
namespace {

using testing::FakeEnvironment;
using testing::NoVariables;
using testing::TempDir;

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

// The first "app" gets a pair and a comment so that the empty second one shows replacement, not
// merging. AddScope destroys the old scope when it assigns over the map entry, so a KVScope
// pointer kept from before would dangle.
TEST(KVEnvironmentScopesTest, AddScopeReplacesSameNameAndActivates) {
  auto env = NewEnvironment();
  ASSERT_TRUE(env->AddScope(NewKVScope("app")).ok());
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
  ASSERT_TRUE(env->AddScope(NewKVScope("app")).ok());
  base::Status status;
  EXPECT_EQ(env->SetActiveScope("defaults", &status), env->Scopes["defaults"].get());
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(env->defaultScope, "defaults");

  // A failed lookup returns before defaultScope and Scope are assigned, so the scope chosen just
  // above stays active.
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
  ASSERT_TRUE(env->AddScope(NewKVScope("other")).ok());
  env->AddScopeComment("second");
  env->SetConfigValue("a", "2");
  EXPECT_EQ(env->Scopes["defaults"]->Comments, std::vector<std::string>{"first"});
  EXPECT_EQ(*env->Scopes["defaults"]->KVPair.Find("a"), "1");
  EXPECT_EQ(env->Scopes["other"]->Comments, std::vector<std::string>{"second"});
  EXPECT_EQ(*env->Scopes["other"]->KVPair.Find("a"), "2");
}

// Values are rounded to whole numbers with ties to even, so 1.5 and 2.5 both give 2, and large
// values are written in full without an exponent. The literal 9007199254740993.0 is 2^53 + 1,
// which a double cannot hold; it is already 9007199254740992 before FormatFloat sees it.
TEST(FormatFloatTest, PrintsLikePercentZeroPointZeroF) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char*> cases[] = {
      {8080, "8080"},
      {3.7, "4"},
      {0.5, "0"},  // ties go to the even neighbour
      {1.5, "2"},
      {2.5, "2"},
      {-2.5, "-2"},
      {-0.4, "-0"},  // the sign stays on a value rounding to zero
      {-0.0, "-0"},
      {0.0, "0"},
      {1e21, "1000000000000000000000"},
      {1e23, "99999999999999991611392"},  // the exact value of the nearest double
      {9007199254740993.0, "9007199254740992"},
      {-123456.5, "-123456"},
      {4611686018427387904.0, "4611686018427387904"},  // 2^62, past the whole-number route
      {4611686018427387392.0, "4611686018427387392"},  // the largest double below it
      {-4611686018427387392.0, "-4611686018427387392"},
      {inf, "+Inf"},
      {-inf, "-Inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatFloat(value), text) << text;
  EXPECT_EQ(FormatFloat(std::numeric_limits<double>::max()).size(), 309u);
}

// What one GetScopeEnv call on a JSON file leaves in a fresh environment.
struct Filled {
  base::Status status;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::string> comments;
  std::string out;
};

// Returns strings of its own because the environment, whose pairs point into section trees and its
// text pool, is destroyed when this function ends. GoogleTest's ASSERT macros need a function
// returning void, hence EXPECT for the load status.
Filled fill(const std::string& json, const std::string& key, const std::string& stage,
            const base::EnvironmentLookup& environment = NoVariables()) {
  TempDir dir;
  auto env = NewEnvironment();
  base::Status status;
  auto store = env->ConfigParse(dir.Write("app.json", json), environment, &status);
  EXPECT_TRUE(status.ok()) << status.message();
  Filled filled;
  std::string out;
  {
    base::Output output(base::Output::StringSink(&filled.out));
    filled.status = env->GetScopeEnv(*store, key, stage, output);
  }
  for (const Pair& pair : env->Scope->KVPair) filled.pairs.emplace_back(pair.key, pair.value);
  filled.comments = env->Scope->Comments;
  return filled;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;
// Fits only calls with key "defaults" and stage "dev". The blank at the end is part of the text
// GetScopeEnv builds.
const std::string kScopeComment = "# Scope is set to <defaults> stage is <dev> ";

// A number directly under the stage is refused, although the same number inside a map becomes a
// pair. The status is still ok and the scope comment is still recorded, since GetScopeEnv adds it
// before looking at the entry's kind.
TEST(GetScopeEnvTest, StageEntryKinds) {
  struct Case {
    const char* name;
    std::string stage_entry;
    Pairs pairs;
    std::string out;
  };
  const Case cases[] = {
      {"text_gives_pair_named_after_stage", R"("x")", {{"dev", "x"}}, ""},
      {"true", "true", {{"dev", "true"}}, ""},
      {"false", "false", {{"dev", "false"}}, ""},
      {"map_gives_its_entries",
       R"({"host":"h","port":8080})",
       {{"host", "h"}, {"port", "8080"}},
       ""},
      {"number_is_a_switch_error", "5", {}, "# default type switch error\n"},
      {"list_is_a_switch_error", R"(["a"])", {}, "# default type switch error\n"},
      {"null_is_a_switch_error", "null", {}, "# default type switch error\n"},
  };
  for (const Case& c : cases) {
    Filled filled = fill(R"({"defaults":{"dev":)" + c.stage_entry + "}}", "defaults", "dev");
    EXPECT_TRUE(filled.status.ok()) << c.name;
    EXPECT_EQ(filled.pairs, c.pairs) << c.name;
    EXPECT_EQ(filled.out, c.out) << c.name;
    EXPECT_EQ(filled.comments, std::vector<std::string>{kScopeComment}) << c.name;
  }
}

// GetScopeEnv returns its error before adding the scope comment, so a failed call leaves the scope
// untouched. Text or a list in place of the section fails with the same message as an absent one.
TEST(GetScopeEnvTest, MissingEmptyOrNonMapSectionRecordsNothing) {
  for (std::string section :
       {"", R"("defaults":{},)", R"("defaults":"text",)", R"("defaults":[1],)"}) {
    Filled filled = fill("{" + section + R"("other":{"dev":"x"}})", "defaults", "dev");
    EXPECT_EQ(filled.status.message(), "scope defaults not found") << section;
    EXPECT_TRUE(filled.comments.empty()) << section;
    EXPECT_TRUE(filled.pairs.empty()) << section;
  }
}

// Keys from the file are matched here in lower case: "DEV" is found as "dev" but not as "Dev",
// because Find compares the stage exactly. The pair takes its name from the stage passed in.
TEST(GetScopeEnvTest, StageIsMatchedExactly) {
  const std::string json = R"({"Defaults":{"DEV":"x","":"empty"}})";
  EXPECT_EQ(fill(json, "defaults", "Dev").pairs, Pairs{});
  EXPECT_EQ(fill(json, "defaults", "dev").pairs, (Pairs{{"dev", "x"}}));
  EXPECT_EQ(fill(json, "defaults", "").pairs, (Pairs{{"", "empty"}}));
  EXPECT_EQ(fill(json, "defaults", "prod").pairs, Pairs{});
  // The section is found whatever the case of the key; the comment keeps it.
  Filled filled = fill(json, "DeFaults", "dev");
  EXPECT_EQ(filled.comments,
            std::vector<std::string>{"# Scope is set to <DeFaults> stage is <dev> "});
}

// The variable replaces the file's whole section instead of merging with it, or a "host" pair
// would appear too. Its JSON keys are not lowered, so "dev" and "Dev" stay two entries and the
// exact match picks the first.
TEST(GetScopeEnvTest, SectionFromEnvironmentVariableKeepsItsCase) {
  FakeEnvironment environment{{"DEFAULTS", R"({"dev":{"Host":"from-env"},"Dev":"other"})"}};
  Filled filled =
      fill(R"({"defaults":{"dev":{"host":"from-file"}}})", "defaults", "dev", environment.Lookup());
  EXPECT_EQ(filled.pairs, (Pairs{{"Host", "from-env"}}));
}

// In the last case the pairs arrive as a=1, a=2, b=3, b=4. A repeated key keeps the place of its
// first arrival and takes the last value, which leaves a=2, b=4. A list with one element that
// cannot be joined is dropped whole and leaves a comment.
TEST(SetConfigValueMapTest, FlattensEveryKind) {
  struct Case {
    const char* name;
    std::string entry;
    Pairs pairs;
    std::vector<std::string> comments;  // after the scope comment
  };
  const Case cases[] = {
      {"text_list_joined", R"({"hosts":["a","b","c"]})", {{"hosts", "a,b,c"}}, {}},
      {"empty_list_empty_value", R"({"hosts":[]})", {{"hosts", ""}}, {}},
      {"mixed_plain_list", R"({"l":["a",true,2.5,false]})", {{"l", "a,true,2,false"}}, {}},
      {"list_with_null_not_handled",
       R"({"l":["a",null]})",
       {},
       {"config key->value was not handled type []any"}},
      {"list_of_lists_not_handled",
       R"({"l":[["a"]]})",
       {},
       {"config key->value was not handled type []any"}},
      {"list_of_maps_not_handled",
       R"({"l":[{"a":"b"}]})",
       {},
       {"config key->value was not handled type []any"}},
      {"numbers",
       R"({"port":8080,"half":2.5,"neg":-0.4})",
       {{"port", "8080"}, {"half", "2"}, {"neg", "-0"}},
       {}},
      {"null_not_handled",
       R"({"timeout":null,"a":"b"})",
       {{"a", "b"}},
       {"config key->value was not handled type <nil>"}},
      {"nested_maps_lose_outer_key",
       R"({"db":{"host":"h","port":1},"x":"y"})",
       {{"host", "h"}, {"port", "1"}, {"x", "y"}},
       {}},
      {"later_occurrence_wins_in_first_position",
       R"({"a":"1","m":{"a":"2","b":"3"},"b":"4"})",
       {{"a", "2"}, {"b", "4"}},
       {}},
  };
  for (const Case& c : cases) {
    Filled filled = fill(R"({"defaults":{"dev":)" + c.entry + "}}", "defaults", "dev");
    EXPECT_EQ(filled.pairs, c.pairs) << c.name;
    std::vector<std::string> comments{kScopeComment};
    comments.insert(comments.end(), c.comments.begin(), c.comments.end());
    EXPECT_EQ(filled.comments, comments) << c.name;
  }
}

// Each of the 9990 maps sets "k" again, so the innermost value, v9989, survives; "m" holds text
// only at the bottom and gives one pair. These 9991 pairs fill 156 batches of 64 and leave 7,
// among them v9989 and the leaf, so the result also depends on the partial batch set after the
// loop.
TEST(SetConfigValueMapTest, DeepNestingNeedsNoCallStack) {
  std::string entry;
  for (int i = 0; i < 9990; ++i) entry += R"({"k":"v)" + std::to_string(i) + R"(","m":)";
  entry += R"("leaf")";
  for (int i = 0; i < 9990; ++i) entry += "}";
  Filled filled = fill(R"({"defaults":{"dev":)" + entry + "}}", "defaults", "dev");
  EXPECT_EQ(filled.pairs, (Pairs{{"k", "v9989"}, {"m", "leaf"}}));
}

// GetScopeEnv does not switch scopes: the section "default" also fills the active scope, which is
// still "defaults". The second call overwrites b in place and leaves a alone, and each call adds
// its own scope comment.
TEST(GetScopeEnvTest, SecondFillingReplacesValuesAndKeepsComments) {
  TempDir dir;
  auto env = NewEnvironment();
  base::Status status;
  auto store = env->ConfigParse(
      dir.Write("a.json", R"({"defaults":{"dev":{"a":"1","b":"2"}},"default":{"dev":{"b":"3"}}})"),
      NoVariables(), &status);
  std::string out;
  base::Output output(base::Output::StringSink(&out));
  EXPECT_TRUE(env->GetScopeEnv(*store, "defaults", "dev", output).ok());
  EXPECT_TRUE(env->GetScopeEnv(*store, "default", "dev", output).ok());
  Pairs pairs;
  for (const Pair& pair : env->Scope->KVPair) pairs.emplace_back(pair.key, pair.value);
  EXPECT_EQ(pairs, (Pairs{{"a", "1"}, {"b", "3"}}));
  EXPECT_EQ(env->Scope->Comments.size(), 2u);
}

TEST(ConfigParseTest, FailureKeepsTheEarlierStore) {
  TempDir dir;
  auto env = NewEnvironment();
  base::Status status;
  auto first = env->ConfigParse(dir.Write("a.json", "{}"), NoVariables(), &status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(env->store(), first.get());
  EXPECT_EQ(first->ResolvedFile(), dir.path() + "/a.json");

  // No a.txt is written, yet the error names its type, so the type is checked before the file is
  // opened.
  const std::pair<std::string, std::string> failures[] = {
      {dir.path() + "/gone.json", "open " + dir.path() + "/gone.json: no such file or directory"},
      {dir.path() + "/a.txt", "Unsupported Config Type \"txt\""},
      {".", "Unsupported Config Type \"\""},
      {dir.Write("bad.json", "{"), "While parsing config: "},
  };
  for (const auto& [path, message] : failures) {
    EXPECT_EQ(env->ConfigParse(path, NoVariables(), &status), nullptr) << path;
    // Only the start is compared, because the parser's own words follow "While parsing config: ".
    EXPECT_EQ(status.message().substr(0, message.size()), message) << path;
    EXPECT_EQ(env->store(), first.get()) << path;
  }
}

}  // namespace
}  // namespace quillet::drellenv
