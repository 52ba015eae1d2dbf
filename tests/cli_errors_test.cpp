// Whole-program tests of command-line errors: resolution errors, flag errors,
// positional-argument errors, and runs that succeed silently. Each error is
// written twice to stderr, with the usage block or the --help pointer between
// the copies, and the status is 1.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli_texts.h"
#include "program_runner.h"

namespace quillet::testing {
namespace {

// Runs the program through RunQuillet with a list of arguments and compares stdout, stderr and the
// exit status with exact texts. Small builders such as this one turn a bare message into the full
// expected stderr, and the case tables call them while the tables are initialized. Failing command
// lines share one parameterized test and accepted ones another. The tests at the end send stdout
// to a device that refuses writes, to separate a failed write from a run that had nothing to
// write. A failed command word leads to the --help pointer, while flag and argument errors lead to
// a usage block from cli_texts.h.
std::string resolutionError(const std::string& message) {
  std::string line = "Error: " + message + "\n";
  return line + "Run 'quillet --help' for usage.\n" + line;
}

// The usage argument must already end in a newline, as the blocks in cli_texts.h do. The "\n"
// added after it therefore gives an empty line between the block and the second copy of the error.
std::string usageError(const std::string& message, const std::string& usage) {
  std::string line = "Error: " + message + "\n";
  return line + usage + "\n" + line;
}

// Goes at the end of the message, before resolutionError adds its own newline. Since this text
// ends in a newline too, each copy of such an error closes with an empty line, and the whole
// suggestion appears in both copies.
std::string suggesting(const std::string& name) {
  return "\n\nDid you mean this?\n\t" + name + "\n";
}

// One failing command line. args leaves out the program name, and err is the complete stderr text
// rather than a fragment to search for.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

// Shows the case by its name in test listings.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Needs no members of its own: the base class supplies GetParam(), and the three tables below all
// instantiate this one suite.
class CommandLineErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Uses EXPECT rather than ASSERT, so one run reports a wrong text and a wrong status together. The
// empty stdout matters as much as the message, because a script reading stdout must not receive
// error text.
TEST_P(CommandLineErrorTest, WritesErrorTwiceToStderrWithStatusOne) {
  const ErrorCase& c = GetParam();
  RunResult result = RunQuillet(c.args);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, 1);
}

// A name is suggested when it is at most two edits away, ignoring case, or when the typed word is
// its prefix. "completoon1" becomes "completion" by changing one "o" to "i" and dropping "1",
// which is two edits; "cmpletoon1" also lacks an "o", which makes three, so no block follows.
// "env" is eight letters short of "environment" and is matched only as a prefix. "hlp" is one edit
// from "help" and still gets nothing. In the case with -c, "a.json" is skipped as the flag's
// value, so "bogus" is the command word.
const ErrorCase kResolutionCases[] = {
    {"MissingLetterSuggestsByDistance",
     {"enviroment"},
     resolutionError("unknown command \"enviroment\" for \"quillet\"" + suggesting("environment"))},
    {"UpperCaseSuggestsIgnoringCase",
     {"ENVIRONMENT"},
     resolutionError("unknown command \"ENVIRONMENT\" for \"quillet\"" +
                     suggesting("environment"))},
    {"PrefixSuggestsButDoesNotRun",
     {"env"},
     resolutionError("unknown command \"env\" for \"quillet\"" + suggesting("environment"))},
    {"PrefixOfCompletion",
     {"comp"},
     resolutionError("unknown command \"comp\" for \"quillet\"" + suggesting("completion"))},
    {"DistanceTwo",
     {"completoon1"},
     resolutionError("unknown command \"completoon1\" for \"quillet\"" + suggesting("completion"))},
    {"DistanceThreeGetsNoBlock",
     {"cmpletoon1"},
     resolutionError("unknown command \"cmpletoon1\" for \"quillet\"")},
    {"HelpIsNeverSuggested", {"hlp"}, resolutionError("unknown command \"hlp\" for \"quillet\"")},
    {"NothingClose", {"xyz"}, resolutionError("unknown command \"xyz\" for \"quillet\"")},
    {"WordAfterFlagValue",
     {"-c", "a.json", "bogus"},
     resolutionError("unknown command \"bogus\" for \"quillet\"")},
    {"FirstWordIsQuoted",
     {"bo\"g\\us"},
     resolutionError("unknown command \"bo\\\"g\\\\us\" for \"quillet\"")},
    {"CompletionRequestNotFirstWord",
     {"bogus", "__complete"},
     resolutionError("unknown command \"bogus\" for \"quillet\"")},
};

const ErrorCase kFlagCases[] = {
    {"UnknownLongFlag", {"environment", "--bogus"}, usageError("unknown flag: --bogus", kEnvUsage)},
    {"UnknownLongFlagWithValue",
     {"environment", "--bogus=1"},
     usageError("unknown flag: --bogus", kEnvUsage)},
    {"UnknownLongFlagAtRoot", {"--bogus"}, usageError("unknown flag: --bogus", kRootUsage)},
    {"RootToggleAfterCommandWord",
     {"--toggle", "environment"},
     usageError("unknown flag: --toggle", kEnvUsage)},
    {"UnknownShorthand",
     {"environment", "-x"},
     usageError("unknown shorthand flag: 'x' in -x", kEnvUsage)},
    {"UnknownShorthandShowsRestOfGroup",
     {"environment", "-pa", "-hxy"},
     usageError("unknown shorthand flag: 'x' in -xy", kEnvUsage)},
    {"RootShorthandBelongsToRootAlone",
     {"-t", "environment"},
     usageError("unknown shorthand flag: 't' in -t", kEnvUsage)},
    {"CommandWordTakenAsValue",
     {"-c", "environment"},
     usageError("unknown shorthand flag: 'c' in -c", kRootUsage)},
    {"EqualsAloneIsNoShorthand",
     {"environment", "-="},
     usageError("unknown shorthand flag: '=' in -=", kEnvUsage)},
    {"EqualsAfterBooleanWithoutValue",
     {"-t="},
     usageError("unknown shorthand flag: '=' in -=", kRootUsage)},
    {"NonAsciiLetterShownWhole",
     {"environment", "-\xc3\xa9x"},
     usageError("unknown shorthand flag: '\xc3\xa9' in -\xc3\xa9x", kEnvUsage)},
    {"SingleQuoteLetterEscaped",
     {"environment", "-'"},
     usageError("unknown shorthand flag: '\\'' in -'", kEnvUsage)},
    {"DoubleQuoteLetterBare",
     {"environment", "-\""},
     usageError("unknown shorthand flag: '\"' in -\"", kEnvUsage)},
    {"ControlLetterEscaped",
     {"environment", "-\x01"},
     usageError("unknown shorthand flag: '\\x01' in -\x01", kEnvUsage)},
    {"LongFlagWithoutValue",
     {"environment", "--configs"},
     usageError("flag needs an argument: --configs", kEnvUsage)},
    {"RootLongFlagWithoutValue",
     {"--config"},
     usageError("flag needs an argument: --config", kRootUsage)},
    {"ShorthandWithoutValue",
     {"environment", "-c"},
     usageError("flag needs an argument: 'c' in -c", kEnvUsage)},
    {"ShorthandWithoutValueEndsGroup",
     {"environment", "-hs"},
     usageError("flag needs an argument: 's' in -s", kEnvUsage)},
    {"TripleDash", {"environment", "---x"}, usageError("bad flag syntax: ---x", kEnvUsage)},
    {"DoubleDashEquals", {"--=x"}, usageError("bad flag syntax: --=x", kRootUsage)},
    {"BooleanYes",
     {"--toggle=yes"},
     usageError("invalid argument \"yes\" for \"-t, --toggle\" flag: converting \"yes\" to a "
                "boolean: invalid syntax",
                kRootUsage)},
    {"BooleanEmpty",
     {"--toggle="},
     usageError("invalid argument \"\" for \"-t, --toggle\" flag: converting \"\" to a boolean: "
                "invalid syntax",
                kRootUsage)},
    {"HelpFlagNotBoolean",
     {"environment", "-h=yes"},
     usageError("invalid argument \"yes\" for \"-h, --help\" flag: converting \"yes\" to a "
                "boolean: invalid syntax",
                kEnvUsage)},
    {"BooleanWithoutShorthandNamedLong",
     {"completion", "bash", "--no-descriptions=2"},
     usageError("invalid argument \"2\" for \"--no-descriptions\" flag: converting \"2\" to a "
                "boolean: invalid syntax",
                ShellUsage("bash"))},
    {"BareQuoteInList",
     {"environment", "-s", "a\"b"},
     usageError("invalid argument \"a\\\"b\" for \"-s, --scopes\" flag: parse error on line 1, "
                "column 2: bare \" in non-quoted-field",
                kEnvUsage)},
    {"BareQuoteInSecondField",
     {"environment", "--configs=x,y\"z"},
     usageError("invalid argument \"x,y\\\"z\" for \"-c, --configs\" flag: parse error on line "
                "1, column 4: bare \" in non-quoted-field",
                kEnvUsage)},
    {"QuotedFieldClosedEarly",
     {"environment", "-s\"a\"b"},
     usageError("invalid argument \"\\\"a\\\"b\" for \"-s, --scopes\" flag: parse error on line "
                "1, column 3: extraneous or missing \" in quoted-field",
                kEnvUsage)},
    {"QuotedFieldNeverClosed",
     {"environment", "-s", "a,\"bc"},
     usageError("invalid argument \"a,\\\"bc\" for \"-s, --scopes\" flag: parse error on line 1, "
                "column 6: extraneous or missing \" in quoted-field",
                kEnvUsage)},
    {"ConfigsTextAfterLineBreakIsNotDropped",
     {"environment", "-c", "app.json\nmissing.json"},
     usageError(
         "invalid argument \"app.json\\nmissing.json\" for \"-c, --configs\" flag: parse "
         "error on line 2, column 1: a line break ends the list; separate values with commas",
         kEnvUsage)},
    {"ScopesTextAfterLineBreakIsNotDropped",
     {"environment", "--scopes=a\n b"},
     usageError("invalid argument \"a\\n b\" for \"-s, --scopes\" flag: parse error on line 2, "
                "column 2: a line break ends the list; separate values with commas",
                kEnvUsage)},
    {"HelpCommandFlags", {"help", "--bogus"}, usageError("unknown flag: --bogus", kHelpUsage)},
    {"CompletionHasNoDescriptionsFlagOnlyBelow",
     {"completion", "--no-descriptions"},
     usageError("unknown flag: --no-descriptions", kCompletionUsage)},
    {"ShellCommandFlag",
     {"completion", "fish", "--bogus"},
     usageError("unknown flag: --bogus", ShellUsage("fish"))},
};

// Only the first surplus word is named, so "more" does not appear in the zsh case. Both completion
// request names expect the same block, which mentions __complete even when __completeNoDesc was
// typed.
const ErrorCase kWordCases[] = {
    {"WordAfterBash",
     {"completion", "bash", "foo"},
     usageError("unknown command \"foo\" for \"quillet completion bash\"", ShellUsage("bash"))},
    {"WordsAfterZsh",
     {"completion", "zsh", "extra", "more"},
     usageError("unknown command \"extra\" for \"quillet completion zsh\"", ShellUsage("zsh"))},
    {"CompletionRequestWithoutWords",
     {"__complete"},
     usageError("requires at least 1 arg(s), only received 0", kCompleteUsage)},
    {"CompletionRequestSecondNameWithoutWords",
     {"__completeNoDesc"},
     usageError("requires at least 1 arg(s), only received 0", kCompleteUsage)},
};

// GoogleTest requires the names produced by the last argument to be unique within one
// instantiation and to consist of letters, digits and underscores. Keep this in mind when adding a
// case to a table.
INSTANTIATE_TEST_SUITE_P(Resolution, CommandLineErrorTest, ::testing::ValuesIn(kResolutionCases),
                         CaseName());
// The first argument must differ between instantiations of the same suite, since it becomes the
// start of the full test name.
INSTANTIATE_TEST_SUITE_P(Flags, CommandLineErrorTest, ::testing::ValuesIn(kFlagCases), CaseName());
INSTANTIATE_TEST_SUITE_P(Words, CommandLineErrorTest, ::testing::ValuesIn(kWordCases), CaseName());

// Has no field for expected text, because every such run must leave both streams empty.
struct SilentCase {
  const char* name;
  std::vector<std::string> args;
};

// Shows the case by its name in test listings.
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

// A separate suite is needed because a GoogleTest fixture has one parameter type, and these cases
// are not ErrorCase values.
class SilentRunTest : public ::testing::TestWithParam<SilentCase> {};

// Runs that print nothing (no configuration file is named), reached by every
// way of writing the command line that must be accepted.
TEST_P(SilentRunTest, RunsWithoutOutputAndStatusZero) {
  RunResult result = RunQuillet(GetParam().args);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// Several cases are the accepted neighbours of entries in kFlagCases. "-e= environment" still
// finds its command word, because a flag containing "=" does not take the next word, unlike "-c
// environment". "-p -x" passes since -x is consumed as the value of -p, and after "--" even
// "--bogus" is an ordinary word. A line break inside quotes belongs to the value, and one at the
// very end is harmless; only text after an unquoted break is an error. "--help=false" runs the
// command instead of showing its screen.
const SilentCase kSilentCases[] = {
    {"Environment", {"environment"}},
    {"EnvironmentIgnoresWords", {"environment", "extra", "words"}},
    {"FlagsBeforeCommandWord", {"-p", "app_", "environment"}},
    {"RootPersistentFlagBeforeCommandWord", {"--config", "x.yaml", "environment"}},
    {"RootPersistentFlagAfterCommandWord", {"environment", "--config", "x.yaml"}},
    {"ValueThatLooksLikeFlag", {"environment", "-p", "-x"}},
    {"ShorthandValueAttached", {"environment", "-papp_"}},
    {"EqualsAfterShorthandIsValue", {"environment", "-e="}},
    {"EqualsFlagBeforeCommandWord", {"-e=", "environment"}},
    {"EmptyLongValue", {"environment", "--stages="}},
    {"EmptyList", {"environment", "-s", ""}},
    {"QuotedListWithComma", {"environment", "-s", "\"x,y\""}},
    {"ListWithLineBreak", {"environment", "-s", "\"a\nb\",c\n"}},
    {"HelpFalse", {"environment", "--help=false"}},
    {"FlagsAfterDoubleDash", {"environment", "--", "--bogus", "-x"}},
};

// Cases added to kSilentCases are picked up here without further registration.
INSTANTIATE_TEST_SUITE_P(Runs, SilentRunTest, ::testing::ValuesIn(kSilentCases), CaseName());

// On Linux, /dev/full can be opened for writing, but writing to it fails with "no space left on
// device". That makes a full disk reproducible without filling one, and ties these tests to
// systems that have the device.
RunOptions toDevFull() {
  RunOptions options;
  options.stdout_path = "/dev/full";
  return options;
}

// Help that cannot be written must not end as a success.
TEST(WriteFailureTest, FailedHelpWriteReportsErrorWithStatusOne) {
  // The first element spells out its type so that the compiler can deduce the list's element type;
  // a bare {} there would not compile. The two rounds cover the root's help, printed when no
  // arguments are given, and a subcommand's help.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"environment", "-h"}}) {
    RunResult result = RunQuillet(args, toDevFull());
    // Unlike command-line errors, a failed write is reported once and without a usage block or
    // pointer. The message names /dev/stdout, not the /dev/full path the test chose.
    EXPECT_EQ(result.err, "Error: write /dev/stdout: no space left on device\n");
    EXPECT_EQ(result.status, 1);
  }
}

// Guards against treating a bad stdout as a failure by itself: the environment command has no
// output here, so the device never gets a chance to refuse anything and the status stays 0.
TEST(WriteFailureTest, NothingWrittenNothingReported) {
  RunResult result = RunQuillet({"environment"}, toDevFull());
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// The error goes to stderr alone, so the unusable stdout must not add a write error after it.
// "Once" refers to the report as a whole, which still holds the two copies built by
// resolutionError.
TEST(WriteFailureTest, CommandLineErrorReportedOnce) {
  RunResult result = RunQuillet({"bogus"}, toDevFull());
  EXPECT_EQ(result.err, resolutionError("unknown command \"bogus\" for \"quillet\""));
  EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace quillet::testing
