// Real-shell tests of the completion scripts. bash (with and without the
// bash-completion package) and zsh (sourced, and loaded from $fpath) run in a
// terminal driven by tmux: the test types a line, presses Tab and reads the
// screen. fish answers `complete -C` for a line. Each shell runs with quillet
// first on PATH, in a directory of configuration files; a stand-in for
// quillet with a fixed answer checks how each script honours every
// directive and which words it asks about.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "program_runner.h"
#include "shell_support.h"
#include "terminal_session.h"
#include "test_support.h"

namespace quillet::testing {
namespace {

constexpr char kAppJson[] = R"({
  "defaults": {"dev": {"host": "localhost"}, "prod": {"host": "example.org"}},
  "environments": {"dev": {"debug": true}, "test": {"debug": false}},
  "myapp": {"staging": {"replicas": 2}}
})";

// A stage whose name has a blank, in a file whose path has one.
constexpr char kTwoWordsJson[] = R"({"defaults": {"late stage": {}}, "myapp": {"dev": {}}})";

constexpr char kColonJson[] = R"({"defaults": {"dev:east": {}, "dev:west": {}}})";

// What the stand-in for quillet does: it notes its arguments in request.log,
// writes noise to standard error, and answers with the file `answer`.
constexpr char kStandIn[] =
    "#!/bin/sh\n"
    "printf '[%s]' \"$@\" >>\"$HOME/request.log\"\n"
    "echo >>\"$HOME/request.log\"\n"
    "echo 'noise on standard error' >&2\n"
    "cat \"$HOME/answer\"\n";

constexpr char kPrompt[] = "READY> ";
constexpr char kEndMark[] = "#END";

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The lines of a file, each with its line break.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  for (std::string line; std::getline(in, line);) text += line + "\n";
  return text;
}

// A home directory for the shells: bin/ first on PATH with quillet or its
// stand-in, and work/, the working directory, with files to complete.
class ShellHome {
 public:
  explicit ShellHome(bool stand_in) {
    dir_.Mkdir("bin");
    std::string program = dir_.path() + "/bin/quillet";
    if (stand_in) {
      dir_.Write("bin/quillet", kStandIn);
      chmod(program.c_str(), 0755);
      dir_.Write("work/sfile", "");
      dir_.Write("work/s.json", "{}");
      dir_.Mkdir("work/sdir");
    } else {
      EXPECT_EQ(symlink(QuilletBinary().c_str(), program.c_str()), 0);
      dir_.Write("work/app.json", kAppJson);
      dir_.Write("work/colon.json", kColonJson);
      dir_.Write("work/my file.json", R"({"defaults": {"qa": {}}})");
      dir_.Write("work/two words/app.json", kTwoWordsJson);
      dir_.Write("work/b.yaml", "");
      dir_.Write("work/notes.txt", "");
      dir_.Write("work/sub/inner.json", "{}");
    }
  }

  const std::string& path() const { return dir_.path(); }
  std::string Work() const { return dir_.path() + "/work"; }
  void Answer(const std::string& answer) const { dir_.Write("answer", answer); }
  std::string RequestLog() const { return readFile(dir_.path() + "/request.log"); }
  // Writes `quillet completion SHELL` (the real program's) to `name`.
  std::string WriteScript(const std::string& name, const std::string& shell,
                          bool descriptions = true) const {
    std::vector<std::string> args{"completion", shell};
    if (!descriptions) args.push_back("--no-descriptions");
    RunResult script = RunQuillet(args);
    EXPECT_EQ(script.status, 0) << script.err;
    return dir_.Write(name, script.out);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    return dir_.Write(name, text);
  }
  // `env` with only the variables a shell needs, and nothing from the test's.
  std::string CleanEnvironment() const {
    return "env -i HOME=" + shellQuote(path()) +
           " PATH=" + shellQuote(path() + "/bin:/usr/bin:/bin") +
           " TERM=xterm INPUTRC=/dev/null LC_ALL=C.UTF-8 XDG_CONFIG_HOME=" +
           shellQuote(path() + "/.config") +
           " XDG_DATA_HOME=" + shellQuote(path() + "/.local/share");
  }

 private:
  TempDir dir_;
};

// --- Shells in a terminal ---

enum class Setup { kBashPlain, kBashCompletion, kZshSourced, kZshFpath };

struct TerminalShell {
  const char* name;
  Setup setup;
  const char* program;
};

