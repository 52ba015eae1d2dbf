// Whole-program tests of shell completion: the scripts that `completion
// <shell>` writes, and the candidates, directive and standard-error line of
// the completion request for every kind of word, by both of its names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli/completion_scripts.h"
#include "cli_texts.h"
#include "program_runner.h"
#include "shell_support.h"
#include "test_support.h"

namespace quillet::testing {
namespace {

// --- The scripts ---

struct ScriptCase {
  const char* name;
  std::vector<std::string> args;
  // The expected script comes from this shell and not from args, so a row that names one shell in
  // args and another here fails.
  cli::Shell shell;
  // Whether the script is expected to ask for descriptions, after flag parsing: false for a bare
  // --no-descriptions and for --no-descriptions=true, but true for --no-descriptions=false.
  bool descriptions;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// ScriptCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ScriptCommandTest : public ::testing::TestWithParam<ScriptCase> {};

// The expected text is generated in the test process by cli::CompletionScript, so this checks that
// the command picks the right shell and description setting. A change to the wording of a script
// shows up on both sides of the comparison and does not fail here.
TEST_P(ScriptCommandTest, WritesScriptForItsShell) {
  const ScriptCase& c = GetParam();
  RunResult result = RunQuillet(c.args);
  EXPECT_EQ(result.out, cli::CompletionScript(c.shell, "quillet", c.descriptions));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// Besides each shell with and without descriptions, the rows cover the spellings =true and =false,
// and a root flag before the command words: "x.yaml" has to be read as the value of --config, or
// it would be taken for the command.
const ScriptCase kScriptCases[] = {
    {"Bash", {"completion", "bash"}, cli::Shell::kBash, true},
    {"BashNoDescriptions", {"completion", "bash", "--no-descriptions"}, cli::Shell::kBash, false},
    {"Zsh", {"completion", "zsh"}, cli::Shell::kZsh, true},
    {"ZshNoDescriptions", {"completion", "zsh", "--no-descriptions"}, cli::Shell::kZsh, false},
    {"Fish", {"completion", "fish"}, cli::Shell::kFish, true},
    {"FishNoDescriptions",
     {"completion", "fish", "--no-descriptions=true"},
     cli::Shell::kFish,
     false},
    {"Powershell", {"completion", "powershell"}, cli::Shell::kPowershell, true},
    {"PowershellNoDescriptions",
     {"completion", "powershell", "--no-descriptions"},
     cli::Shell::kPowershell,
     false},
    {"NoDescriptionsFalse",
     {"completion", "zsh", "--no-descriptions=false"},
     cli::Shell::kZsh,
     true},
    {"FlagBeforeCommandWords",
     {"--config", "x.yaml", "completion", "fish"},
     cli::Shell::kFish,
     true},
};

// gtest reports a TEST_P suite that is never instantiated as a failure, so the table and this line
// belong together.
INSTANTIATE_TEST_SUITE_P(Shells, ScriptCommandTest, ::testing::ValuesIn(kScriptCases), CaseName());

// A plain TEST: it runs once on ::testing::Test and does not use the class of the same name above.
// The parameterized runs are listed under Shells/ScriptCommandTest, apart from this one.
TEST(ScriptCommandTest, FailedWriteIsTheCommandsError) {
  RunOptions options;
  // On Linux /dev/full accepts an open but fails writes with ENOSPC, which gives a full disk
  // without filling one.
  options.stdout_path = "/dev/full";
  RunResult result = RunQuillet({"completion", "bash"}, options);
  std::string line = "Error: write /dev/stdout: no space left on device\n";
  // The error line is expected twice, before and after the usage block. That block is cut out of
  // the bash help screen from "Usage:" to its end, so the long description above it must not
  // appear. If the screen lost the word "Usage:", find would return npos and substr would throw.
  EXPECT_EQ(result.err, line + kBashHelp.substr(kBashHelp.find("Usage:")) + "\n" + line);
  EXPECT_EQ(result.status, 1);
}

// --- The request ---

constexpr char kAppJson[] = R"({
  "defaults": {"dev": {"host": "localhost"}, "prod": {"host": "example.org"}},
  "default": {"qa": {"debug": "on"}},
  "environments": {"dev": {"debug": true}, "test": {"debug": false}},
  "MyApp": {"staging": {"replicas": 2}, "dev": {"replicas": 1}},
  "notes": "not a section",
  "empty": {}
})";

// Overlaps app.json on purpose: "defaults" and the stage "test" occur in both files and must be
// offered once, while "other" and "perf" are new. With app.json first, the stages are dev, prod,
// qa, test and then perf; "x" stays out because no row names the scope "other".
constexpr char kOtherJson[] = R"({"defaults": {"test": {}, "perf": {}}, "other": {"x": {}}})";

struct RequestCase {
  const char* name;
  std::vector<std::string> args;
  // Standard output in full: the candidates, one a line with an optional tab and description, then
  // a colon and the directive as a number.
  std::string out;
  // Must agree with the number that ends `out`. The numbers add up: 4 is "file names by
  // extension", and 20 is 4 + 16, which adds "file names after the last comma".
  std::string directive;  // the wording on standard error
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

// A directory with the configuration files the requests name, which is the
// working directory and home of every run; no variable that a lookup of
// these files could read is set.
class CompletionRequestTest : public ::testing::TestWithParam<RequestCase> {
 protected:
  // Runs once before the first row, so all rows share one directory. A row that changed a file in
  // it would affect the rows after it.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    dir_->Write("app.json", kAppJson);
    dir_->Write("other.json", kOtherJson);
    // JSON cut off after a key, so parsing must fail. Alone it yields no candidates; followed by
    // other.json, it must not keep that file's sections from being offered.
    dir_->Write("bad.json", "{\"defaults\": ");
    // Made the YAML library free a key twice once its parser failed.
    dir_->Write("tab.yaml", "? n:\t:");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Built afresh for each run from dir_, so it may be called only between SetUpTestSuite and
  // TearDownTestSuite. Setting HOME also keeps a .quillet.yaml in the developer's own home out of
  // the results.
  static RunOptions options() {
    RunOptions options;
    options.cwd = dir_->path();
    options.env["HOME"] = dir_->path();
    // These are the upper-case forms of the top-level keys in app.json and other.json, plus
    // ENVIRONMENT. A new section in either file needs its name here too, or a variable of the
    // caller's could leak into the run.
    for (const char* name : {"DEFAULTS", "DEFAULT", "ENVIRONMENTS", "ENVIRONMENT", "MYAPP", "NOTES",
                             "EMPTY", "OTHER"}) {
      // nullopt stands for a variable that is absent, which is not the same as one set to an empty
      // string.
      options.env[name] = std::nullopt;
    }
    return options;
  }
  static TempDir* dir_;
};

TempDir* CompletionRequestTest::dir_ = nullptr;

// Standard error must hold the directive line and nothing else, so a warning about a missing or
// malformed file fails the row. The status is 0 even for an unknown command or flag, since the
// answer is read by a shell script and not by a person.
TEST_P(CompletionRequestTest, WritesCandidatesAndDirective) {
  const RequestCase& c = GetParam();
  RunResult result = RunQuillet(c.args, options());
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, "Completion ended with directive: " + c.directive + "\n");
  EXPECT_EQ(result.status, 0);
}

// "help" is not among the candidates, although the HelpTopics row shows that words after it are
// completed.
const std::string kCommands =
    "completion\tGenerate the autocompletion script for the specified shell\n"
    "environment\tA brief description of your command\n";

// Sorted by long name, with the short form right after its long one and the same description on
// both. The root's --config is offered below the sub-command as well, but its --toggle is not.
const std::string kEnvFlags =
    "--config\tconfig file (default is $HOME/.quillet.yaml)\n"
    "--configs\tConfiguration file to read\n"
    "-c\tConfiguration file to read\n"
    "--help\thelp for environment\n"
    "-h\thelp for environment\n"
    "--prefix\tPrefix environment exports\n"
    "-p\tPrefix environment exports\n"
    "--scopes\tScope to expose to the environement\n"
    "-s\tScope to expose to the environement\n"
    "--stages\tEnvironment stage for scope resolution (dev/test/prod etc)\n"
    "-e\tEnvironment stage for scope resolution (dev/test/prod etc)\n";

// Extensions for the shell to filter file names by, not candidates for the word itself. They
// therefore come back whole whatever has been typed: "--configs=a" gets the same list as an empty
// word.
const std::string kExtensionNames =
    "json\ntoml\nyaml\nyml\nproperties\nprops\nprop\nhcl\ntfvars\ndotenv\nenv\nini\n";
const std::string kExtensions = kExtensionNames + ":4\n";

// Each stage appears once, labelled with the first scope that has it: "dev" is also in
// "environments" but is shown under "defaults". "staging" is missing because it occurs only in
// MyApp, which is not searched unless -s names it.
const std::string kAppStages =
    "dev\tstage of defaults in app.json\n"
    "prod\tstage of defaults in app.json\n"
    "qa\tstage of default in app.json\n"
    "test\tstage of environments in app.json\n";

// Sections in the order of app.json, with MyApp in lower case. "notes" is left out as it holds a
// string, and "empty" as it has no entries.
const std::string kAppScopes =
    "defaults\tsection in app.json\n"
    "default\tsection in app.json\n"
    "environments\tsection in app.json\n"
    "myapp\tsection in app.json\n";

const std::string kNoFiles = "no file names";

// The last argument is the word at the cursor, empty when the cursor follows a blank. A candidate
// replaces that whole word, so it repeats what is already typed: "defaults,m" gives
// "defaults,myapp", "--scopes=m" gives "--scopes=myapp" and "-sm" gives "-smyapp".
const RequestCase kRequestCases[] = {
    // Sub-commands.
    {"AvailableCommands", {"__complete", ""}, kCommands + ":2\n", kNoFiles},
    {"AvailableCommandsWithoutDescriptions",
     {"__completeNoDesc", ""},
     "completion\nenvironment\n:2\n",
     kNoFiles},
    {"CommandByPrefix",
     {"__complete", "env"},
     "environment\tA brief description of your command\n:2\n",
     kNoFiles},
    {"ShellCommands",
     {"__completeNoDesc", "completion", ""},
     "bash\nfish\npowershell\nzsh\n:2\n",
     kNoFiles},
    {"HelpTopics",
     {"__complete", "help", "completion", "z"},
     "zsh\tGenerate the autocompletion script for zsh\n:2\n",
     kNoFiles},
    {"UnknownCommandWord", {"__complete", "bogus", ""}, ":2\n", kNoFiles},
    {"NoWordsForEnvironment", {"__complete", "environment", ""}, ":2\n", kNoFiles},
    {"NothingAfterDoubleDash", {"__complete", "environment", "--", "-"}, ":2\n", kNoFiles},
    {"NothingBelowShellCommand", {"__complete", "completion", "bash", ""}, ":2\n", kNoFiles},
    // Flag names.
    {"RootFlags", {"__completeNoDesc", "-"}, "--config\n--help\n-h\n--toggle\n-t\n:2\n", kNoFiles},
    {"EnvironmentFlags", {"__complete", "environment", "-"}, kEnvFlags + ":2\n", kNoFiles},
    {"LongFlagByPrefixTrailingBlankTrimmed",
     {"__complete", "environment", "--st"},
     "--stages\tEnvironment stage for scope resolution (dev/test/prod etc)\n:2\n",
     kNoFiles},
    {"ShellCommandFlag",
     {"__complete", "completion", "zsh", "--n"},
     "--no-descriptions\tdisable completion descriptions\n:2\n",
     kNoFiles},
    {"RequestAfterFlagBeforeItsName",
     {"--config", "x", "__completeNoDesc", "environment", "--c"},
     "--config\n--configs\n:2\n",
     kNoFiles},
    {"UnknownFlagBeforeWord", {"__complete", "--bogus", "-x"}, ":2\n", kNoFiles},
    // Configuration files.
    {"ConfigsValue",
     {"__complete", "environment", "-c", ""},
     kExtensions,
     "file names by extension"},
    {"ConfigsAfterEquals",
     {"__completeNoDesc", "environment", "--configs=a"},
     kExtensions,
     "file names by extension"},
    {"RootConfigValue", {"__complete", "--config", "x"}, kExtensions, "file names by extension"},
    {"ConfigsGluedValueNoFileNames", {"__complete", "environment", "-capp"}, ":2\n", kNoFiles},
    {"ConfigsLaterFieldFileNamesAfterComma",
     {"__complete", "environment", "-c", "app.json,o"},
     kExtensionNames + ":20\n",
     "file names by extension, file names after the last comma"},
    // Scopes.
    {"ScopesOfFile",
     {"__complete", "environment", "-c", "app.json", "-s", ""},
     kAppScopes + ":2\n",
     kNoFiles},
    {"ScopesWithoutDescriptions",
     {"__completeNoDesc", "environment", "-c", "app.json", "-s", ""},
     "defaults\ndefault\nenvironments\nmyapp\n:2\n",
     kNoFiles},
    {"ScopesByPrefix",
     {"__complete", "environment", "--configs", "app.json", "--scopes", "def"},
     "defaults\tsection in app.json\ndefault\tsection in app.json\n:2\n",
     kNoFiles},
    {"ScopesLaterField",
     {"__completeNoDesc", "environment", "-c", "app.json", "-s", "defaults,m"},
     "defaults,myapp\n:2\n",
     kNoFiles},
    {"ScopesAfterEquals",
     {"__completeNoDesc", "environment", "-c", "app.json", "--scopes=m"},
     "--scopes=myapp\n:2\n",
     kNoFiles},
    {"ScopesGlued",
     {"__completeNoDesc", "environment", "-capp.json", "-sm"},
     "-smyapp\n:2\n",
     kNoFiles},
    {"ScopesPathCleaned",
     {"__completeNoDesc", "environment", "-c", " ./x/../app.json ", "-s", "m"},
     "myapp\n:2\n",
     kNoFiles},
    {"ScopesOfTwoFilesOnce",
     {"__completeNoDesc", "environment", "-c", "other.json,app.json", "-s", ""},
     "defaults\nother\ndefault\nenvironments\nmyapp\n:2\n",
     kNoFiles},
    {"ScopesWithoutFiles", {"__complete", "environment", "-s", ""}, ":2\n", kNoFiles},
    {"ScopesMissingFile",
     {"__complete", "environment", "-c", "missing.json", "-s", ""},
     ":2\n",
     kNoFiles},
    {"ScopesMalformedFile",
     {"__complete", "environment", "-c", "bad.json", "-s", ""},
     ":2\n",
     kNoFiles},
    {"ScopesUnreadableFileSkipped",
     {"__completeNoDesc", "environment", "-c", "bad.json", "-c", "other.json", "-s", "o"},
     "other\n:2\n",
     kNoFiles},
    {"ScopesOfFileThatCrashedTheYamlLibrary",
     {"__completeNoDesc", "environment", "-c", "tab.yaml", "-c", "other.json", "-s", "o"},
     "other\n:2\n",
     kNoFiles},
    // Stages.
    {"StagesOfDefaultScopes",
     {"__complete", "environment", "-c", "app.json", "-e", ""},
     kAppStages + ":2\n",
     kNoFiles},
    {"StagesOfNamedScope",
     {"__complete", "environment", "-c", "app.json", "-s", "MyApp", "-e", "s"},
     "staging\tstage of MyApp in app.json\n:2\n",
     kNoFiles},
    {"StagesWithoutScopes",
     {"__completeNoDesc", "environment", "-c", "app.json", "-s", "", "-e", ""},
     "dev\nprod\nqa\ntest\n:2\n",
     kNoFiles},
    {"StagesOfTwoFilesOnce",
     {"__completeNoDesc", "environment", "-c", "app.json", "-c", "other.json", "--stages", ""},
     "dev\nprod\nqa\ntest\nperf\n:2\n",
     kNoFiles},
    {"StagesAfterEquals",
     {"__completeNoDesc", "environment", "-c", "app.json", "-e=p"},
     "-e=prod\n:2\n",
     kNoFiles},
    {"StagesMissingFile",
     {"__complete", "environment", "-c", "missing.json", "-e", ""},
     ":2\n",
     kNoFiles},
    {"StagesOfFileThatCrashedTheYamlLibrary",
     {"__complete", "environment", "-c", "tab.yaml", "-e", ""},
     ":2\n",
     kNoFiles},
    // Free text.
    {"PrefixValue", {"__complete", "environment", "-p", ""}, ":2\n", kNoFiles},
};

INSTANTIATE_TEST_SUITE_P(Words, CompletionRequestTest, ::testing::ValuesIn(kRequestCases),
                         CaseName());

// A named pipe without a writer would keep a read waiting: the request must
// not try, since the shell waits for its answer. `timeout` ends a request
// that hangs all the same.
TEST(CompletionRequestFilesTest, NamedPipeIsNotRead) {
  // Also declares the variable `timeout`, the program that the loop below runs.
  QUILLET_REQUIRE_PROGRAM(timeout, "timeout");
  TempDir dir;
  // The name has a supported extension, so the request cannot pass over the pipe because of its
  // name alone.
  std::string pipe = dir.path() + "/pipe.json";
  // ASSERT, because without the pipe the path would be a missing file, which gives the same empty
  // answer, and the test would pass without having tried a pipe.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Scopes and stages are both looked up in the configuration files, so each lookup is tried on
  // the pipe.
  for (const char* flag : {"-s", "-e"}) {
    // After 5 seconds `timeout` kills the request and exits with 124, so a hang shows as a wrong
    // status and missing output instead of stalling the test run.
    RunResult result = RunProgram(
        timeout, {"5", QuilletBinary(), "__complete", "environment", "-c", pipe, flag, ""});
    EXPECT_EQ(result.out, ":2\n") << flag;
    EXPECT_EQ(result.status, 0) << flag;
  }
}

}  // namespace
}  // namespace quillet::testing
