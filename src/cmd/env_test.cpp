#include "cmd/env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cmd/root.h"

namespace quillet::cmd {
namespace {

using Args = std::vector<std::string>;

// Runs a fresh tree whose environment run records the options it receives.
struct TreeRun {
  std::optional<EnvOptions> options;
  std::string cfg_file;
  int status = -1;
  std::string out, err;

  explicit TreeRun(const Args& args) {
    auto root = NewRootCommand(
        &cfg_file, [this](const EnvOptions& received, cli::Context&) { options = received; });
    base::Output out_stream(base::Output::StringSink(&out));
    base::Output err_stream(base::Output::StringSink(&err));
    status = ExecuteTree(*root, args, out_stream, err_stream);
    err_stream.Flush();
  }
};

struct OptionsCase {
  const char* name;
  Args args;
  Args configs;
  Args scopes;
  std::string stages;
  std::string prefix;
};

TEST(EnvironmentFlagsTest, RunReceivesFlagValues) {
  const OptionsCase cases[] = {
      {"Defaults", {"environment"}, {}, {"default"}, "", ""},
      {"AllFourShort",
       {"environment", "-c", "a.json", "-s", "x", "-e", "dev", "-p", "app_"},
       {"a.json"},
       {"x"},
       "dev",
       "app_"},
      {"AllFourLong",
       {"environment", "--configs=a.json,b.yaml", "--scopes", "x,y", "--stages", "prod",
        "--prefix="},
       {"a.json", "b.yaml"},
       {"x", "y"},
       "prod",
       ""},
      {"ListsAppendAfterFirst",
       {"environment", "-s", "a", "-s", "b,c"},
       {},
       {"a", "b", "c"},
       "",
       ""},
      {"ConfigsInOrder",
       {"environment", "-c", "2.json", "-c", "1.json"},
       {"2.json", "1.json"},
       {"default"},
       "",
       ""},
      {"QuotedCommaIsOneScope", {"environment", "-s", "\"x,y\""}, {}, {"x,y"}, "", ""},
      {"EmptyValueGivesNoScopes", {"environment", "-s", ""}, {}, {}, "", ""},
      {"PairOfQuotesArrivesAsNoScopes", {"environment", "-s", "\"\""}, {}, {}, "", ""},
      {"BlanksKept", {"environment", "-s", " a ,b "}, {}, {" a ", "b "}, "", ""},
      {"EmptyStage", {"environment", "--stages="}, {}, {"default"}, "", ""},
      {"EqualsStage", {"environment", "-e="}, {}, {"default"}, "=", ""},
      {"LastStageWins", {"environment", "-e", "dev", "-edev2"}, {}, {"default"}, "dev2", ""},
      {"FlagsBeforeCommandWord", {"-c", "a.json", "environment"}, {"a.json"}, {"default"}, "", ""},
      {"WordsIgnored", {"environment", "extra", "-e", "dev", "words"}, {}, {"default"}, "dev", ""},
      {"ValueLooksLikeFlag", {"environment", "-p", "-e"}, {}, {"default"}, "", "-e"},
      {"StageNotTrimmed", {"environment", "-e", " Dev "}, {}, {"default"}, " Dev ", ""},
  };
  for (const OptionsCase& c : cases) {
    TreeRun run(c.args);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    ASSERT_TRUE(run.options.has_value()) << c.name;
    EXPECT_EQ(run.options->configs, c.configs) << c.name;
    EXPECT_EQ(run.options->scopes, c.scopes) << c.name;
    EXPECT_EQ(run.options->stages, c.stages) << c.name;
    EXPECT_EQ(run.options->prefix, c.prefix) << c.name;
  }
}

TEST(EnvironmentFlagsTest, RunNotCalledForHelpOrErrors) {
  for (const Args& args : {Args{"environment", "-h"}, Args{"environment", "--bogus"},
                           Args{"environment", "-s", "\"open"}, Args{"help", "environment"},
                           Args{"-t", "environment"}}) {
    TreeRun run(args);
    EXPECT_FALSE(run.options.has_value()) << args.back();
  }
}

TEST(EnvironmentFlagsTest, ConfigFlagBoundOnEitherSideOfCommandWord) {
  EXPECT_EQ(TreeRun({"--config", "x.yaml", "environment"}).cfg_file, "x.yaml");
  EXPECT_EQ(TreeRun({"environment", "--config=y.yaml"}).cfg_file, "y.yaml");
  EXPECT_EQ(TreeRun({"environment"}).cfg_file, "");
}

TEST(EnvironmentFlagsTest, FlagsRegisteredInOrder) {
  auto env = NewEnvCommand();
  EXPECT_TRUE(env->Runnable());
  std::vector<std::string> names;
  cli::FlagSet flags = env->AcceptedFlags();
  for (const cli::Flag* flag : flags.flags()) names.push_back(flag->name());
  EXPECT_EQ(names, (Args{"configs", "prefix", "scopes", "stages"}));
}

}  // namespace
}  // namespace quillet::cmd