void PrintTo(const TerminalShell& shell, std::ostream* os) { *os << shell.name; }

const TerminalShell kTerminalShells[] = {
    {"BashWithoutBashCompletion", Setup::kBashPlain, "bash"},
    {"BashWithBashCompletion", Setup::kBashCompletion, "bash"},
    {"ZshSourced", Setup::kZshSourced, "zsh"},
    {"ZshFromFpath", Setup::kZshFpath, "zsh"},
};

// The bash-completion package, when it is installed.
constexpr char kBashCompletion[] = "/usr/share/bash-completion/bash_completion";

// Where compinit keeps its dump for the shells of one set-up, shared by every
// shell of the test run: only the first reads all completion functions, which
// takes seconds on a busy machine. A zsh home's $fpath adds one file, its own
// _quillet, so the dump fits them all.
std::string zshDump(Setup setup) {
  static const TempDir dumps;
  return dumps.path() + (setup == Setup::kZshSourced ? "/sourced" : "/fpath") + ".zcompdump";
}

// The command that starts `shell` in `home` with the completion script loaded
// its way, prompting with kPrompt.
std::string startCommand(const TerminalShell& shell, const std::string& path, const ShellHome& home,
                         bool descriptions) {
  std::string prompt = std::string("PS1='") + kPrompt + "'\n";
  switch (shell.setup) {
    case Setup::kBashPlain: {
      std::string script = home.WriteScript("quillet.bash", "bash", descriptions);
      std::string rc = home.Write("bashrc", prompt + "source " + shellQuote(script) + "\n");
      return home.CleanEnvironment() + " " + path + " --noprofile --rcfile " + shellQuote(rc) +
             " -i";
    }
    case Setup::kBashCompletion: {
      // Installed where bash-completion finds it on the first Tab.
      home.WriteScript(".local/share/bash-completion/completions/quillet", "bash", descriptions);
      std::string rc = home.Write("bashrc", prompt + "source " + kBashCompletion + "\n");
      return home.CleanEnvironment() + " " + path + " --noprofile --rcfile " + shellQuote(rc) +
             " -i";
    }
    case Setup::kZshSourced: {
      std::string script = home.WriteScript("quillet.zsh", "zsh", descriptions);
      home.Write("zdot/.zshrc", prompt + "autoload -U compinit\ncompinit -u -d " +
                                    shellQuote(zshDump(shell.setup)) + "\nsource " +
                                    shellQuote(script) + "\n");
      break;
    }
    case Setup::kZshFpath: {
      home.WriteScript("zfunc/_quillet", "zsh", descriptions);
      home.Write("zdot/.zshrc", prompt + "fpath=(" + shellQuote(home.path() + "/zfunc") +
                                    " $fpath)\nautoload -U compinit\ncompinit -u -d " +
                                    shellQuote(zshDump(shell.setup)) + "\n");
      break;
    }
  }
  return home.CleanEnvironment() + " ZDOTDIR=" + shellQuote(home.path() + "/zdot") + " " + path +
         " -i";
}

bool isBash(const TerminalShell& shell) {
  return shell.setup == Setup::kBashPlain || shell.setup == Setup::kBashCompletion;
}

// The programs a terminal test runs.
struct Terminal {
  TerminalShell shell;
  std::string path;  // of the shell
  std::string tmux;
  std::string timeout;
};

// Skips the test when a program it needs is missing (fails in CI), else
// sets up `terminal`.
#define QUILLET_REQUIRE_TERMINAL(terminal, shell)                                       \
  QUILLET_REQUIRE_PROGRAM(shell_path, (shell).program)                                  \
  QUILLET_REQUIRE_PROGRAM(tmux_path, "tmux")                                            \
  QUILLET_REQUIRE_PROGRAM(timeout_path, "timeout")                                      \
  if ((shell).setup == Setup::kBashCompletion && access(kBashCompletion, R_OK) != 0) {  \
    if (InCi()) FAIL() << "bash-completion is not installed";                           \
    GTEST_SKIP() << "bash-completion is not installed; tools/bootstrap.sh installs it"; \
  }                                                                                     \
  const Terminal terminal{shell, shell_path, tmux_path, timeout_path};

struct Completed {
  bool done = false;   // the line came back after the keys
  std::string line;    // the command line after the keys, without prompt and end mark
  std::string screen;  // the whole screen, lists included
};

