// Whole-program tests of TOML files: every kind of value through the
// environment command, and the documents that fail a run, with what was
// printed before the failure kept.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli_texts.h"
#include "program_runner.h"
#include "test_support.h"

namespace quillet::testing {
namespace {

std::string fixture(const std::string& name) {
  return ReadFileBytes(SourcePath("tests/fixtures/toml/" + name));
}

// Runs quillet in a fresh directory holding `files`, with an empty HOME and
// no variable but PATH.
RunResult runWith(const std::vector<std::pair<std::string, std::string>>& files,
                  const std::vector<std::string>& args) {
  TempDir work, home;
  for (const auto& [name, content] : files) work.Write(name, content);
  RunOptions options;
  options.clear_env = true;
  options.cwd = work.path();
  options.env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  options.env["HOME"] = home.path();
  return RunQuillet(args, options);
}

TEST(TomlEnvironmentTest, EveryKindOfValue) {
  RunResult result = runWith({{"kinds.toml", fixture("kinds.toml")}},
                             {"environment", "-c", "kinds.toml", "-e", "dev"});
  // The ints, dates and times and the array of tables are comments; floats
  // inside maps are rounded, dotted keys and inline tables flattened.
  EXPECT_EQ(result.out,
            "# config file - kinds.toml\n"
            "# Scope is set to <defaults> stage is <dev> \n"
            "# config key->value was not handled type int64\n"
            "# config key->value was not handled type datetime\n"
            "# config key->value was not handled type localdatetime\n"
            "# config key->value was not handled type date\n"
            "# config key->value was not handled type time\n"
            "# config key->value was not handled type []any\n"
            "# No scope <default> set in config - kinds.toml\n"
            "export HOST=\"localhost\"\n"
            "export DEBUG=\"true\"\n"
            "export RATIO=\"2\"\n"
            "export BIG=\"1000000000000000000000\"\n"
            "export UP=\"+Inf\"\n"
            "export DOWN=\"-Inf\"\n"
            "export ODD=\"NaN\"\n"
            "export HOSTS=\"a,b,c\"\n"
            "export USER=\"admin\"\n"
            "export SIZE=\"10\"\n"
            "# Scope is set to <environments> stage is <dev> \n"
            "# No scope <environment> set in config - kinds.toml\n"
            "export DEV=\"plain\"\n"
            "# No scope <default> set in config - kinds.toml\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// Tables 9999 levels deep (the root, defaults, dev and 9996 more) are read,
// folded and flattened without running out of stack.
TEST(TomlEnvironmentTest, DeeplyNestedTables) {
  std::string key = "k";
  for (int i = 1; i < 9997; ++i) key += ".k";
  RunResult result = runWith({{"deep.toml", "[defaults.dev]\n" + key + " = \"deep\"\n"}},
                             {"environment", "-c", "deep.toml", "-e", "dev", "-s", ""});
  EXPECT_EQ(result.out,
            "# config file - deep.toml\n"
            "# Scope is set to <defaults> stage is <dev> \n"
            "# No scope <default> set in config - deep.toml\n"
            "export K=\"deep\"\n"
            "# No scope <environments> set in config - deep.toml\n"
            "# No scope <environment> set in config - deep.toml\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// The user configuration file may be TOML; one that fails to parse is ignored
// without a word.
TEST(TomlEnvironmentTest, UserConfigurationFile) {
  const std::pair<std::string, bool> cases[] = {
      {"[defaults]\ndev = \"x\"\n", true},
      {"[.]\n", false},
  };
  for (const auto& [content, announced] : cases) {
    TempDir work, home;
    home.Write(".quillet.toml", content);
    RunOptions options;
    options.clear_env = true;
    options.cwd = work.path();
    options.env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
    options.env["HOME"] = home.path();
    RunResult result = RunQuillet({"environment"}, options);
    EXPECT_EQ(result.out, "") << content;
    EXPECT_EQ(result.err, announced ? "Using config file: " + home.path() + "/.quillet.toml\n" : "")
        << content;
    EXPECT_EQ(result.status, 0) << content;
  }
}

struct InvalidCase {
  const char* name;
  const char* fixture;
  std::string message;  // after "FILE:"
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

class TomlInvalidTest : public ::testing::TestWithParam<InvalidCase> {};

// Each invalid file ends the run with status 1 after the listing of the
// file read before it.
TEST_P(TomlInvalidTest, FailsTheRunAndKeepsEarlierOutput) {
  const InvalidCase& c = GetParam();
  const std::string good = "[defaults.dev]\nhost = \"localhost\"\n";
  RunResult result = runWith({{"good.toml", good}, {"bad.toml", fixture(c.fixture)}},
                             {"environment", "-c", "good.toml,bad.toml", "-e", "dev", "-s", ""});
  EXPECT_EQ(result.out,
            "# config file - good.toml\n"
            "# Scope is set to <defaults> stage is <dev> \n"
            "# No scope <default> set in config - good.toml\n"
            "export HOST=\"localhost\"\n"
            "# No scope <environments> set in config - good.toml\n"
            "# No scope <environment> set in config - good.toml\n");
  EXPECT_EQ(result.err, "Error: While parsing config: bad.toml:" + c.message + "\n");
  EXPECT_EQ(result.status, 1);
}

const InvalidCase kInvalidCases[] = {
    {"DuplicateKey", "invalid/duplicate_key.toml", "2:1: key \"name\" defined twice"},
    {"DuplicateTable", "invalid/duplicate_table.toml", "4:2: table \"server\" defined twice"},
    {"DuplicateInlineKey", "invalid/duplicate_inline_key.toml", "2:14: key \"c\" defined twice"},
    {"IntegerOverflow", "invalid/overflow.toml", "1:9: integer outside the signed 64-bit range"},
    {"BadDate", "invalid/bad_date.toml", "1:7: day out of range for its month in a date"},
    {"BadTime", "invalid/bad_time.toml", "1:5: hour out of range in a time"},
    {"InvalidUtf8", "invalid/invalid_utf8.toml", "1:6: invalid UTF-8"},
    {"ControlCharacter", "invalid/control_character.toml",
     "1:10: control character U+0007 in a string"},
    {"UnclosedArray", "invalid/unclosed_array.toml",
     "2:1: array not closed before the end of the file"},
    // Headers that tripped assertions inside the library this reader replaced.
    {"EmptyHeader", "invalid/empty_header.toml", "1:2: expected a key, found '.'"},
    {"UnclosedHeader", "invalid/unclosed_header.toml",
     "1:8: expected ']' to close the header, found the end of the line"},
    {"BadHeaderCharacter", "invalid/bad_header_char.toml",
     "1:3: expected ']' to close the header, found '!'"},
    {"BadFirstHeaderCharacter", "invalid/bad_first_char.toml", "1:2: expected a key, found '!'"},
    {"NonAsciiHeader", "invalid/non_ascii_header.toml",
     "1:5: expected ']' to close the header, found 'é'"},
};
INSTANTIATE_TEST_SUITE_P(Files, TomlInvalidTest, ::testing::ValuesIn(kInvalidCases), CaseName());

}  // namespace
}  // namespace quillet::testing
