/*
 * Checks the completion functions by calling them directly on an environment command whose flags
 * are already set, without running it. Most tests write a configuration file into a temporary
 * directory, put its path in --configs through envWith, and compare the texts offered with those
 * expected. The environment is passed in, so a variable can replace a section of the file without
 * touching the process. One test goes through the completions attached to the flags instead, to
 * show that they use the environment of the global store.
 */
#include "cmd/completions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cmd/env.h"
#include "configstore/readers.h"
#include "test_support.h"

namespace quillet::cmd {
namespace {

using testing::FakeEnvironment;
using testing::NoVariables;
using testing::TempDir;
using Words = std::vector<std::string>;

// The environment command with its flags set as by `-c configs -s scopes`.
std::unique_ptr<cli::Command> envWith(const std::string& configs, const char* scopes = nullptr) {
  // The command keeps a pointer to the store and outlives this call, so the store has to be
  // static.
  static configstore::ConfigStore global_store(NoVariables());
  auto env = NewEnvCommand(&global_store,
                           [](const EnvOptions&, configstore::ConfigStore&, cli::Context&) {});
  // Set reaches the command's own flag, so the completion called later with this command sees the
  // value. It is read as a list value, so a comma in it would separate two files.
  EXPECT_TRUE(env->AcceptedFlags().Lookup("configs")->Set(configs).ok());
  // With null the flag keeps its declared value, the one name "default".
  if (scopes != nullptr) {
    EXPECT_TRUE(env->AcceptedFlags().Lookup("scopes")->Set(scopes).ok());
  }
  return env;
}

// A candidate is its text, a tab and a description: "plain\tsection in c.json" gives "plain".
// Without a tab, find returns npos and substr keeps the whole string.
Words textsOf(const cli::Completions& completions) {
  Words texts;
  for (const std::string& candidate : completions.candidates) {
    texts.push_back(candidate.substr(0, candidate.find('\t')));
  }
  return texts;
}

// The candidates are the extensions themselves, and the directive tells the shell to match files
// by them. The word "a" therefore does not narrow the list.
TEST(CompleteConfigFilesTest, OffersEverySupportedExtension) {
  auto env = envWith("");
  cli::Completions completions = CompleteConfigFiles(*env, "a");
  Words extensions;
  for (const configstore::Format& format : configstore::SupportedFormats()) {
    extensions.emplace_back(format.extension);
  }
  EXPECT_EQ(completions.candidates, extensions);
  EXPECT_EQ(completions.directive, cli::kDirectiveFileExtensions);
}

// Sections count as the run sees them: through the environment, as maps with
// entries, and by names that can be typed back as one list element.
TEST(CompleteScopesTest, OffersSectionsTheRunWouldFind) {
  TempDir dir;
  std::string path = dir.Write("c.json", R"({
    "plain": {"dev": {}},
    "fromtext": "{\"dev\": {}}",
    "shadowed": {"dev": {}},
    "emptymap": {},
    "list": [1],
    "a,b": {"dev": {}},
    "quote\"d": {"dev": {}},
    " padded": {"dev": {}},
    "tab\tname": {"dev": {}},
    "": {"dev": {}},
    "inner space": {"dev": {}}
  })");
  // The variable's name is the section's in upper case. Its text is no map, so it hides the map
  // that the file holds under "shadowed".
  FakeEnvironment environment{{"SHADOWED", "plain text"}};
  cli::Completions completions = CompleteScopes(*envWith(path), "", environment.Lookup());
  // "fromtext" counts because its text parses as a map with entries; white space inside a name is
  // no obstacle, only at its ends.
  EXPECT_EQ(textsOf(completions), (Words{"plain", "fromtext", "inner space"}));
  EXPECT_EQ(completions.candidates.front(), "plain\tsection in " + path);
  EXPECT_EQ(completions.directive, cli::kDirectiveNoFiles);
}

TEST(CompleteScopesTest, OnlyNamesStartingWithWord) {
  TempDir dir;
  std::string path = dir.Write("c.json", R"({"alpha": {"x": 1}, "beta": {"x": 1}})");
  EXPECT_EQ(textsOf(CompleteScopes(*envWith(path), "b", NoVariables())), Words{"beta"});
  // Matching respects case, so "B" does not find "beta".
  EXPECT_EQ(textsOf(CompleteScopes(*envWith(path), "B", NoVariables())), Words{});
}

TEST(CompleteStagesTest, KeysOfRequestedSectionsAsTheRunFindsThem) {
  TempDir dir;
  std::string path = dir.Write("c.json", R"({
    "defaults": {"dev": {}},
    "environment": {"prod": "x", "bad\nkey": {}, "a,b": {}},
    "extra": {"qa": {}},
    "unrequested": {"never": {}}
  })");
  FakeEnvironment environment{{"DEFAULTS", R"({"fromenv": {}})"}};
  cli::Completions completions = CompleteStages(*envWith(path, "extra"), "", environment.Lookup());
  // DEFAULTS replaces the file's section, so "fromenv" appears and "dev" does not. "prod" is
  // offered although its value is plain text, and "a,b" stays because --stages is a single text,
  // not a list.
  EXPECT_EQ(textsOf(completions), (Words{"fromenv", "prod", "a,b", "qa"}));
  EXPECT_EQ(completions.candidates.back(), "qa\tstage of extra in " + path);
  EXPECT_EQ(completions.directive, cli::kDirectiveNoFiles);
}

