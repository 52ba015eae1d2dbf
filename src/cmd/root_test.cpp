/*
 * Checks the exit status and error text of a run whose standard output cannot be written, and how
 * the command tree is put together. The two ExecuteTree tests give a fresh tree an output whose
 * sink fails and collect the error output in a string, which is compared only after a flush. The
 * other two look at a flag's completion in a fresh tree and at the identity of the process-wide
 * one.
 */
#include "cmd/root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace quillet::cmd {
namespace {

base::Output::Sink failingSink() {
  return [](std::string_view) { return base::Status::Error("write /dev/stdout: broken"); };
}

TEST(ExecuteTreeTest, FailedWriteOfSuccessfulRunEndsWithStatusOne) {
  std::string cfg, err_text;
  configstore::ConfigStore global_store(testing::NoVariables());
  auto root = NewRootCommand(&cfg, &global_store);
  base::Output out(failingSink());
  base::Output err(base::Output::StringSink(&err_text));
  EXPECT_EQ(ExecuteTree(*root, {"--help"}, out, err), 1);
  (void)err.Flush();
  EXPECT_EQ(err_text, "Error: write /dev/stdout: broken\n");
}

TEST(ExecuteTreeTest, FailedCommandIsNotReportedTwiceForItsWrite) {
  std::string cfg, err_text;
  configstore::ConfigStore global_store(testing::NoVariables());
  // A run that printed, failed to write it, and then reported a failure of
  // its own: that report is the only one.
  auto root = NewRootCommand(
      &cfg, &global_store, [](const EnvOptions&, configstore::ConfigStore&, cli::Context& context) {
        context.out << "# listing\n";
        (void)context.out.Flush();
        context.err << "Error: open gone.json: no such file or directory\n";
        // ExecuteTree adds a write failure only while the status is 0, so this 1 keeps the report
        // above the only text in err.
        context.exit_status = 1;
      });
  base::Output out(failingSink());
  base::Output err(base::Output::StringSink(&err_text));
  // Naming a file keeps initConfig from looking up the home directory, and a file that cannot be
  // loaded adds no message to err_text.
  EXPECT_EQ(ExecuteTree(*root, {"environment", "--config", "none.json"}, out, err), 1);
  (void)err.Flush();
  EXPECT_EQ(err_text, "Error: open gone.json: no such file or directory\n");
}

TEST(RootCommandTest, ConfigFlagCompletesConfigurationFiles) {
  std::string cfg;
  configstore::ConfigStore global_store(testing::NoVariables());
  auto root = NewRootCommand(&cfg, &global_store);
  const cli::Flag* config = root->AcceptedFlags().Lookup("config");
  ASSERT_TRUE(config->completion());
  EXPECT_EQ(config->completion()(*root, "").directive, cli::kDirectiveFileExtensions);
}

TEST(RootCommandTest, ProcessTreeIsBuiltOnceWithItsEnvironmentCommand) {
  EXPECT_EQ(&rootCmd(), &rootCmd());
  EXPECT_EQ(envCmd().parent(), &rootCmd());
  EXPECT_EQ(envCmd().CommandPath(), "quillet environment");
}

}  // namespace
}  // namespace quillet::cmd
