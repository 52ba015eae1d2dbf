// Whole-program tests of the environment command: the listing printed for
// one or more files, the scope requests, names and escaping, failures, and
// the user configuration file read before the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli_texts.h"
#include "program_runner.h"
#include "test_support.h"

namespace quillet::testing {
namespace {

using namespace std::string_literals;
using Files = std::map<std::string, std::string>;
using Vars = std::map<std::string, std::string>;

// One row of the listing tables and the parameter of EnvironmentCommandTest. Rows are brace lists
// matched to the fields by position, so the order of the fields is part of every table. A row may
// stop after out, which then means empty standard error, exit status 0 and no extra variables. A
// row that needs vars has to spell out err and status first, as EnvironmentVariableReplacesSection
// does.
struct EnvCase {
  // Shown by PrintTo when a case fails; the rows give string literals, so the pointer stays valid
  // for the whole run.
  const char* name;
  // A key may carry a directory part: "d.json/x" makes d.json a directory, which
  // DirectoryCannotBeRead relies on.
  Files files;  // written into the working directory
  // The words after the program name, handed over as separate arguments with no shell between, so
  // tabs, line breaks and empty strings reach the program unchanged.
  std::vector<std::string> args;
  // The exact standard output, compared byte for byte. It is a std::string because some listings
  // contain NUL bytes; those literals carry the s suffix, without which the text would end at the
  // first NUL.
  std::string out;
  // The exact standard error. The empty default also checks that a successful run is silent there.
  std::string err = "";
  int status = 0;
  // Applied after PATH and HOME, so an entry may replace either of them.
  Vars vars = {};  // set in the child's otherwise minimal environment
};

// GoogleTest finds this overload through the namespace of EnvCase and prints the case's name in
// failure messages; without it the parameter would be shown as raw bytes.
void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

// One text, one number and one boolean, so a listing of it covers three kinds of value that
// export. The tables below copy it while they are initialised, and objects in one source file are
// initialised from top to bottom, so it has to stay above them.
const std::string kApp =
    R"({"defaults":{"dev":{"host":"localhost","port":8080}},"environments":{"dev":{"debug":true}}})";

// Keys that are shell names once upper-cased, and keys that are not.
const std::string kNames =
    R"({"defaults": {"dev": {"host_1": "a", "1st": "b", "a-b": "c", "\u0131d": "d", )"
    R"("\u00e9t\u00e9": "e", "_x": "f"}}})";

// The listing of kApp for stage dev with the default scopes.
std::string appListing(const std::string& file, const std::string& prefix = "") {
  // The last line belongs to the scope request "default", which is in force when -s is not given;
  // rows that pass -s "" lack that line, so they cannot use this helper. The prefix is inserted as
  // it stands and must already be upper-cased: WithPrefix passes app_ to the program and APP_
  // here, giving APP_HOST, APP_PORT and APP_DEBUG.
  return "# config file - " + file +
         "\n"
         "# Scope is set to <defaults> stage is <dev> \n"
         "# No scope <default> set in config - " +
         file + "\nexport " + prefix + "HOST=\"localhost\"\nexport " + prefix +
         "PORT=\"8080\"\n"
         "# Scope is set to <environments> stage is <dev> \n"
         "# No scope <environment> set in config - " +
         file + "\nexport " + prefix +
         "DEBUG=\"true\"\n"
         "# No scope <default> set in config - " +
         file + "\n";
}

// Options for a run in `cwd` with no environment variable but PATH.
RunOptions isolatedIn(const std::string& cwd) {
  // The caller adds HOME if the run should have one. Leaving it out is meaningful: the program
  // then asks sh for the home directory, which UserConfigTest exercises.
  RunOptions options;
  // Variables can stand in for sections, as the DEFAULTS and ENVIRONMENTS variables do in one
  // case, so anything inherited from the developer's machine could change a listing.
  options.clear_env = true;
  options.cwd = cwd;
  options.env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  return options;
}

// Runs quillet in a fresh directory holding the case's files, with HOME an
// empty directory and no other variables but PATH and the case's own.
RunResult runInDirectory(const Files& files, const std::vector<std::string>& args,
                         const Vars& vars) {
  // Both directories are locals that outlive the run, and the result is returned by value, so
  // nothing handed back depends on them.
  TempDir work, home;
  for (const auto& [name, content] : files) work.Write(name, content);
  RunOptions options = isolatedIn(work.path());
  // The empty home keeps the program from finding a user configuration file there. If it found one
  // it would announce it on standard error, and the cases that expect an empty err would fail.
  options.env["HOME"] = home.path();
  // This comes last so that a case can override the HOME set above, as
  // PropertiesReferencesReadTheEnvironment does with /from/env.
  for (const auto& [name, value] : vars) options.env[name] = value;
  return RunQuillet(args, options);
}

// Carries no state of its own: what differs between runs is in the EnvCase. The listing, file,
// HCL, YAML, INI and line-format tables are all instantiated on this one class, so a change to its
// test body affects the six of them.
class EnvironmentCommandTest : public ::testing::TestWithParam<EnvCase> {};

// Runs the program once for a row and compares everything it left behind. The checks are EXPECT
// and not ASSERT, so one failure still shows the other two results, and the error text often
// explains a wrong listing.
TEST_P(EnvironmentCommandTest, PrintsListing) {
  const EnvCase& c = GetParam();
  RunResult result = runInDirectory(c.files, c.args, c.vars);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.status);
}

// Within a group, comments come first and exports follow in file order. The sections defaults and
// default form one group, the later winning: a=1, b=1 and then b=2 list A="1", B="2". Quotes are
// closed and reopened where a shell using a multi-byte character set could join a high byte to the
// next one: U+4E2D ends in byte ad, so a following \" starts a new quoted piece, while a following
// blank does not. A digit after such a byte splits too, but the 9 in "1 x9" does not, since x
// precedes it.
const EnvCase kListingCases[] = {
    {"WithPrefix",
     {{"app.json", kApp}},
     {"environment", "-c", "app.json", "-e", "dev", "-p", "app_"},
     appListing("app.json", "APP_")},
    {"WithoutConfigsPrintsNothing", {}, {"environment", "-e", "dev"}, ""},
    {"EmptyConfigsPrintsNothing", {}, {"environment", "-c", "", "-e", "dev"}, ""},
    {"PathIsTrimmedAndCleaned",
     {{"conf/app.json", kApp}},
     {"environment", "-c", " \t./conf//x/../app.json\xc2\xa0", "-e", "dev"},
     appListing("conf/app.json")},
    {"WithoutStageOnlyComments",
     {{"app.json", kApp}},
     {"environment", "-c", "app.json"},
     "# config file - app.json\n"
     "# Scope is set to <defaults> stage is <> \n"
     "# No scope <default> set in config - app.json\n"
     "# Scope is set to <environments> stage is <> \n"
     "# No scope <environment> set in config - app.json\n"
     "# No scope <default> set in config - app.json\n"},
    {"StageOfOtherCaseCopiesNothing",
     {{"app.json", kApp}},
     {"environment", "-c", "app.json", "-e", "Dev"},
     "# config file - app.json\n"
     "# Scope is set to <defaults> stage is <Dev> \n"
     "# No scope <default> set in config - app.json\n"
     "# Scope is set to <environments> stage is <Dev> \n"
     "# No scope <environment> set in config - app.json\n"
     "# No scope <default> set in config - app.json\n"},
    {"TextStageEntryIsOnePairNamedAfterStage",
     {{"a.json", R"({"defaults":{"dev":"x"}})"}},
     {"environment", "-c", "a.json", "-e", "dev"},
     "# config file - a.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - a.json\n"
     "export DEV=\"x\"\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"
     "# No scope <default> set in config - a.json\n"},
    {"NumberStageEntryIsATypeSwitchComment",
     {{"a.json", R"({"defaults":{"dev":5},"environments":{"dev":[1]}})"}},
     {"environment", "-c", "a.json", "-e", "dev", "-s", ""},
     "# default type switch error\n"
     "# default type switch error\n"
     "# config file - a.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - a.json\n"
     "# Scope is set to <environments> stage is <dev> \n"
     "# No scope <environment> set in config - a.json\n"},
    {"UnhandledValuesAreComments",
     {{"a.json", R"({"defaults":{"dev":{"a":null,"b":[{"x":1}],"c":"ok"}}})"}},
     {"environment", "-c", "a.json", "-e", "dev", "-s", ""},
     "# config file - a.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# config key->value was not handled type <nil>\n"
     "# config key->value was not handled type []any\n"
     "# No scope <default> set in config - a.json\n"
     "export C=\"ok\"\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"},
    {"DefaultSectionAppliesToDefaultsAndDefault",
     {{"a.json", R"({"defaults":{"dev":{"a":"1","b":"1"}},"default":{"dev":{"b":"2"}}})"}},
     {"environment", "-c", "a.json", "-e", "dev"},
     "# config file - a.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# Scope is set to <default> stage is <dev> \n"
     "export A=\"1\"\n"
     "export B=\"2\"\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"
     "# Scope is set to <default> stage is <dev> \n"
     "export B=\"2\"\n"},
    {"ScopesDefaultsIsRequestedAndListedTwice",
     {{"a.json", R"({"defaults":{"dev":{"a":"1"}},"default":{"dev":{"a":"2"}}})"}},
     {"environment", "-c", "a.json", "-e", "dev", "-s", "defaults"},
     "# config file - a.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# Scope is set to <default> stage is <dev> \n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "export A=\"1\"\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"
     "# config file - a.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# Scope is set to <default> stage is <dev> \n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "export A=\"1\"\n"},
    {"ScopeNameFindsSectionWhateverItsCase",
     {{"a.json", R"({"myscope":{"dev":{"k":"v"}}})"}},
     {"environment", "-c", "a.json", "-e", "dev", "-s", "MyScope,MyScope"},
     "# config file - a.json\n"
     "# No scope <defaults> set in config - a.json\n"
     "# No scope <default> set in config - a.json\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"
     "# Scope is set to <MyScope> stage is <dev> \n"
     "# Scope is set to <MyScope> stage is <dev> \n"
     "export K=\"v\"\n"
     "# Scope is set to <MyScope> stage is <dev> \n"
     "# Scope is set to <MyScope> stage is <dev> \n"
     "export K=\"v\"\n"},
    {"InvalidNamesAreLeftOutAndValuesEscaped",
     {{"a.json",
       R"({"defaults":{"dev":{"db-host":"x","9lives":"x","ok_1":"a\"b$c`d\\e","caf\u00e9":"x","\u017f":"long s"}}})"}},
     {"environment", "-c", "a.json", "-e", "dev", "-s", ""},
     "# config file - a.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - a.json\n"
     "export OK_1=\"a\\\"b\\$c\\`d\\\\e\"\n"
     "export S=\"long s\"\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"},
    {"EscapeAfterLeadByteReopensQuotes",
     {{"a.json",
       R"({"defaults":{"dev":{"a":"\u4e2d\"; touch x #","b":"\u00c1$\\`x","c":"\u4e2d plain"}}})"}},
     {"environment", "-c", "a.json", "-e", "dev", "-s", ""},
     "# config file - a.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - a.json\n"
     "export A=\"\xe4\xb8\xad\"\"\\\"; touch x #\"\n"
     "export B=\"\xc3\x81\"\"\\$\\\\\\`x\"\n"
     "export C=\"\xe4\xb8\xad plain\"\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"},
    {"NulBetweenLeadByteAndEscapeKeepsTheBoundary",
     {{"a.json", R"j({"defaults":{"dev":{"a":"\u4e2d\u0000$(touch x)","b":"a\u0000b"}}})j"}},
     {"environment", "-c", "a.json", "-e", "dev", "-s", ""},
     "# config file - a.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - a.json\n"
     "export A=\"\xe4\xb8\xad\"\"\0\\$(touch x)\"\n"s
     "export B=\"a\0b\"\n"s
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"},
    {"DigitAfterLeadByteReopensQuotes",
     {{"a.json", R"({"defaults":{"dev":{"a":"\u20ac0","b":"\ntouch x #","c":"\u7b2c1 x9"}}})"}},
     {"environment", "-c", "a.json", "-e", "dev", "-s", ""},
     "# config file - a.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - a.json\n"
     "export A=\"\xe2\x82\xac\"\"0\"\n"
     "export B=\"\ntouch x #\"\n"
     "export C=\"\xe7\xac\xac\"\"1 x9\"\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"},
    {"EucTwFourByteStartBeforeQuoteIsSplit",
     {{"a.json", R"({"defaults":{"dev":{"a":"\ud83c\udfa1","b":"\ud83c\udfa1\u00e9"}}})"}},
     {"environment", "-c", "a.json", "-e", "dev", "-s", ""},
     "# config file - a.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - a.json\n"
     "export A=\"\xf0\x9f\x8e\"\"\xa1\"\n"
     "export B=\"\xf0\x9f\x8e\xa1\xc3\xa9\"\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"},
    {"EnvironmentVariableReplacesSection",
     {{"app.json", kApp}},
     {"environment", "-c", "app.json", "-e", "dev", "-s", ""},
     "# config file - app.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - app.json\n"
     "export NAME=\"from-env\"\n"
     "# No scope <environments> set in config - app.json\n"
     "# No scope <environment> set in config - app.json\n",
     "",
     0,
     {{"DEFAULTS", R"({"dev":{"Name":"from-env"}})"}, {"ENVIRONMENTS", "prod"}}},
    {"CommentVariableDoesNotChangeTheMarker",
     {{"a.json", "{}"}},
     {"environment", "-c", "a.json", "-s", ""},
     "# config file - a.json\n"
     "# No scope <defaults> set in config - a.json\n"
     "# No scope <default> set in config - a.json\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n",
     "",
     0,
     {{"COMMENT", "//"}}},
    {"LineBreaksCannotLeaveAComment",
     {{"a\nb.json", R"({"x\ny":{"s\rt":{"k":"v"}}})"}},
     {"environment", "-c", "\"a\nb.json\"", "-e", "s\rt", "-s", "\"X\ny\""},
     "# config file - a\\nb.json\n"
     "# No scope <defaults> set in config - a\\nb.json\n"
     "# No scope <default> set in config - a\\nb.json\n"
     "# No scope <environments> set in config - a\\nb.json\n"
     "# No scope <environment> set in config - a\\nb.json\n"
     "# Scope is set to <X\\ny> stage is <s\\rt> \n"
     "export K=\"v\"\n"},
    {"TrailingLineBreaksInListsAreAccepted",
     {{"app.json", kApp}},
     {"environment", "-c", "app.json\n", "-e", "dev", "-s", "default\r\n \n"},
     appListing("app.json")},
    {"ExtraWordsAreIgnored",
     {{"app.json", kApp}},
     {"environment", "extra", "-c", "app.json", "words", "-e", "dev"},
     appListing("app.json")},
    // Names are upper-cased (U+0131 becomes ASCII I); those that are no shell
    // name, by their bytes or their first character, are left out.
    {"OnlyShellNamesAreListed",
     {{"a.json", kNames}},
     {"environment", "-c", "a.json", "-e", "dev"},
     "# config file - a.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - a.json\n"
     "export HOST_1=\"a\"\n"
     "export ID=\"d\"\n"
     "export _X=\"f\"\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"
     "# No scope <default> set in config - a.json\n"},
    {"PrefixThatIsNoShellNameLeavesEveryNameOut",
     {{"a.json", kNames}},
     {"environment", "-c", "a.json", "-e", "dev", "-p", "9"},
     "# config file - a.json\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - a.json\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"
     "# No scope <default> set in config - a.json\n"},
};
// The first argument becomes the front of the test names, as in
// Listings/EnvironmentCommandTest.PrintsListing/..., and must differ between the instantiations of
// one class. CaseName() supplies the last part, which GoogleTest requires to be unique within the
// instantiation and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Listings, EnvironmentCommandTest, ::testing::ValuesIn(kListingCases),
                         CaseName());

// Leaves out the port on purpose: when it is loaded after kApp, a PORT="8080" in the second
// listing can have come from the first file alone.
const std::string kSecond = R"({"defaults":{"dev":{"host":"b-host"}}})";

const EnvCase kFileCases[] = {
    {"SecondFileRepeatsFirstListing",
     {{"a.json", kApp}, {"b.json", kSecond}},
     {"environment", "-c", "a.json,b.json", "-e", "dev"},
     appListing("a.json") + "# config file - a.json\n"
                            "# Scope is set to <defaults> stage is <dev> \n"
                            "# No scope <default> set in config - a.json\n"
                            "# Scope is set to <defaults> stage is <dev> \n"
                            "# No scope <default> set in config - b.json\n"
                            "export HOST=\"b-host\"\n"
                            "export PORT=\"8080\"\n"
                            "# Scope is set to <environments> stage is <dev> \n"
                            "# No scope <environment> set in config - a.json\n"
                            "# No scope <environments> set in config - b.json\n"
                            "# No scope <environment> set in config - b.json\n"
                            "export DEBUG=\"true\"\n"
                            "# No scope <default> set in config - a.json\n"
                            "# config file - b.json\n"
                            "# No scope <default> set in config - b.json\n"},
    {"WithoutScopesSecondFileCommentGoesToEnvironments",
     {{"a.json", "{}"}, {"b.json", "{}"}},
     {"environment", "-c", "a.json", "-c", "b.json", "-s", ""},
     "# config file - a.json\n"
     "# No scope <defaults> set in config - a.json\n"
     "# No scope <default> set in config - a.json\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"
     "# config file - a.json\n"
     "# No scope <defaults> set in config - a.json\n"
     "# No scope <default> set in config - a.json\n"
     "# No scope <defaults> set in config - b.json\n"
     "# No scope <default> set in config - b.json\n"
     "# No scope <environments> set in config - a.json\n"
     "# No scope <environment> set in config - a.json\n"
     "# config file - b.json\n"
     "# No scope <environments> set in config - b.json\n"
     "# No scope <environment> set in config - b.json\n"},
    {"MissingFirstFileFailsWithNothingPrinted",
     {{"b.json", kSecond}},
     {"environment", "-c", "gone.json,b.json", "-e", "dev"},
     "",
     "Error: open gone.json: no such file or directory\n",
     1},
    {"MissingSecondFileKeepsFirstListing",
     {{"a.json", kApp}},
     {"environment", "-c", "a.json", "-c", "gone.json", "-e", "dev"},
     appListing("a.json"),
     "Error: open gone.json: no such file or directory\n",
     1},
    {"BlankEntryEndsTheRun",
     {{"a.json", kApp}},
     {"environment", "-c", "a.json, \t", "-e", "dev"},
     appListing("a.json"),
     "Error: Unsupported Config Type \"\"\n",
     1},
    {"UpperCaseExtensionIsUnsupported",
     {{"a.JSON", kApp}},
     {"environment", "-c", "a.JSON"},
     "",
     "Error: Unsupported Config Type \"JSON\"\n",
     1},
    {"DirectoryCannotBeRead",
     {{"d.json/x", ""}},
     {"environment", "-c", "d.json"},
     "",
     "Error: read d.json: is a directory\n",
     1},
    {"MalformedFileFails",
     {{"a.json", R"({"a":)"}},
     {"environment", "-c", "a.json"},
     "",
     "Error: While parsing config: a.json:1:6: unexpected end of input\n",
     1},
    {"ParseErrorNamesTheFileItIsIn",
     {{"a.json", kApp}, {"conf/b.json", "{\n  \"dev\": {\n    \"x\": 1, \"y\": 2, }\n}"}},
     {"environment", "-c", "a.json,conf/b.json", "-e", "dev"},
     appListing("a.json"),
     "Error: While parsing config: conf/b.json:3:21: expected a member name in double quotes\n",
     1},
    // The YAML library frees a key twice when it destroys a parser that
    // failed here; the reader keeps that parser instead.
    {"TabAfterValueIndicatorFailsWithoutCrashing",
     {{"a.yaml", "? n:\t:"}},
     {"environment", "-c", "a.yaml"},
     "",
     "Error: While parsing config: a.yaml:1:5: cannot use tab for indentation of block entry\n",
     1},
    {"ByteOrderMarkInJsonIsNamed",
     {{"a.json", "\xEF\xBB\xBF{}"}},
     {"environment", "-c", "a.json"},
     "",
     "Error: While parsing config: a.json:1:1: a byte-order mark is not allowed in JSON\n",
     1},
};
// The rows here look at how several files work together and at how a file that cannot be used is
// reported.
INSTANTIATE_TEST_SUITE_P(Files, EnvironmentCommandTest, ::testing::ValuesIn(kFileCases),
                         CaseName());

// HCL: blocks and objects are lists of maps, so a section written as one is
// not a scope; a section holding a JSON document as text is.
const EnvCase kHclCases[] = {
    {"HclBlocksAreNotScopes",
     {{"app.hcl",
       "defaults { dev { host = \"x\" } }\nenvironments = { dev = { debug = true } }\n"}},
     {"environment", "-c", "app.hcl", "-e", "dev", "-s", ""},
     "# config file - app.hcl\n"
     "# No scope <defaults> set in config - app.hcl\n"
     "# No scope <default> set in config - app.hcl\n"
     "# No scope <environments> set in config - app.hcl\n"
     "# No scope <environment> set in config - app.hcl\n"},
    {"HclTextHoldingJsonIsAScope",
     {{"app.hcl", "defaults = \"{\\\"dev\\\":{\\\"Port\\\":8080,\\\"on\\\":true}}\"\n"}},
     {"environment", "-c", "app.hcl", "-e", "dev", "-s", ""},
     "# config file - app.hcl\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - app.hcl\n"
     "export PORT=\"8080\"\n"
     "export ON=\"true\"\n"
     "# No scope <environments> set in config - app.hcl\n"
     "# No scope <environment> set in config - app.hcl\n"},
    {"HclJsonFormFollowsTheSameRules",
     {{"app.tfvars",
       R"( {"defaults": "{\"dev\": \"text\"}", "environments": {"dev": {"x": "y"}}})"}},
     {"environment", "-c", "app.tfvars", "-e", "dev", "-s", ""},
     "# config file - app.tfvars\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - app.tfvars\n"
     "export DEV=\"text\"\n"
     "# No scope <environments> set in config - app.tfvars\n"
     "# No scope <environment> set in config - app.tfvars\n"},
    {"HclPlainValuesAreNotScopes",
     {{"app.hcl", "defaults = [\"dev\"]\nenvironments = 5\n"}},
     {"environment", "-c", "app.hcl", "-e", "dev", "-s", ""},
     "# config file - app.hcl\n"
     "# No scope <defaults> set in config - app.hcl\n"
     "# No scope <default> set in config - app.hcl\n"
     "# No scope <environments> set in config - app.hcl\n"
     "# No scope <environment> set in config - app.hcl\n"},
    {"HclSyntaxErrorNamesFileLineAndColumn",
     {{"app.json", kApp}, {"conf/b.hcl", "a = 1\nb = \"open\n"}},
     {"environment", "-c", "app.json,conf/b.hcl", "-e", "dev"},
     appListing("app.json"),
     "Error: While parsing config: conf/b.hcl:2:5: unterminated string\n",
     1},
    {"HclRepeatedKeyThatCannotConvertFails",
     {{"a.hcl", "port = 8080\nport = \"http\"\n"}},
     {"environment", "-c", "a.hcl"},
     "",
     "Error: While parsing config: a.hcl:2:8: repeated key \"port\": cannot convert text to a "
     "whole number\n",
     1},
};
INSTANTIATE_TEST_SUITE_P(Hcl, EnvironmentCommandTest, ::testing::ValuesIn(kHclCases), CaseName());

// The HCL files under examples/, read where they stand, with their listings.
TEST(EnvironmentExamplesTest, HclExamples) {
  // Smaller than EnvCase because these runs share one directory and are all expected to succeed
  // with empty standard error; the loop below checks that for each row.
  struct Case {
    // The configuration path has to be at index 2, after the command and -c, since the loop uses
    // that element to label failures. A shorter list would be read past its end.
    std::vector<std::string> args;
    std::string out;
  };
  // Both rows pass -s, which replaces the standard request for default, so neither listing closes
  // with a separate default group. The second file has a default section and no defaults section,
  // and its values still appear in the first group, because that group looks for both names.
  const Case cases[] = {
      {{"environment", "-c", "examples/service.hcl", "-e", "dev", "-s", "payments,listener"},
       "# config file - examples/service.hcl\n"
       "# Scope is set to <defaults> stage is <dev> \n"
       "# No scope <default> set in config - examples/service.hcl\n"
       "export LOG_LEVEL=\"debug\"\n"
       "export DB_HOST=\"localhost\"\n"
       "export DB_PORT=\"5432\"\n"
       "export FEATURES=\"search,export\"\n"
       "# Scope is set to <environments> stage is <dev> \n"
       "# No scope <environment> set in config - examples/service.hcl\n"
       "export PUBLIC_URL=\"http://localhost:8080\"\n"
       "export DEBUG=\"true\"\n"
       "# No scope <payments> set in config - examples/service.hcl\n"
       "# No scope <listener> set in config - examples/service.hcl\n"},
      {{"environment", "-c", "examples/production.tfvars", "-e", "prod", "-s", ""},
       "# config file - examples/production.tfvars\n"
       "# No scope <defaults> set in config - examples/production.tfvars\n"
       "# Scope is set to <default> stage is <prod> \n"
       "export REGION=\"eu-west-1\"\n"
       "export LOG_BUCKET=\"logs-prod-eu\"\n"
       "export REPLICAS=\"4\"\n"
       "# No scope <environments> set in config - examples/production.tfvars\n"
       "# No scope <environment> set in config - examples/production.tfvars\n"},
  };
  // Stays empty, so no user configuration file is announced and the check for empty standard error
  // can hold.
  TempDir home;
  // The program runs in the source directory because the arguments name the files as examples/...,
  // and the listing repeats the path as it was given. An absolute path would change the comment
  // lines.
  RunOptions options = isolatedIn(SourcePath("."));
  options.env["HOME"] = home.path();
  // The runs can share one home directory and one set of options because the loop changes neither.
  for (const Case& c : cases) {
    RunResult result = RunQuillet(c.args, options);
    // The file name is added to each message because the loop has no test name of its own to tell
    // the rows apart.
    EXPECT_EQ(result.out, c.out) << c.args[2];
    EXPECT_EQ(result.err, "") << c.args[2];
    EXPECT_EQ(result.status, 0) << c.args[2];
  }
}

// YAML files: the kinds that export and those that become comments, the
// rules for keys and documents, anchors and merge keys, and the bounds.
std::string yamlNesting(size_t depth) {
  std::string text = "defaults:\n  ";
  for (size_t i = 1; i < depth; ++i) text += "- ";
  // The scalar x closes the innermost list and adds no level of its own.
  return text + "x\n";
}

std::string yamlAliasBomb() {
  std::string text = "a: &a [x,x,x,x,x,x,x,x,x,x]\n";
  // Nine rounds, b to j. Each one refers to the anchor of the round before, so the order matters:
  // a YAML alias may only name an anchor that has already appeared.
  for (char level = 'b'; level <= 'j'; ++level) {
    // The first round gives b: &b [*a,*a, and so on. The left operand has to be a std::string,
    // because adding a char to a plain literal would move a pointer instead of joining text.
    text += std::string(1, level) + ": &" + level + " [";
    // The first element has no comma in front. The cast is needed because level - 1 is an int, and
    // a string cannot be joined with an int.
    for (int i = 0; i < 10; ++i) text += std::string(i ? ",*" : "*") + static_cast<char>(level - 1);
    text += "]\n";
  }
  return text;
}

// Listings that end in "No scope" comments for the default scopes.
std::string yamlNoScopes(const std::string& file) {
  // Covers the environments group alone. Rows whose defaults group is empty too, such as
  // YamlEmptyFile, write those two lines themselves. It also has no closing default line, so it
  // fits rows that pass -s with something other than default.
  return "# No scope <environments> set in config - " + file +
         "\n"
         "# No scope <environment> set in config - " +
         file + "\n";
}

const EnvCase kYamlCases[] = {
    {"YamlKindsExportOrComment",
     {{"app.yaml",
       "defaults:\n"
       "  dev:\n"
       "    host: localhost\n"
       "    quoted: \"8080\"\n"
       "    port: 8080\n"
       "    big: 18446744073709551615\n"
       "    ratio: 1.5\n"
       "    debug: true\n"
       "    word: yes\n"
       "    none: ~\n"
       "    day: 2024-01-31\n"
       "    hosts: [a, 'b']\n"}},
     {"environment", "-c", "app.yaml", "-e", "dev", "-s", ""},
     "# config file - app.yaml\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# config key->value was not handled type int\n"
     "# config key->value was not handled type uint64\n"
     "# config key->value was not handled type <nil>\n"
     "# config key->value was not handled type datetime\n"
     "# No scope <default> set in config - app.yaml\n"
     "export HOST=\"localhost\"\n"
     "export QUOTED=\"8080\"\n"
     "export RATIO=\"2\"\n"
     "export DEBUG=\"true\"\n"
     "export WORD=\"yes\"\n"
     "export HOSTS=\"a,b\"\n" +
         yamlNoScopes("app.yaml")},
    // Top-level keys are source text (0x10 stays 0x10); inside a section the
    // keys 1 and dev, and true inside a stage, become text through folding.
    {"YamlKeysOfOtherKindsBecomeText",
     {{"app.yml",
       "Defaults:\n"
       "  1: one\n"
       "  dev: {true: t, Name: n}\n"
       "~: dropped\n"
       "0x10: {dev: hex}\n"}},
     {"environment", "-c", "app.yml", "-e", "dev", "-s", "0x10"},
     "# config file - app.yml\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - app.yml\n"
     "export TRUE=\"t\"\n"
     "export NAME=\"n\"\n" +
         yamlNoScopes("app.yml") +
         "# Scope is set to <0x10> stage is <dev> \n"
         "export DEV=\"hex\"\n"},
    // Own keys win over merged ones, and the first merged mapping wins.
    {"YamlAnchorsAndMerges",
     {{"app.yaml",
       "base: &base\n"
       "  host: base-host\n"
       "  port: \"1\"\n"
       "  region: eu\n"
       "other: &other\n"
       "  region: us\n"
       "  zone: a\n"
       "defaults:\n"
       "  dev:\n"
       "    <<: [*base, *other]\n"
       "    host: dev-host\n"
       "environments:\n"
       "  dev: *other\n"}},
     {"environment", "-c", "app.yaml", "-e", "dev", "-s", ""},
     "# config file - app.yaml\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - app.yaml\n"
     "export HOST=\"dev-host\"\n"
     "export PORT=\"1\"\n"
     "export REGION=\"eu\"\n"
     "export ZONE=\"a\"\n"
     "# Scope is set to <environments> stage is <dev> \n"
     "# No scope <environment> set in config - app.yaml\n"
     "export REGION=\"us\"\n"
     "export ZONE=\"a\"\n"},
    {"YamlOnlyFirstDocument",
     {{"app.yaml", "defaults:\n  dev: first\n---\ndefaults:\n  dev: second\n"}},
     {"environment", "-c", "app.yaml", "-e", "dev", "-s", ""},
     "# config file - app.yaml\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# No scope <default> set in config - app.yaml\n"
     "export DEV=\"first\"\n" +
         yamlNoScopes("app.yaml")},
    {"YamlEmptyFile",
     {{"app.yaml", ""}},
     {"environment", "-c", "app.yaml", "-e", "dev", "-s", ""},
     "# config file - app.yaml\n"
     "# No scope <defaults> set in config - app.yaml\n"
     "# No scope <default> set in config - app.yaml\n" +
         yamlNoScopes("app.yaml")},
    {"YamlRepeatedKeyFailsEvenWithEqualValues",
     {{"app.yaml", "defaults:\n  dev: a\n  dev: a\n"}},
     {"environment", "-c", "app.yaml", "-e", "dev"},
     "",
     "Error: While parsing config: app.yaml:3:3: repeated key \"dev\"\n",
     1},
    {"YamlTopLevelListFails",
     {{"app.yaml", "- defaults\n"}},
     {"environment", "-c", "app.yaml", "-e", "dev"},
     "",
     "Error: While parsing config: app.yaml:1:1: the top level of the document is not a mapping\n",
     1},
    {"YamlSyntaxErrorFails",
     {{"app.yaml", "defaults:\n  dev: [a\n"}},
     {"environment", "-c", "app.yaml", "-e", "dev"},
     "",
     "Error: While parsing config: app.yaml:3:1: flow sequence without a closing bracket\n",
     1},
    {"YamlDeepestNestingLoads",
     {{"app.yaml", yamlNesting(10000)}},
     {"environment", "-c", "app.yaml", "-e", "dev", "-s", ""},
     "# config file - app.yaml\n"
     "# No scope <defaults> set in config - app.yaml\n"
     "# No scope <default> set in config - app.yaml\n" +
         yamlNoScopes("app.yaml")},
    {"YamlTooDeepFails",
     {{"app.yaml", yamlNesting(10001)}},
     {"environment", "-c", "app.yaml", "-e", "dev"},
     "",
     "Error: While parsing config: app.yaml:2:20001: nesting deeper than 10000 levels\n",
     1},
    {"YamlAliasBombFails",
     {{"app.yaml", yamlAliasBomb()}},
     {"environment", "-c", "app.yaml", "-e", "dev"},
     "",
     "Error: While parsing config: app.yaml:5:29: aliases expand to 101218 nodes, too large a "
     "share of the file's nodes\n",
     1},
};
// The alias and nesting rows build their input by calling the helpers while the table is
// initialised, before any test starts.
INSTANTIATE_TEST_SUITE_P(Yaml, EnvironmentCommandTest, ::testing::ValuesIn(kYamlCases), CaseName());
// kApp written as INI: the port is text there, so it exports like the JSON
// number does.
const std::string kAppIni =
    "[defaults.dev]\nhost = localhost\nport = 8080\n[environments.dev]\ndebug = true\n";

// The characters # and ; cut a value even inside quotes: "a;b" leaves "a, whose remaining quote is
// then escaped in the export. One unknown reference keeps the whole value as written, so %(top)s
// stays unexpanded next to %(nowhere)s but becomes T when it stands alone. The key top, placed
// before the first header, makes a default scope exist; it has no dev entry, so it adds a comment
// and no export. The header [broken has seven characters, so the absent bracket is reported at
// column 8.
const EnvCase kIniCases[] = {
    {"IniPortExportsAsText",
     {{"app.ini", kAppIni}},
     {"environment", "-c", "app.ini", "-e", "dev"},
     appListing("app.ini")},
    {"IniCutsCommentsAndKeepsMissingReferences",
     {{"app.ini",
       "top = T\n"
       "[defaults.dev]\n"
       "url = https://example.com/docs#intro\n"
       "quoted = \"a;b\"\n"
       "missing = %(nowhere)s/%(top)s\n"
       "found = %(top)s/x\n"}},
     {"environment", "-c", "app.ini", "-e", "dev", "-s", "extra"},
     "# config file - app.ini\n"
     "# Scope is set to <defaults> stage is <dev> \n"
     "# Scope is set to <default> stage is <dev> \n"
     "export URL=\"https://example.com/docs\"\n"
     "export QUOTED=\"\\\"a\"\n"
     "export MISSING=\"%(nowhere)s/%(top)s\"\n"
     "export FOUND=\"T/x\"\n"
     "# No scope <environments> set in config - app.ini\n"
     "# No scope <environment> set in config - app.ini\n"
     "# No scope <extra> set in config - app.ini\n"},
    {"MalformedIniFails",
     {{"a.ini", "[defaults]\ndev = 1\n[broken\n"}},
     {"environment", "-c", "a.ini", "-e", "dev"},
     "",
     "Error: While parsing config: a.ini:3:8: section header without \"]\"\n",
     1},
};
// IniPortExportsAsText reuses appListing, which ties the INI form of the data to the same output
// as the JSON form.
INSTANTIATE_TEST_SUITE_P(Ini, EnvironmentCommandTest, ::testing::ValuesIn(kIniCases), CaseName());
// The listing of a file that holds only defaults.dev with the pairs `exports`,
// with no scopes named on the command line.
std::string defaultsDevListing(const std::string& file, const std::string& exports) {
  // The text in exports is inserted as it stands, so it must consist of whole lines, each with its
  // final line break. There is no closing default line, so the row has to pass -s "".
  return "# config file - " + file + "\n# Scope is set to <defaults> stage is <dev> \n" +
         "# No scope <default> set in config - " + file + "\n" + exports +
         "# No scope <environments> set in config - " + file +
         "\n# No scope <environment> set in config - " + file + "\n";
}

// A properties key of 10,000 elements: defaults, dev, 9,997 times k, leaf.
std::string tenThousandElementKey() {
  // Two elements here, 9997 from the loop and the final leaf add up to 10000. Each piece but the
  // last ends in its own dot, so no separator is needed when they are joined.
  std::string key = "defaults.dev.";
  for (int i = 0; i < 9997; ++i) key += "k.";
  return key + "leaf";
}

// In properties files ${HOME} reads the environment, an unknown name becomes empty, and a key
// defined further down can be used, which gives /from/env/x||n. In the dotenv row the
// environment's HOME wins over the one assigned on the line before. Dotenv files have no nesting,
// so their sections are JSON documents held as text. Of the 10000-element key just the last
// element names the export, LEAF. Error columns point at the offending text: in A:1 the 1 after
// the colon is the third character.
const EnvCase kLineFormatCases[] = {
    {"PropertiesPortIsText",
     {{"app.properties",
       "defaults.dev.host=localhost\ndefaults.dev.port=8080\nenvironments.dev.debug=true\n"}},
     {"environment", "-c", "app.properties", "-e", "dev"},
     appListing("app.properties")},
    {"DotenvPortIsText",
     {{"app.env",
       "defaults='{\"dev\":{\"host\":\"localhost\",\"port\":8080}}'\n"
       "environments='{\"dev\":{\"debug\":\"true\"}}'\n"}},
     {"environment", "-c", "app.env", "-e", "dev"},
     appListing("app.env")},
    {"PropertiesReferencesReadTheEnvironment",
     {{"a.prop",
       "defaults.dev.dir=${HOME}/x|${MISSING}|${defaults.dev.name}\n"
       "defaults.dev.name=n\n"}},
     {"environment", "-c", "a.prop", "-e", "dev", "-s", ""},
     defaultsDevListing("a.prop", "export DIR=\"/from/env/x||n\"\nexport NAME=\"n\"\n"),
     "",
     0,
     {{"HOME", "/from/env"}}},
    {"DotenvHomeComesFromTheEnvironmentOverTheFile",
     {{"a.env", "HOME=/from/file\ndefaults=\"{\\\"dev\\\":{\\\"home\\\":\\\"$HOME\\\"}}\"\n"}},
     {"environment", "-c", "a.env", "-e", "dev", "-s", ""},
     defaultsDevListing("a.env", "export HOME=\"/from/env\"\n"),
     "",
     0,
     {{"HOME", "/from/env"}}},
    {"DotenvColonWithoutBlankFails",
     {{"a.env", "A:1\n"}},
     {"environment", "-c", "a.env"},
     "",
     "Error: While parsing config: a.env:1:3: \":\" must be followed by white space\n",
     1},
    {"PropertiesMalformedEscapeFails",
     {{"a.props", "a=1\nb=\\u12\n"}},
     {"environment", "-c", "a.props"},
     "",
     "Error: While parsing config: a.props:2:3: malformed \\uXXXX escape\n",
     1},
    {"PropertiesKeyOf10000Elements",
     {{"deep.properties", tenThousandElementKey() + "=v\n"}},
     {"environment", "-c", "deep.properties", "-e", "dev", "-s", ""},
     defaultsDevListing("deep.properties", "export LEAF=\"v\"\n")},
};
// These rows cover the formats that hold one key and value per line: properties files, under three
// extensions, and dotenv files.
INSTANTIATE_TEST_SUITE_P(LineFormats, EnvironmentCommandTest, ::testing::ValuesIn(kLineFormatCases),
                         CaseName());

// The user configuration file and the home directory it is looked up in.
enum class Home { kDirectory, kUnset, kEmpty };

// One row about finding the user configuration file. Unlike EnvCase it controls how HOME is set
// and can replace the shell, and status has no default value, so rows state it and may leave out
// just the listing.
struct UserConfigCase {
  const char* name;
  Home home;
  // Written even if HOME is unset or empty, which lets a row show that the directory named by the
  // shell is really the one searched.
  Files home_files;        // written into the home directory
  // Rows that leave HOME unset or empty should fill this in; otherwise the answer would come from
  // the account running the tests and differ between machines.
  std::string fake_shell;  // non-empty: the body of the only sh on PATH
  std::vector<std::string> args;
  // Holds the announcement of the file in use as well as errors, so it can be non-empty with
  // status 0.
  std::string err;  // here, in args and in fake_shell "<home>" is the home directory
  int status;
  // The default suits commands that list nothing, such as environment without -c.
  std::string out = "";
};

// The same hook as for EnvCase; GoogleTest needs an overload for each parameter type.
void PrintTo(const UserConfigCase& c, std::ostream* os) { *os << c.name; }

// Needed because the directory's path is not known until the test runs, while the tables are built
// earlier. With a home of /tmp/h the text <home>//./my.json becomes /tmp/h//./my.json. Text
// without the marker is returned unchanged.
std::string replaceHome(std::string text, const std::string& home) {
  // The search resumes at the start of the text just inserted, so home must not contain the marker
  // itself, or the loop would not end.
  for (size_t at = text.find("<home>"); at != std::string::npos; at = text.find("<home>", at)) {
    // The 6 is the length of <home> and has to change together with the marker.
    text.replace(at, 6, home);
  }
  return text;
}

// Separate from EnvironmentCommandTest because the setup differs: here the home directory, HOME
// and the shell are what is being varied.
class UserConfigTest : public ::testing::TestWithParam<UserConfigCase> {};

// Prepares a home directory, a working directory and, if the row asks for it, a shell of its own,
// then runs the program once. The marker is replaced in the script, the arguments and both
// expected texts with the same path, so they agree.
TEST_P(UserConfigTest, LoadsBeforeRunnableCommands) {
  const UserConfigCase& c = GetParam();
  TempDir work, home, bin;
  for (const auto& [name, content] : c.home_files) home.Write(name, content);
  // Written for each row, so a row can use -c app.json to show that the command itself still ran
  // after the user configuration was dealt with.
  work.Write("app.json", kApp);
  RunOptions options = isolatedIn(work.path());
  if (!c.fake_shell.empty()) {
    // The first line names the real shell by its absolute path, so the script still runs although
    // PATH leads to nothing but itself.
    std::string sh = bin.Write("sh", "#!/bin/sh\n" + replaceHome(c.fake_shell, home.path()) + "\n");
    // A newly written file is normally not executable, and a search along PATH needs the execute
    // permission to start it.
    std::filesystem::permissions(sh, std::filesystem::perms::owner_all);
    options.env["PATH"] = bin.path();
  }
  // For kUnset neither branch applies and HOME stays absent, since isolatedIn starts from a
  // cleared environment. Absent and empty are set up separately because the program has to treat
  // them alike, which EmptyHomeIsUnset checks.
  if (c.home == Home::kDirectory) options.env["HOME"] = home.path();
  if (c.home == Home::kEmpty) options.env["HOME"] = "";
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(replaceHome(arg, home.path()));
  RunResult result = RunQuillet(args, options);
  EXPECT_EQ(result.err, replaceHome(c.err, home.path()));
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, replaceHome(c.out, home.path()));
}

// The listing of app.json with -s "" and no stage. Both sections exist, so they are announced with
// an empty stage name, but no entry matches and nothing is exported. It differs from
// WithoutStageOnlyComments by the closing default line.
const std::string kNoScopes =
    "# config file - app.json\n"
    "# Scope is set to <defaults> stage is <> \n"
    "# No scope <default> set in config - app.json\n"
    "# Scope is set to <environments> stage is <> \n"
    "# No scope <environment> set in config - app.json\n";

const UserConfigCase kUserConfigCases[] = {
    {"FoundInHomeIsAnnounced",
     Home::kDirectory,
     {{".quillet.json", "{}"}},
     "",
     {"environment", "-c", "app.json", "-s", ""},
     "Using config file: <home>/.quillet.json\n",
     0,
     kNoScopes},
    {"JsonIsFoundBeforeOtherExtensions",
     Home::kDirectory,
     {{".quillet.yaml", "a: b"}, {".quillet.json", "{}"}},
     "",
     {"environment"},
     "Using config file: <home>/.quillet.json\n",
     0},
    {"NoneInHomeIsSilent", Home::kDirectory, {}, "", {"environment"}, "", 0},
    {"MalformedIsSilent",
     Home::kDirectory,
     {{".quillet.json", "{"}},
     "",
     {"environment", "-c", "app.json", "-s", ""},
     "",
     0,
     kNoScopes},
    {"ConfigFlagIsUsedAsTyped",
     Home::kDirectory,
     {{"my.json", "{}"}},
     "",
     {"--config", "<home>//./my.json", "environment"},
     "Using config file: <home>//./my.json\n",
     0},
    {"MissingConfigFlagFileIsSilent",
     Home::kDirectory,
     {{".quillet.json", "{}"}},
     "",
     {"environment", "--config", "gone.json"},
     "",
     0},
    {"EmptyConfigFlagMeansHome",
     Home::kDirectory,
     {{".quillet.json", "{}"}},
     "",
     {"environment", "--config", ""},
     "Using config file: <home>/.quillet.json\n",
     0},
    {"HelpCommandRunsIt",
     Home::kDirectory,
     {{".quillet.json", "{}"}},
     "",
     {"help", "bogus"},
     "Using config file: <home>/.quillet.json\nUnknown help topic [`bogus`]\n" +
         kRootUsageWithoutHelpFlag,
     0},
    {"BlankHomeFails",
     Home::kUnset,
     {},
     "exit 0",
     {"environment", "-c", "app.json"},
     "Error: blank output when reading home directory\n",
     1},
    {"EmptyHomeIsUnset",
     Home::kEmpty,
     {},
     "exit 0",
     {"help"},
     "Error: blank output when reading home directory\n",
     1},
    {"FailingShellFails",
     Home::kUnset,
     {},
     "exit 3",
     {"environment"},
     "Error: sh: exit status 3\n",
     1},
    {"DirectoryServiceAnswerIsUsed",
     Home::kUnset,
     {{".quillet.json", "{}"}},
     "case \"$2\" in getent*) echo \" <home> \";; *) exit 9;; esac",
     {"environment"},
     "Using config file: <home>/.quillet.json\n",
     0},
    {"ShellAnswerIsUsedAfterDirectoryService",
     Home::kUnset,
     {{".quillet.json", "{}"}},
     "case \"$2\" in cd*) echo \"<home>\";; *) exit 9;; esac",
     {"environment"},
     "Using config file: <home>/.quillet.json\n",
     0},
    {"ConfigFlagNeedsNoHome",
     Home::kUnset,
     {},
     "exit 3",
     {"environment", "--config", "x.json"},
     "",
     0},
    {"HelpFlagNeedsNoHome", Home::kUnset, {}, "exit 3", {"environment", "--help"}, "", 0, kEnvHelp},
};
// The names of these tests start with UserConfig/UserConfigTest; they have their own class, so
// they do not share a set of prefixes with the listing tables.
INSTANTIATE_TEST_SUITE_P(UserConfig, UserConfigTest, ::testing::ValuesIn(kUserConfigCases),
                         CaseName());

// A listing that cannot be written is a failure; a run that fails on a later
// file reports that failure alone.
TEST(EnvironmentWriteFailureTest, ListingToFullDevice) {
  TempDir work, home;
  work.Write("a.json", kApp);
  RunOptions options = isolatedIn(work.path());
  // An empty home keeps the announcement of a user configuration file out of standard error, which
  // is compared exactly below.
  options.env["HOME"] = home.path();
  // On Linux this device accepts being opened but fails each write with "no space left on device",
  // so the failure comes from writing and not from opening.
  options.stdout_path = "/dev/full";
  RunResult written = RunQuillet({"environment", "-c", "a.json", "-e", "dev"}, options);
  // The message names /dev/stdout whatever the output was redirected to, so the device's own path
  // does not appear in it.
  EXPECT_EQ(written.err, "Error: write /dev/stdout: no space left on device\n");
  EXPECT_EQ(written.status, 1);

  // The first file would list as before and the second cannot be opened, so two failures are
  // possible in this run; the exact comparison below allows the error about gone.json and nothing
  // about the write.
  RunResult failed =
      RunQuillet({"environment", "-c", "a.json", "-c", "gone.json", "-e", "dev"}, options);
  EXPECT_EQ(failed.err, "Error: open gone.json: no such file or directory\n");
  EXPECT_EQ(failed.status, 1);
}

// Files that could keep a read waiting are refused, not waited for.
TEST(EnvironmentSpecialFileTest, NamedPipeIsRefused) {
  TempDir work, home;
  // The name ends in .json so that the file gets past the check of its type and is refused for
  // being a pipe, not for its extension.
  std::string fifo = work.path() + "/pipe.json";
  // ASSERT stops the test here if the pipe cannot be made; going on would test an absent file
  // instead.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  RunOptions options = isolatedIn(work.path());
  options.env["HOME"] = home.path();
  // Nothing opens the pipe for writing, so an ordinary blocking open for reading would wait
  // without end and the test would hang rather than fail.
  RunResult result = RunQuillet({"environment", "-c", "pipe.json"}, options);
  EXPECT_EQ(result.err, "Error: read pipe.json: not a regular file\n");
  EXPECT_EQ(result.status, 1);
}

// A file larger than the memory the process may use fails like any other
// file that cannot be read, instead of ending the process.
TEST(EnvironmentSpecialFileTest, FileBeyondMemoryLimitFailsCleanly) {
#if defined(__SANITIZE_ADDRESS__)
  // GTEST_SKIP returns from the test, so nothing below it runs in such a build.
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
#endif
  TempDir work, home;
  // Growing the file fills it with zero bytes after the opening brace, up to 2^31 = 2147483648
  // bytes, without using that much disk. The ull suffix matters: the same shift on a plain int
  // would not fit.
  std::filesystem::resize_file(work.Write("big.json", "{"), 1ull << 31);  // sparse
  RunOptions options = isolatedIn(work.path());
  options.env["HOME"] = home.path();
  // A shell is used because ulimit is built into it. The limit is counted in units of 1024 bytes,
  // so 500000 allows about 512 million bytes, roughly a quarter of the file. The argument after
  // the script becomes $0, which passes the program's path without quoting it into the script.
  // exec replaces the shell, so the status is the program's own, and && keeps the program from
  // starting if the limit could not be set.
  RunResult result = RunProgram(
      "/bin/sh", {"-c", "ulimit -v 500000 && exec \"$0\" environment -c big.json", QuilletBinary()},
      options);
  EXPECT_EQ(result.err, "Error: read big.json: out of memory\n");
  // Status 1 is the ordinary failure status; a process ended by a signal or an uncaught exception
  // would not report it together with the message above.
  EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace quillet::testing
