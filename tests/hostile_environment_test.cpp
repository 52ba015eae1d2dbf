// Whole-program runs in a hostile environment: variables that replace
// sections with bad or very large text, odd home directories and user
// configuration files that must never be read, and a standard output that is
// closed or stops reading. Each gives a clear error or the documented
// behaviour, never a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "program_runner.h"
#include "test_support.h"

namespace quillet::testing {
namespace {

constexpr char kApp[] =
    R"({"defaults": {"dev": {"host": "h"}}, "environments": {"dev": {"debug": true}}})";

const std::string kEnvironmentsListing =
    "# Scope is set to <environments> stage is <dev> \n"
    "# No scope <environment> set in config - app.json\n"
    "export DEBUG=\"true\"\n"
    "# No scope <default> set in config - app.json\n";

const std::string kListing =
    "# config file - app.json\n"
    "# Scope is set to <defaults> stage is <dev> \n"
    "# No scope <default> set in config - app.json\n"
    "export HOST=\"h\"\n" +
    kEnvironmentsListing;

// A JSON object of about 110 KB: environment strings are capped at 128 KB.
std::string largeSection() {
  std::string json = R"({"dev": {)";
  for (int i = 0; i < 5000; ++i) {
    if (i > 0) json += ",";
    json.append("\"k").append(std::to_string(i)).append("\": \"vvvvvvvvvv\"");
  }
  return json + "}}";
}

enum class HomeKind { kDirectory, kRelative, kRegularFile };

struct HostileCase {
  const char* name;
  std::map<std::string, std::string> vars = {};
  HomeKind home = HomeKind::kDirectory;
  // Links made in the home directory: name -> target.
  std::map<std::string, std::string> home_links = {};
  bool home_fifo = false;  // .quillet.json is a named pipe without writer
  std::string out = kListing;
  std::string err = "";
  int status = 0;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileEnvironmentTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileEnvironmentTest, GivesTheDocumentedResult) {
  const HostileCase& c = GetParam();
  TempDir work, home;
  work.Write("app.json", kApp);
  for (const auto& [name, target] : c.home_links) {
    std::filesystem::create_symlink(target, home.path() + "/" + name);
  }
  if (c.home_fifo) {
    ASSERT_EQ(mkfifo((home.path() + "/.quillet.json").c_str(), 0600), 0);
  }
  RunOptions options;
  options.clear_env = true;
  options.cwd = work.path();
  options.env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  switch (c.home) {
    case HomeKind::kDirectory:
      options.env["HOME"] = home.path();
      break;
    case HomeKind::kRelative:
      options.env["HOME"] = "relative/home";
      break;
    case HomeKind::kRegularFile:
      options.env["HOME"] = work.path() + "/app.json";
      break;
  }
  for (const auto& [name, value] : c.vars) options.env[name] = value;
  RunResult result = RunQuillet({"environment", "-c", "app.json", "-e", "dev"}, options);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.status);
}

std::string largeListing() {
  std::string listing =
      "# config file - app.json\n"
      "# Scope is set to <defaults> stage is <dev> \n"
      "# No scope <default> set in config - app.json\n";
  for (int i = 0; i < 5000; ++i)
    listing.append("export K").append(std::to_string(i)).append("=\"vvvvvvvvvv\"\n");
  return listing + kEnvironmentsListing;
}

const HostileCase kHostileCases[] = {
    {.name = "MalformedJsonInSectionVariableHidesTheSection",
     .vars = {{"DEFAULTS", R"({"dev": )"}},
     .out = "# config file - app.json\n"
            "# No scope <defaults> set in config - app.json\n"
            "# No scope <default> set in config - app.json\n" +
            kEnvironmentsListing},
    {.name = "LargeSectionVariableReplacesTheSection",
     .vars = {{"DEFAULTS", largeSection()}},
     .out = largeListing()},
    {.name = "RelativeHomeFindsNothing", .home = HomeKind::kRelative},
    {.name = "HomeThatIsAFileFindsNothing", .home = HomeKind::kRegularFile},
    {.name = "UserConfigThatIsANamedPipeIsNotRead", .home_fifo = true},
    {.name = "UserConfigThatIsADeviceIsNotRead", .home_links = {{".quillet.json", "/dev/zero"}}},
    {.name = "UserConfigInASymlinkLoopIsNotRead",
     .home_links = {{".quillet.json", ".quillet.json"}}},
};
INSTANTIATE_TEST_SUITE_P(Hostile, HostileEnvironmentTest, ::testing::ValuesIn(kHostileCases),
                         CaseName());

// Runs a shell line with the binary as $0 and returns what it prints.
RunResult runShell(const std::string& line) {
  TempDir work;
  work.Write("app.json", kApp);
  RunOptions options;
  options.cwd = work.path();
  return RunProgram("/bin/sh", {"-c", line, QuilletBinary()}, options);
}

TEST(HostileOutputTest, ClosedStandardOutputIsAnError) {
  RunResult result = runShell("\"$0\" environment -c app.json -e dev >&-; echo \"status $?\"");
  EXPECT_EQ(result.out, "status 1\n");
  EXPECT_EQ(result.err, "Error: write /dev/stdout: bad file descriptor\n");
}

// A reader that stops early ends a large listing by SIGPIPE, as every
// pipeline tool does; a listing that fits the pipe is written whole.
TEST(HostileOutputTest, PipeClosedEarlyEndsTheRunWithoutAHang) {
  RunResult small = runShell(
      "{ \"$0\" environment -c app.json -e dev; echo \"status $?\" >&2; } | head -c 1 >/dev/null");
  EXPECT_EQ(small.err, "status 0\n");
  TempDir work;
  std::string big = R"({"defaults": {"dev": {)";
  for (int i = 0; i < 20000; ++i) {
    if (i > 0) big += ",";
    big.append("\"k").append(std::to_string(i)).append("\": \"v\"");
  }
  work.Write("big.json", big + "}}}");
  RunOptions options;
  options.cwd = work.path();
  RunResult large = RunProgram(
      "/bin/sh",
      {"-c",
       "{ \"$0\" environment -c big.json -e dev; echo \"status $?\" >&2; } | head -c 1 >/dev/null",
       QuilletBinary()},
      options);
  EXPECT_EQ(large.err, "status 141\n");
}

}  // namespace
}  // namespace quillet::testing