// Starts the shell and types each of `steps`, pressing Tab after each (after
// the last twice in bash when `list`, where the first Tab only completes what
// all candidates share), then types an end mark: once the mark shows, the
// completion has finished.
Completed completeInTerminal(const Terminal& terminal, const ShellHome& home,
                             const std::vector<std::string>& steps, bool list,
                             bool descriptions = true) {
  // A server of its own for each session: the last one may still be going away.
  static int sessions = 0;
  std::string socket = home.path() + "/tmux-" + std::to_string(++sessions) + ".socket";
  TerminalSession session(terminal.tmux, terminal.timeout, socket,
                          "cd " + shellQuote(home.Work()) + " && exec " +
                              startCommand(terminal.shell, terminal.path, home, descriptions));
  Completed completed;
  // The screen shows no blanks at the ends of lines, so the prompt's is left out.
  std::string prompt_shown(kPrompt, std::string(kPrompt).size() - 1);
  // The first zsh of a run writes compinit's dump, which can take a while.
  if (!session.started() || !session.WaitFor(prompt_shown, &completed.screen, 30)) {
    return completed;
  }
  for (const std::string& typed : steps) {
    session.Type(typed);
    session.Press("Tab");
  }
  if (list && isBash(terminal.shell)) session.Press("Tab");
  session.Type(kEndMark);
  completed.done = session.WaitFor(kEndMark, &completed.screen);
  size_t mark = completed.screen.rfind(kEndMark);
  size_t prompt = completed.screen.rfind(kPrompt, mark);
  if (completed.done && prompt != std::string::npos) {
    size_t start = prompt + std::string(kPrompt).size();
    completed.line = completed.screen.substr(start, mark - start);
  }
  return completed;
}

Completed completeInTerminal(const Terminal& terminal, const ShellHome& home,
                             const std::string& typed, bool list, bool descriptions = true) {
  return completeInTerminal(terminal, home, std::vector<std::string>{typed}, list, descriptions);
}

struct TerminalCase {
  const char* name;
  std::string typed;
  bool list;
  std::string line;                 // the line after completion
  std::vector<std::string> shown;   // text the screen must show
  std::vector<std::string> hidden;  // text it must not
};

const TerminalCase kAppCases[] = {
    {"CommandName", "quillet env", false, "quillet environment ", {}, {}},
    {"LongFlag", "quillet environment --st", false, "quillet environment --stages ", {}, {}},
    {"StagesOfFileListed",
     "quillet environment -c app.json -e ",
     true,
     "quillet environment -c app.json -e ",
     {"dev", "prod", "test", "stage of defaults in app.json"},
     {"staging"}},
    {"StageCompleted",
     "quillet environment -c app.json -e pr",
     false,
     "quillet environment -c app.json -e prod ",
     {},
     {}},
    {"ConfigurationFilesListed",
     "quillet environment -c ",
     true,
     "quillet environment -c ",
     {"app.json", "b.yaml", "colon.json", "sub/"},
     {"notes.txt"}},
    {"ConfigurationFileAfterEquals",
     "quillet environment --configs=ap",
     false,
     "quillet environment --configs=app.json ",
     {},
     {}},
    {"FileNameWithBlank",
     "quillet environment -c my",
     false,
     "quillet environment -c my\\ file.json ",
     {},
     {}},
    {"QuotedFileGivesStages",
     "quillet environment -c 'my file.json' -e ",
     false,
     "quillet environment -c 'my file.json' -e qa ",
     {},
     {}},
    {"FileUnderHomeGivesScopes",
     "quillet environment -c ~/work/app.json -s my",
     false,
     "quillet environment -c ~/work/app.json -s myapp ",
     {},
     {}},
    {"ColonInStage",
     "quillet environment -c colon.json -e dev:w",
     false,
     "quillet environment -c colon.json -e dev:west ",
     {},
     {}},
    {"NoFileNamesForFreeText",
     "quillet environment -p ",
     true,
     "quillet environment -p ",
     {},
     {"app.json"}},
};

