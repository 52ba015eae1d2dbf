// Evaluates the environment command's output in real shells (dash, bash and
// zsh) and checks that every variable arrives byte for byte, and that text
// from the configuration or the command line never runs as a command.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_runner.h"
#include "shell_support.h"
#include "test_support.h"

namespace quillet::testing {
namespace {

// Values a shell could misread: quotes, expansions, escapes, line breaks,
// globs, comments, UTF-8 and the empty text.
const std::vector<std::string> kAwkwardValues = {
    "plain",
    "",
    "double\"quote",
    "single'quote",
    "back\\slash",
    "trailing backslash\\",
    "$HOME and ${PATH}",
    "$(touch pwned-value)",
    "`touch pwned-value`",
    "line one\nline two\n",
    "carriage\rreturn",
    "tab\there",
    "  spaced  ",
    "semi;colon && echo hi | cat",
    "#not a comment",
    "*glob? [a]",
    "~tilde",
    "!bang !! history",
    "percent %s %d",
    "\x01\x1b[31mcontrol",
    "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80",
    "\\\"$`\\\\",
};

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A stage entry with one key per awkward value, plus keys that are no valid
// variable names and must be left out, whatever their values.
std::string awkwardConfig() {
  std::string entry;
  for (size_t i = 0; i < kAwkwardValues.size(); ++i) {
    entry += jsonString("key_" + std::to_string(i)) + ":" + jsonString(kAwkwardValues[i]) + ",";
  }
  entry += R"j("bad-key":"x","$(touch pwned-key)":"x","a b":"x","x;touch pwned-key":"x")j";
  return R"({"defaults":{"dev":{)" + entry + "}}}";
}

// The exported variables a shell passes on after evaluating `command`.
std::map<std::string, std::string> exportedAfterEval(const std::string& shell,
                                                     const std::vector<std::string>& shell_args,
                                                     const std::string& command,
                                                     const std::string& dir) {
  std::vector<std::string> args = shell_args;
  args.push_back("eval \"$(" + command + ")\" && exec env -0");
  RunOptions options;
  options.cwd = dir;
  options.clear_env = true;
  options.env["PATH"] = "/usr/bin:/bin";
  options.env["HOME"] = dir;
  RunResult result = RunProgram(shell, args, options);
  EXPECT_EQ(result.status, 0) << shell << ": " << result.err;
  std::map<std::string, std::string> vars;
  size_t start = 0;
  while (start < result.out.size()) {
    size_t end = result.out.find('\0', start);
    if (end == std::string::npos) end = result.out.size();
    std::string entry = result.out.substr(start, end - start);
    size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    start = end + 1;
  }
  return vars;
}

std::string shellWord(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct ShellCase {
  const char* name;
  std::vector<std::string> args;  // after the program path
};

const ShellCase kShells[] = {
    {"dash", {"-c"}},
    {"bash", {"--norc", "--noprofile", "-c"}},
    {"zsh", {"-f", "-c"}},
};

void checkShell(const ShellCase& shell_case) {
  QUILLET_REQUIRE_PROGRAM(shell, shell_case.name);
  TempDir dir;
  dir.Write("app.json", awkwardConfig());
  std::string command = shellWord(QuilletBinary()) + " environment -c app.json -e dev";
  auto vars = exportedAfterEval(shell, shell_case.args, command, dir.path());
  for (size_t i = 0; i < kAwkwardValues.size(); ++i) {
    std::string name = "KEY_" + std::to_string(i);
    ASSERT_TRUE(vars.count(name)) << shell_case.name << " lost " << name;
    EXPECT_EQ(vars[name], kAwkwardValues[i]) << shell_case.name << " " << name;
  }
  EXPECT_EQ(vars.count("BAD-KEY"), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/pwned-value")) << shell_case.name;
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/pwned-key")) << shell_case.name;
}

TEST(EnvironmentShellTest, DashEvaluatesEveryValueExactly) { checkShell(kShells[0]); }
TEST(EnvironmentShellTest, BashEvaluatesEveryValueExactly) { checkShell(kShells[1]); }
TEST(EnvironmentShellTest, ZshEvaluatesEveryValueExactly) { checkShell(kShells[2]); }

// Stage, scope names, file paths and the prefix reach comment lines or
// names; none of them may start a command of its own.
void checkNoInjection(const ShellCase& shell_case) {
  QUILLET_REQUIRE_PROGRAM(shell, shell_case.name);
  TempDir dir;
  const std::string file = "a\ntouch pwned-path\r\ntouch pwned-path2;.json";
  dir.Write(file, R"({"defaults":{"x\ntouch pwned-key":{"k":"v"}}})");
  const std::string injection = "x\ntouch pwned-arg\rtouch pwned-arg2\n";
  std::string command = shellWord(QuilletBinary()) + " environment -c " +
                        shellWord("\"" + file + "\"") + " -e " + shellWord(injection) + " -s " +
                        shellWord("\"" + injection + "\",\"x\ntouch pwned-key\"") + " -p " +
                        shellWord("P$(touch pwned-prefix)");
  exportedAfterEval(shell, shell_case.args, command, dir.path());
  for (const char* marker :
       {"pwned-path", "pwned-path2", "pwned-arg", "pwned-arg2", "pwned-key", "pwned-prefix"}) {
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/" + marker))
        << shell_case.name << " ran " << marker;
  }
}

TEST(EnvironmentShellTest, DashRunsNothingFromNamesOrArguments) { checkNoInjection(kShells[0]); }
TEST(EnvironmentShellTest, BashRunsNothingFromNamesOrArguments) { checkNoInjection(kShells[1]); }
TEST(EnvironmentShellTest, ZshRunsNothingFromNamesOrArguments) { checkNoInjection(kShells[2]); }

}  // namespace
}  // namespace quillet::testing
