// Whole-program tests of the behaviours the README lists as pitfalls, one
// row per example it gives: the export lines a file gives, or the error that
// fails it. A change to any of them must change the README too.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"
#include "test_support.h"

namespace quillet::testing {
namespace {

// Each row becomes one run of quillet: its file goes into a fresh directory, the program starts
// there with a cleared environment, and three things it gives back are compared with the row. Rows
// are filled by position, so a new field belongs at the end, and a row that needs vars must also
// spell out error and status, as PropertiesColonIsPartOfTheName does.
struct PitfallCase {
  // CaseName turns this into the gtest name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  std::string file;  // written into the working directory
  std::string content;
  std::vector<std::string> args;  // after "environment"; -e dev is added
  // Whole lines in output order, each with its newline; empty means that no export line may
  // appear.
  std::string exports;            // the export lines of standard output
  // Checked for successful rows too: left empty, it requires the first line of standard error to
  // be empty.
  std::string error = "";         // the first line of standard error
  int status = 0;
  std::map<std::string, std::string> vars = {};
};

// gtest finds this by argument-dependent lookup; without it, a failure would show the parameter as
// raw bytes.
void PrintTo(const PitfallCase& c, std::ostream* os) { *os << c.name; }

// Other output is dropped, so rows don't constrain it. getline strips the newline and the loop
// puts one back, so a last line without a newline compares like one that has it.
std::string exportLines(const std::string& out) {
  std::istringstream lines(out);
  std::string line, kept;
  while (std::getline(lines, line)) {
    if (line.rfind("export ", 0) == 0) kept += line + "\n";
  }
  return kept;
}

// Without a newline, find gives npos and substr keeps the whole text, so one-line and empty output
// need no special case.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

class PitfallTest : public ::testing::TestWithParam<PitfallCase> {};

TEST_P(PitfallTest, BehavesAsTheReadmeSays) {
  const PitfallCase& c = GetParam();
  TempDir dir;
  dir.Write(c.file, c.content);
  RunOptions options;
  // Variables of the caller's shell could otherwise change what references in the files expand to.
  options.clear_env = true;
  // Rows name their files relative to this directory, which is why expected errors read
  // "a.env:1:3" without a temporary path.
  options.cwd = dir.path();
  options.env["PATH"] = "/usr/bin:/bin";
  options.env["HOME"] = dir.path();
  // Applied last, so a row may replace PATH or HOME.
  for (const auto& [name, value] : c.vars) options.env[name] = value;
  std::vector<std::string> args = {"environment", "-e", "dev"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult result = RunQuillet(args, options);
  EXPECT_EQ(exportLines(result.out), c.exports);
  EXPECT_EQ(firstLine(result.err), c.error);
  EXPECT_EQ(result.status, c.status);
}

const char kIniHead[] = "[defaults.dev]\n";

const PitfallCase kPitfallCases[] = {
    {"IniValueEndsAtHash",
     "a.ini",
     std::string(kIniHead) + "url = http://x/#top\n",
     {"-c", "a.ini"},
     "export URL=\"http://x/\"\n"},
    {"IniValueEndsAtSemicolonWithoutBlank",
     "a.ini",
     std::string(kIniHead) + "list = a;b\n",
     {"-c", "a.ini"},
     "export LIST=\"a\"\n"},
    {"IniBackquotesKeepHash",
     "a.ini",
     std::string(kIniHead) + "url = `http://x/#top`\n",
     {"-c", "a.ini"},
     "export URL=\"http://x/#top\"\n"},
    {"IniTripleQuotesKeepSemicolon",
     "a.ini",
     std::string(kIniHead) + "list = \"\"\"a;b\"\"\"\n",
     {"-c", "a.ini"},
     "export LIST=\"a;b\"\n"},
    {"IniIndentedLineWithoutEqualsFailsTheFile",
     "tox.ini",
     std::string(kIniHead) + "deps =\n    pytest\n",
     {"-c", "tox.ini"},
     "",
     "Error: While parsing config: tox.ini:3:11: key without \"=\" or \":\"",
     1},
    {"IniIndentedLineWithEqualsIsAKeyOfItsOwn",
     "setup.ini",
     std::string(kIniHead) + "install_requires =\n    requests>=2\n",
     {"-c", "setup.ini"},
     "export INSTALL_REQUIRES=\"\"\n"},
    {"IniKeyWithoutValueFailsTheFile",
     "my.ini",
     std::string(kIniHead) + "skip-external-locking\n",
     {"-c", "my.ini"},
     "",
     "Error: While parsing config: my.ini:2:22: key without \"=\" or \":\"",
     1},
    {"IniTrailingBackslashContinues",
     "a.ini",
     std::string(kIniHead) + "a = x \\\n  y\n",
     {"-c", "a.ini"},
     "export A=\"x y\"\n"},
    {"PropertiesColonIsPartOfTheName",
     "a.properties",
     "defaults.dev.url = ${HOST:localhost}:8080\n",
     {"-c", "a.properties"},
     "export URL=\":8080\"\n",
     "",
     0,
     {{"HOST", "h"}}},
    {"PropertiesLatin1BytesPassThrough",
     "a.properties",
     "defaults.dev.name = caf\xe9\n",
     {"-c", "a.properties"},
     "export NAME=\"caf\xe9\"\n"},
    {"PropertiesUnicodeEscape",
     "a.properties",
     "defaults.dev.name = caf\\u00e9\n",
     {"-c", "a.properties"},
     "export NAME=\"caf\xc3\xa9\"\n"},
    {"CapitalsWinAfterLowerCase",
     "a.json",
     R"({"defaults": {"dev": {"host": "a", "HOST": "b"}}})",
     {"-c", "a.json"},
     "export HOST=\"b\"\n"},
    {"CapitalsWinBeforeLowerCase",
     "a.json",
     R"({"defaults": {"dev": {"HOST": "b", "host": "a"}}})",
     {"-c", "a.json"},
     "export HOST=\"b\"\n"},
    {"LaterOfTwoWithCapitalsWins",
     "a.json",
     R"({"defaults": {"dev": {"HOST": "b", "Host": "c"}}})",
     {"-c", "a.json"},
     "export HOST=\"c\"\n"},
    {"MapsDifferingInCaseAreNotMerged",
     "a.json",
     R"({"defaults": {"dev": {"S": {"a": "1"}, "s": {"b": "2"}}}})",
     {"-c", "a.json"},
     "export A=\"1\"\n"},
    {"DotenvNameWithDashFailsTheFile",
     "a.env",
     "MY-KEY=1\n",
     {"-c", "a.env"},
     "",
     "Error: While parsing config: a.env:1:3: expected \"=\" or \":\" after the key",
     1},
    {"QuoteInScopeNameFailsTheRun",
     "a.json",
     R"({"de\"v": {"dev": {"a": "1"}}})",
     {"-c", "a.json", "-s", "de\"v"},
     "",
     "Error: invalid argument \"de\\\"v\" for \"-s, --scopes\" flag: parse error on line 1, "
     "column 3: bare \" in non-quoted-field",
     1},
    {"QuoteInScopeNameAsQuotedField",
     "a.json",
     R"({"de\"v": {"dev": {"a": "1"}}})",
     {"-c", "a.json", "-s", "\"de\"\"v\""},
     "export A=\"1\"\n"},
    {"CommaInFileNameAsQuotedField",
     "a,b.json",
     R"({"defaults": {"dev": {"a": "1"}}})",
     {"-c", "\"a,b.json\""},
     "export A=\"1\"\n"},
};

// Gives test names such as Readme/PitfallTest.BehavesAsTheReadmeSays/IniValueEndsAtHash, which a
// gtest filter can select singly.
INSTANTIATE_TEST_SUITE_P(Readme, PitfallTest, ::testing::ValuesIn(kPitfallCases), CaseName());

}  // namespace
}  // namespace quillet::testing
