// Whole-program tests of the help screens and usage blocks: every screen is
// compared byte for byte, with the exit status and the other stream.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli_texts.h"
#include "program_runner.h"

namespace quillet::testing {
namespace {

struct HelpCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
};

// Shows the case by its name in test listings.
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class HelpScreenTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpScreenTest, WritesScreenToStdoutWithStatusZero) {
  const HelpCase& c = GetParam();
  RunResult result = RunQuillet(c.args);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

const HelpCase kHelpCases[] = {
    {"NoArguments", {}, kRootHelp},
    {"RootLongHelpFlag", {"--help"}, kRootHelp},
    {"RootShortHelpFlag", {"-h"}, kRootHelp},
    {"HelpCommandAlone", {"help"}, kRootHelp},
    // While the command word is sought, -h is unknown and takes "environment"
    // as its value; the root's parser then reads -h as a boolean.
    {"ShortHelpBeforeCommandWord", {"-h", "environment"}, kRootHelp},
    {"LongHelpBeforeCommandWord", {"--help", "environment"}, kRootHelp},
    {"DoubleDashHidesCommandWord", {"--", "environment"}, kRootHelp},
    {"RootToggleAlone", {"-t"}, kRootHelp},
    {"ToggleZeroWithEquals", {"-t=0"}, kRootHelp},
    {"ToggleFalseLongForm", {"--toggle=False"}, kRootHelp},
    {"ToggleTrueLetter", {"-t=T"}, kRootHelp},
    {"ToggleAndHelpGrouped", {"-th"}, kRootHelp},
    {"RootConfigFlagThenNoCommand", {"--config", "x.yaml"}, kRootHelp},
    {"EmptyArgumentIsDropped", {""}, kRootHelp},
    {"HelpWithEmptyWord", {"help", ""}, kRootHelp},
    {"EnvironmentLongHelp", {"environment", "--help"}, kEnvHelp},
    {"EnvironmentShortHelp", {"environment", "-h"}, kEnvHelp},
    {"EnvironmentHelpAfterValues", {"environment", "-c", "a.json", "-h"}, kEnvHelp},
    {"EnvironmentHelpTrueSpelling", {"environment", "--help=TRUE"}, kEnvHelp},
    {"EnvironmentThroughHelpCommand", {"help", "environment"}, kEnvHelp},
    {"HelpCommandIgnoresWordsBelowLeaf", {"help", "environment", "extra"}, kEnvHelp},
    {"HelpOfHelpByFlag", {"help", "--help"}, kHelpHelp},
    {"HelpOfHelpByWord", {"help", "help"}, kHelpHelp},
    {"HelpFlagBeforeTopic", {"help", "-h", "environment"}, kHelpHelp},
    {"CompletionAlone", {"completion"}, kCompletionHelp},
    {"CompletionWithWord", {"completion", "foo"}, kCompletionHelp},
    {"CompletionHelpFlag", {"completion", "--help"}, kCompletionHelp},
    {"CompletionThroughHelpCommand", {"help", "completion"}, kCompletionHelp},
    {"CompletionWordThroughHelpCommand", {"help", "completion", "foo"}, kCompletionHelp},
    {"BashHelp", {"completion", "bash", "--help"}, kBashHelp},
    {"BashHelpThroughHelpCommand", {"help", "completion", "bash"}, kBashHelp},
    {"ZshHelp", {"completion", "zsh", "-h"}, kZshHelp},
    {"FishHelp", {"completion", "fish", "-h"}, kFishHelp},
    {"PowershellHelp", {"completion", "powershell", "--help"}, kPowershellHelp},
};

INSTANTIATE_TEST_SUITE_P(Screens, HelpScreenTest, ::testing::ValuesIn(kHelpCases), CaseName());

struct TopicCase {
  const char* name;
  std::vector<std::string> args;
  std::string first_line;
};

// Shows the case by its name in test listings.
void PrintTo(const TopicCase& c, std::ostream* os) { *os << c.name; }

class UnknownHelpTopicTest : public ::testing::TestWithParam<TopicCase> {};

// The help command never fails: the message and the root's usage block go to
// stderr, and the root's help flag, never attached, is not listed.
TEST_P(UnknownHelpTopicTest, WritesMessageAndRootUsageToStderrWithStatusZero) {
  const TopicCase& c = GetParam();
  RunResult result = RunQuillet(c.args);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, c.first_line + "\n" + kRootUsageWithoutHelpFlag);
  EXPECT_EQ(result.status, 0);
}

const TopicCase kTopicCases[] = {
    {"OneWord", {"help", "bogus"}, "Unknown help topic [`bogus`]"},
    {"TwoWords", {"help", "a", "b"}, "Unknown help topic [`a` `b`]"},
    {"NoPrefixMatching", {"help", "env"}, "Unknown help topic [`env`]"},
    {"WordAfterUnknownWord",
     {"help", "bogus", "environment"},
     "Unknown help topic [`bogus` `environment`]"},
    {"BackquoteForcesDoubleQuotes", {"help", "a`b"}, "Unknown help topic [\"a`b\"]"},
    {"ControlCharacterForcesDoubleQuotes", {"help", "a\nb"}, "Unknown help topic [\"a\\nb\"]"},
    {"TabStaysBetweenBackquotes", {"help", "a\tb"}, "Unknown help topic [`a\tb`]"},
    {"InvalidUtf8ForcesDoubleQuotes", {"help", "a\xff"}, "Unknown help topic [\"a\\xff\"]"},
    {"ByteOrderMarkForcesDoubleQuotes",
     {"help", "\xef\xbb\xbf"},
     "Unknown help topic [\"\\ufeff\"]"},
    {"CompletionRequestIsNoTopic", {"help", "__complete"}, "Unknown help topic [`__complete`]"},
};

INSTANTIATE_TEST_SUITE_P(Topics, UnknownHelpTopicTest, ::testing::ValuesIn(kTopicCases),
                         CaseName());

}  // namespace
}  // namespace quillet::testing