TEST(CompleteStagesTest, DefaultScopeIsRequestedWithoutScopesFlag) {
  TempDir dir;
  std::string path = dir.Write("c.json", R"({"default": {"dev": {}}, "other": {"qa": {}}})");
  EXPECT_EQ(textsOf(CompleteStages(*envWith(path), "", NoVariables())), Words{"dev"});
  // Naming another scope replaces the flag's default, yet "dev" remains: the section "default" is
  // among the requests made for every file.
  EXPECT_EQ(textsOf(CompleteStages(*envWith(path, "other"), "", NoVariables())),
            (Words{"dev", "qa"}));
}

// The flags carry their completions from their declaration; those that read
// files read them with the global store's environment.
TEST(EnvFlagCompletionsTest, DeclaredWithTheFlags) {
  TempDir dir;
  std::string path = dir.Write("c.json", R"({"plain": {"dev": {}}, "shadowed": {"dev": {}}})");
  FakeEnvironment environment{{"SHADOWED", "text"}, {"DEFAULTS", R"({"fromenv": {}})"}};
  configstore::ConfigStore global_store(environment.Lookup());
  auto env = NewEnvCommand(&global_store,
                           [](const EnvOptions&, configstore::ConfigStore&, cli::Context&) {});
  cli::FlagSet flags = env->AcceptedFlags();
  ASSERT_TRUE(flags.Lookup("configs")->Set(path).ok());
  // No environment is passed here, so what the completions read must come from their declaration.
  auto complete = [&](const char* flag) { return flags.Lookup(flag)->completion()(*env, ""); };
  EXPECT_EQ(complete("configs").directive, cli::kDirectiveFileExtensions);
  EXPECT_EQ(textsOf(complete("scopes")), Words{"plain"});
  EXPECT_EQ(textsOf(complete("stages")), Words{"fromenv"});
  EXPECT_EQ(complete("prefix").candidates, Words{});
  EXPECT_EQ(complete("prefix").directive, cli::kDirectiveNoFiles);
}

TEST(CompleteValuesTest, UnreadableFilesGiveNothing) {
  TempDir dir;
  dir.Write("bad.json", "{");
  dir.Mkdir("dir.json");
  // A missing file, broken JSON, a directory, a .txt name and a blank name each yield an empty
  // list instead of an error.
  for (std::string configs :
       {dir.path() + "/missing.json", dir.path() + "/bad.json", dir.path() + "/dir.json",
        dir.path() + "/app.txt", std::string(" ")}) {
    EXPECT_EQ(CompleteScopes(*envWith(configs), "", NoVariables()).candidates, Words{}) << configs;
    EXPECT_EQ(CompleteStages(*envWith(configs), "", NoVariables()).candidates, Words{}) << configs;
  }
}

}  // namespace
}  // namespace quillet::cmd