// Words typed with quotes, backslashes or "~/" reach the request as the shell
// reads them, before the cursor and at it.
const TerminalCase kShellWordCases[] = {
    {"EscapedBlanksInPath",
     "quillet environment -c two\\ words/app.json -e la",
     false,
     "quillet environment -c two\\ words/app.json -e late\\ stage ",
     {},
     {}},
    {"PartlyQuotedPath",
     "quillet environment -c two' 'words/\"app.json\" -e la",
     false,
     "quillet environment -c two' 'words/\"app.json\" -e late\\ stage ",
     {},
     {}},
    {"AnsiCQuotedPath",
     "quillet environment -c $'two\\x20words/app.json' -e la",
     false,
     "quillet environment -c $'two\\x20words/app.json' -e late\\ stage ",
     {},
     {}},
    {"EscapedPathUnderHome",
     "quillet environment -c ~/work/two\\ words/app.json -s my",
     false,
     "quillet environment -c ~/work/two\\ words/app.json -s myapp ",
     {},
     {}},
    {"QuotedTildeIsNoHome",
     "quillet environment -c \"~/work/app.json\" -s my",
     false,
     "quillet environment -c \"~/work/app.json\" -s my",
     {},
     {}},
    {"OpenQuoteInWord",
     "quillet environment -c two\\ words/app.json -e 'late s",
     false,
     "quillet environment -c two\\ words/app.json -e 'late stage' ",
     {},
     {}},
    {"EscapedBlankInWord",
     "quillet environment -c two\\ words/app.json -e late\\ s",
     false,
     "quillet environment -c two\\ words/app.json -e late\\ stage ",
     {},
     {}},
};

// After a comma in the value of --configs, file names for the next element.
const TerminalCase kListFileCases[] = {
    {"FilesListedAfterComma",
     "quillet environment -c app.json,",
     true,
     "quillet environment -c app.json,",
     {"b.yaml", "colon.json", "sub/"},
     {"notes.txt"}},
    {"FileCompletedAfterComma",
     "quillet environment -c app.json,co",
     false,
     "quillet environment -c app.json,colon.json ",
     {},
     {}},
    {"DirectoryAfterCommaTakesNoBlank",
     "quillet environment -c app.json,su",
     false,
     "quillet environment -c app.json,sub/",
     {},
     {}},
    {"AfterEqualsAndComma",
     "quillet environment --configs=app.json,co",
     false,
     "quillet environment --configs=app.json,colon.json ",
     {},
     {}},
    {"AfterEscapedBlankAndComma",
     "quillet environment -c my\\ file.json,co",
     false,
     "quillet environment -c my\\ file.json,colon.json ",
     {},
     {}},
};

struct StandInCase {
  const char* name;
  std::string answer;
  std::string typed;
  bool list;
  std::string line;
  std::vector<std::string> shown;
  std::string request;  // the request.log line of the first request
};

const StandInCase kDirectiveCases[] = {
    {"BlankAfterCandidate",
     "abcdef\n:0\n",
     "quillet ab",
     false,
     "quillet abcdef ",
     {},
     "[__complete][ab]"},
    {"NoSpace", "abcdef\n:1\n", "quillet ab", false, "quillet abcdef", {}, "[__complete][ab]"},
    {"FileNamesWhenNothingOffered",
     ":0\n",
     "quillet sf",
     false,
     "quillet sfile ",
     {},
     "[__complete][sf]"},
    {"NoFileNames", ":2\n", "quillet sf", false, "quillet sf", {}, "[__complete][sf]"},
    {"DirectoriesOnly", ":8\n", "quillet s", false, "quillet sdir/", {}, "[__complete][s]"},
    {"FilesByExtension",
     "json\n:4\n",
     "quillet s",
     true,
     "quillet s",
     {"s.json", "sdir/"},
     "[__complete][s]"},
    {"WordsAsTyped",
     ":2\n",
     "quillet --x=1 a:b ",
     false,
     "quillet --x=1 a:b ",
     {},
     "[__complete][--x=1][a:b][]"},
};

// Runs each case in a shell of its own and checks the line and the screen.
void expectCompletions(const Terminal& terminal, const ShellHome& home,
                       std::span<const TerminalCase> cases) {
  for (const TerminalCase& c : cases) {
    Completed completed = completeInTerminal(terminal, home, c.typed, c.list);
    ASSERT_TRUE(completed.done) << c.name << ":\n" << completed.screen;
    EXPECT_EQ(completed.line, c.line) << c.name << ":\n" << completed.screen;
    for (const std::string& text : c.shown) {
      EXPECT_NE(completed.screen.find(text), std::string::npos) << c.name << ": " << text;
    }
    for (const std::string& text : c.hidden) {
      EXPECT_EQ(completed.screen.find(text), std::string::npos) << c.name << ": " << text;
    }
  }
}

