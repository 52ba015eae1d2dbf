#include "cmd/root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::cmd {
namespace {

base::Output::Sink failingSink() {
  return [](std::string_view) { return base::Status::Error("write /dev/stdout: broken"); };
}

TEST(ExecuteTreeTest, FailedWriteOfSuccessfulRunEndsWithStatusOne) {
  std::string cfg, err_text;
  auto root = NewRootCommand(&cfg);
  base::Output out(failingSink());
  base::Output err(base::Output::StringSink(&err_text));
  EXPECT_EQ(ExecuteTree(*root, {"--help"}, out, err), 1);
  err.Flush();
  EXPECT_EQ(err_text, "Error: write /dev/stdout: broken\n");
}

TEST(ExecuteTreeTest, FailedCommandIsNotReportedTwiceForItsWrite) {
  std::string cfg, err_text;
  auto root = NewRootCommand(&cfg);
  base::Output out(failingSink());
  base::Output err(base::Output::StringSink(&err_text));
  EXPECT_EQ(ExecuteTree(*root, {"bogus"}, out, err), 1);
  err.Flush();
  EXPECT_EQ(err_text.find("broken"), std::string::npos);
}

TEST(RootCommandTest, ProcessTreeIsBuiltOnceWithItsEnvironmentCommand) {
  EXPECT_EQ(&rootCmd(), &rootCmd());
  EXPECT_EQ(envCmd().parent(), &rootCmd());
  EXPECT_EQ(envCmd().CommandPath(), "quillet environment");
}

}  // namespace
}  // namespace quillet::cmd
