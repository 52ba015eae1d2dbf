// Evaluates the environment command's output in real shells (dash, bash and
// zsh), also in multibyte locales compiled for the test, and checks that every
// variable arrives byte for byte, and that text from the configuration or the
// command line never runs as a command.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "locale_support.h"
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

// A stage entry with one key per awkward value, plus keys that are no valid
// variable names and must be left out, whatever their values.
std::string awkwardConfig() {
  std::string entry;
  for (size_t i = 0; i < kAwkwardValues.size(); ++i) {
    entry += JsonQuoted("key_" + std::to_string(i)) + ":" + JsonQuoted(kAwkwardValues[i]) + ",";
  }
  entry += R"j("bad-key":"x","$(touch pwned-key)":"x","a b":"x","x;touch pwned-key":"x")j";
  return R"({"defaults":{"dev":{)" + entry + "}}}";
}

// The exported variables a shell passes on after evaluating `command`.
// The shell starts with PATH, HOME and `env` only.
std::map<std::string, std::string> exportedAfterEval(
    const std::string& shell, const std::vector<std::string>& shell_args,
    const std::string& command, const std::string& dir,
    const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> args = shell_args;
  args.push_back("eval \"$(" + command + ")\" && exec env -0");
  RunOptions options;
  options.cwd = dir;
  options.clear_env = true;
  options.env["PATH"] = "/usr/bin:/bin";
  options.env["HOME"] = dir;
  for (const auto& [name, value] : env) options.env[name] = value;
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
  std::string command = ShellQuoted(QuilletBinary()) + " environment -c app.json -e dev";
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
  std::string command = ShellQuoted(QuilletBinary()) + " environment -c " +
                        ShellQuoted("\"" + file + "\"") + " -e " + ShellQuoted(injection) + " -s " +
                        ShellQuoted("\"" + injection + "\",\"x\ntouch pwned-key\"") + " -p " +
                        ShellQuoted("P$(touch pwned-prefix)");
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

// In GBK, GB18030, BIG5, BIG5-HKSCS and Shift_JIS a byte of 0x80 or above
// can lead a two-byte character whose second byte is a backslash or a
// backquote. Each value puts such a byte right before a character that the
// listing escapes: the last byte of 中 (E4 B8 AD) leads in the Chinese
// encodings, that of Á (C3 81) in Shift_JIS, where C3 stands alone.
std::vector<std::string> leadByteValues() {
  std::vector<std::string> values;
  for (const char* lead : {"\xe4\xb8\xad", "\xc3\x81"}) {
    for (const char* rest :
         {"\"; touch pwned-quote #", "$(touch pwned-dollar)", "`touch pwned-backquote`", "\\",
          "\\\"; touch pwned-backslash #", " plain"}) {
      values.push_back(lead + std::string(rest));
    }
  }
  return values;
}

const LocaleCase kLocales[] = {
    {"Gbk", "GBK"},
    {"Gb18030", "GB18030", true},
    {"Big5", "BIG5"},
    {"Big5Hkscs", "BIG5-HKSCS"},
    {"ShiftJis", "SHIFT_JIS"},
    {"Utf8", "UTF-8"},
};

// How the shell comes to use the locale: it starts in it, or the listing
// exports a variable that bash applies from the next line on.
struct LocaleSwitch {
  const char* name;
  const char* start_variable;  // set when the shell starts
  const char* listed_key;      // exported by the listing, before the values
};

const LocaleSwitch kSwitches[] = {
    {"shell starts in it", "LC_ALL", nullptr},
    {"listing exports LC_ALL", nullptr, "lc_all"},
    {"listing exports LANG", nullptr, "lang"},
};

class MultibyteLocaleShellTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(MultibyteLocaleShellTest, EscapeAfterLeadByteRunsNoCommand) {
  TempDir dir;
  const std::string locale = std::string("q.") + GetParam().charmap;
  std::string why = CompileLocale(dir.Mkdir("locales"), locale, GetParam());
  if (!why.empty()) {
    if (InCi()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  const std::vector<std::string> values = leadByteValues();
  std::string entry;
  for (size_t i = 0; i < values.size(); ++i) {
    entry += (i ? "," : "") + JsonQuoted("key_" + std::to_string(i)) + ":" + JsonQuoted(values[i]);
  }
  for (const ShellCase& shell_case : kShells) {
    QUILLET_REQUIRE_PROGRAM(shell, shell_case.name);
    for (const LocaleSwitch& locale_switch : kSwitches) {
      SCOPED_TRACE(std::string(shell_case.name) + ", " + locale_switch.name);
      std::string defaults = locale_switch.listed_key
                                 ? JsonQuoted(locale_switch.listed_key) + ":" + JsonQuoted(locale)
                                 : "";
      dir.Write("app.json", R"({"defaults":{"dev":{)" + defaults + R"(}},"environments":{"dev":{)" +
                                entry + "}}}");
      std::map<std::string, std::string> env{{"LOCPATH", dir.path() + "/locales"}};
      if (locale_switch.start_variable) env[locale_switch.start_variable] = locale;
      std::string command = ShellQuoted(QuilletBinary()) + " environment -c app.json -e dev -s ''";
      auto vars = exportedAfterEval(shell, shell_case.args, command, dir.path(), env);
      std::vector<std::string> arrived;
      for (size_t i = 0; i < values.size(); ++i) {
        arrived.push_back(vars["KEY_" + std::to_string(i)]);
      }
      EXPECT_EQ(arrived, values);
      std::vector<std::string> ran;
      for (const auto& file : std::filesystem::directory_iterator(dir.path())) {
        std::string name = file.path().filename().string();
        if (name.rfind("pwned", 0) == 0) ran.push_back(name);
      }
      EXPECT_TRUE(ran.empty()) << "ran: " << ::testing::PrintToString(ran);
      for (const std::string& name : ran) std::filesystem::remove(dir.path() + "/" + name);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Charmaps, MultibyteLocaleShellTest, ::testing::ValuesIn(kLocales),
                         CaseName());

}  // namespace
}  // namespace quillet::testing