class TerminalShellTest : public ::testing::TestWithParam<TerminalShell> {};

TEST_P(TerminalShellTest, CompletesQuilletsCommandLines) {
  QUILLET_REQUIRE_TERMINAL(terminal, GetParam());
  expectCompletions(terminal, ShellHome(false), kAppCases);
}

TEST_P(TerminalShellTest, ReadsWordsAsTheShellDoes) {
  QUILLET_REQUIRE_TERMINAL(terminal, GetParam());
  expectCompletions(terminal, ShellHome(false), kShellWordCases);
}

// A list element completed after a comma keeps the word readable: Tab again
// must not escape what stands before it once more.
TEST_P(TerminalShellTest, ListElementAfterCommaEscapedOnce) {
  QUILLET_REQUIRE_TERMINAL(terminal, GetParam());
  ShellHome home(false);
  // Tab after the comma, then the start of the next element and Tab again.
  const std::vector<std::string> steps{"quillet environment -c app.json -s environments,", "my"};
  Completed completed = completeInTerminal(terminal, home, steps, false);
  ASSERT_TRUE(completed.done) << completed.screen;
  EXPECT_EQ(completed.line, "quillet environment -c app.json -s environments,myapp ")
      << completed.screen;
}

TEST_P(TerminalShellTest, OffersFilesForNextListElement) {
  QUILLET_REQUIRE_TERMINAL(terminal, GetParam());
  expectCompletions(terminal, ShellHome(false), kListFileCases);
}

TEST_P(TerminalShellTest, HonoursEveryDirective) {
  QUILLET_REQUIRE_TERMINAL(terminal, GetParam());
  for (const StandInCase& c : kDirectiveCases) {
    ShellHome home(true);
    home.Answer(c.answer);
    Completed completed = completeInTerminal(terminal, home, c.typed, c.list);
    ASSERT_TRUE(completed.done) << c.name << ":\n" << completed.screen;
    EXPECT_EQ(completed.line, c.line) << c.name << ":\n" << completed.screen;
    for (const std::string& text : c.shown) {
      EXPECT_NE(completed.screen.find(text), std::string::npos) << c.name << ": " << text;
    }
    EXPECT_EQ(completed.screen.find("noise"), std::string::npos) << c.name;
    std::string log = home.RequestLog();
    EXPECT_EQ(log.substr(0, log.find('\n')), c.request) << c.name;
  }
}

TEST_P(TerminalShellTest, AsksWithoutDescriptionsWhenWrittenSo) {
  QUILLET_REQUIRE_TERMINAL(terminal, GetParam());
  ShellHome home(true);
  home.Answer("abc\n:0\n");
  Completed completed = completeInTerminal(terminal, home, "quillet a", false, false);
  ASSERT_TRUE(completed.done) << completed.screen;
  EXPECT_EQ(completed.line, "quillet abc ");
  EXPECT_EQ(home.RequestLog(), "[__completeNoDesc][a]\n");
}

INSTANTIATE_TEST_SUITE_P(Shells, TerminalShellTest, ::testing::ValuesIn(kTerminalShells),
                         [](const ::testing::TestParamInfo<TerminalShell>& row) {
                           return std::string(row.param.name);
                         });

// --- fish ---

// The candidates fish offers for `line`, from `complete -C`.
RunResult completeInFish(const std::string& fish, const ShellHome& home, const std::string& line,
                         bool descriptions = true) {
  std::string script = home.WriteScript("quillet.fish", "fish", descriptions);
  RunOptions options;
  options.clear_env = true;
  options.cwd = home.Work();
  options.env = {{"HOME", home.path()},
                 {"PATH", home.path() + "/bin:/usr/bin:/bin"},
                 {"LC_ALL", "C.UTF-8"},
                 {"XDG_CONFIG_HOME", home.path() + "/.config"},
                 {"XDG_DATA_HOME", home.path() + "/.local/share"}};
  return RunProgram(
      FindProgram("timeout"),
      {"10", fish, "--no-config", "-c", "source $argv[1]; complete -C$argv[2]", script, line},
      options);
}

// A command line and the candidates a shell offers for it, one a line.
struct LineCase {
  const char* name;
  std::string line;
  std::string out;
};

// Each line completes to exactly its candidates, quietly.
template <size_t N>
void expectFishOffers(const std::string& fish, const ShellHome& home, const LineCase (&cases)[N]) {
  for (const LineCase& c : cases) {
    RunResult result = completeInFish(fish, home, c.line);
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(result.status, 0) << c.name;
  }
}

TEST(FishTest, CompletesQuilletsCommandLines) {
  QUILLET_REQUIRE_PROGRAM(fish, "fish");
  QUILLET_REQUIRE_PROGRAM(timeout, "timeout");
  ShellHome home(false);
  const LineCase cases[] = {
      {"CommandName", "quillet env", "environment\tA brief description of your command\n"},
      {"LongFlag", "quillet environment --st",
       "--stages\tEnvironment stage for scope resolution (dev/test/prod etc)\n"},
      {"StagesOfFile", "quillet environment -c app.json -e ",
       "dev\tstage of defaults in app.json\n"
       "prod\tstage of defaults in app.json\n"
       "test\tstage of environments in app.json\n"},
      {"ConfigurationFiles", "quillet environment -c ",
       "app.json\nb.yaml\ncolon.json\nmy file.json\nsub/\ntwo words/\n"},
      {"ConfigurationFileAfterEquals", "quillet environment --configs=a", "--configs=app.json\n"},
      {"QuotedFileGivesStages", "quillet environment -c 'my file.json' -e ",
       "qa\tstage of defaults in my file.json\n"},
      {"FileUnderHomeGivesScopes", "quillet environment -c ~/work/app.json -s my",
       "myapp\tsection in " + home.path() + "/work/app.json\n"},
      {"ColonInStage", "quillet environment -c colon.json -e dev:",
       "dev:east\tstage of defaults in colon.json\ndev:west\tstage of defaults in colon.json\n"},
      {"NoFileNamesForFreeText", "quillet environment -p ", ""},
  };
  expectFishOffers(fish, home, cases);
}

// Words typed with quotes, backslashes or "~/" reach the request as fish
// reads them, before the cursor and at it.
TEST(FishTest, ReadsWordsAsTheShellDoes) {
  QUILLET_REQUIRE_PROGRAM(fish, "fish");
  QUILLET_REQUIRE_PROGRAM(timeout, "timeout");
  ShellHome home(false);
  const LineCase cases[] = {
      {"EscapedBlanksInPath", "quillet environment -c two\\ words/app.json -s my",
       "myapp\tsection in two words/app.json\n"},
      {"PartlyQuotedPath", "quillet environment -c two' 'words/\"app.json\" -s my",
       "myapp\tsection in two words/app.json\n"},
      {"EscapedPathUnderHome", "quillet environment -c ~/work/two\\ words/app.json -s my",
       "myapp\tsection in " + home.path() + "/work/two words/app.json\n"},
      {"QuotedTildeIsNoHome", "quillet environment -c '~/work/app.json' -s my", ""},
      {"OpenQuoteInWord", "quillet environment -c app.json -e 'pr",
       "prod\tstage of defaults in app.json\n"},
      {"OpenQuoteWithBlankInWord", "quillet environment -c two\\ words/app.json -e 'late s",
       "late stage\tstage of defaults in two words/app.json\n"},
      {"EscapedCommaInWord", "quillet environment -c app.json -s environments\\,my",
       "environments,myapp\tsection in app.json\n"},
  };
  expectFishOffers(fish, home, cases);
}

TEST(FishTest, OffersFilesForNextListElement) {
  QUILLET_REQUIRE_PROGRAM(fish, "fish");
  QUILLET_REQUIRE_PROGRAM(timeout, "timeout");
  ShellHome home(false);
  const LineCase cases[] = {
      {"FilesAfterComma", "quillet environment -c app.json,",
       "app.json,app.json\napp.json,b.yaml\napp.json,colon.json\napp.json,my file.json\n"
       "app.json,sub/\napp.json,two words/\n"},
      {"FileCompletedAfterComma", "quillet environment -c app.json,co", "app.json,colon.json\n"},
      {"AfterEqualsAndComma", "quillet environment --configs=app.json,co",
       "--configs=app.json,colon.json\n"},
      {"AfterEscapedBlankAndComma", "quillet environment -c my\\ file.json,co",
       "my file.json,colon.json\n"},
  };
  expectFishOffers(fish, home, cases);
}

TEST(FishTest, HonoursEveryDirective) {
  QUILLET_REQUIRE_PROGRAM(fish, "fish");
  QUILLET_REQUIRE_PROGRAM(timeout, "timeout");
  struct Case {
    const char* name;
    std::string answer;
    std::string line;
    std::string out;
    std::string request;
  };
  const Case cases[] = {
      {"Candidates", "abcdef\tdescribed\nabx\n:0\n", "quillet ab", "abcdef\tdescribed\nabx\n",
       "[__complete][ab]"},
      // fish puts a blank after a sole candidate unless another one extends it.
      {"NoSpace", "abcdef\n:1\n", "quillet ab", "abcdef\nabcdef.\n", "[__complete][ab]"},
      {"FileNamesWhenNothingOffered", ":0\n", "quillet s", "s.json\nsdir/\nsfile\n",
       "[__complete][s]"},
      {"NoFileNames", ":2\n", "quillet s", "", "[__complete][s]"},
      {"DirectoriesOnly", ":8\n", "quillet s", "sdir/\n", "[__complete][s]"},
      {"FilesByExtension", "json\n:4\n", "quillet s", "s.json\nsdir/\n", "[__complete][s]"},
      {"FilesAfterEquals", "json\n:4\n", "quillet --in=s", "--in=s.json\n--in=sdir/\n",
       "[__complete][--in=s]"},
      {"WordsAsTyped", ":2\n", "quillet --x=1 'a b' ", "", "[__complete][--x=1][a b][]"},
  };
  for (const Case& c : cases) {
    ShellHome home(true);
    home.Answer(c.answer);
    RunResult result = completeInFish(fish, home, c.line);
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    std::string log = home.RequestLog();
    EXPECT_EQ(log.substr(0, log.find('\n')), c.request) << c.name;
  }
}

TEST(FishTest, AsksWithoutDescriptionsWhenWrittenSo) {
  QUILLET_REQUIRE_PROGRAM(fish, "fish");
  QUILLET_REQUIRE_PROGRAM(timeout, "timeout");
  ShellHome home(true);
  home.Answer("abc\n:0\n");
  EXPECT_EQ(completeInFish(fish, home, "quillet a", false).out, "abc\n");
  EXPECT_EQ(home.RequestLog(), "[__completeNoDesc][a]\n");
}

// --- bash with nounset ---

// Calls the bash script's completion function for `line`, as `complete -F`
// does, in a bash that has `set -u` on (some users keep it on in their
// interactive shells); prints the candidates, one a line.
RunResult completeInBashWithNounset(const std::string& bash, const ShellHome& home,
                                    const std::string& line) {
  std::string script = home.WriteScript("quillet.bash", "bash");
  constexpr char kCall[] =
      "set -u\n"
      "source \"$1\"\n"
      "COMP_LINE=$2 COMP_POINT=${#2} COMP_TYPE=9\n"
      "read -r -a COMP_WORDS <<<\"$COMP_LINE\"\n"
      "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
      "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
      "__quillet_complete quillet \"${COMP_WORDS[-1]}\" \"${COMP_WORDS[-2]}\"\n"
      "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  RunOptions options;
  options.clear_env = true;
  options.cwd = home.Work();
  options.env = {
      {"HOME", home.path()}, {"PATH", home.path() + "/bin:/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}};
  return RunProgram(FindProgram("timeout"),
                    {"10", bash, "--norc", "--noprofile", "-c", kCall, "bash", script, line},
                    options);
}

// The script read an argument its callers leave out and a variable left unset
// without a candidate quoted at the start of a word: under `set -u` bash
// stopped the completion with "unbound variable" and offered nothing.
TEST(BashNounsetTest, CompletesWithoutUnboundVariableErrors) {
  QUILLET_REQUIRE_PROGRAM(bash, "bash");
  QUILLET_REQUIRE_PROGRAM(timeout, "timeout");
  ShellHome home(false);
  const LineCase cases[] = {
      {"CommandName", "quillet env", "environment\n"},
      {"ScopeOfAFile", "quillet environment -c app.json -s my", "myapp\n"},
      {"StageOfAFile", "quillet environment -c app.json -e pr", "prod\n"},
      {"FileAfterComma", "quillet environment -c app.json,co", "app.json,colon.json\n"},
      {"FileNames", "quillet environment -c ap", "app.json\n"},
  };
  for (const LineCase& c : cases) {
    RunResult result = completeInBashWithNounset(bash, home, c.line);
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(result.status, 0) << c.name;
  }
}

}  // namespace
}  // namespace quillet::testing
