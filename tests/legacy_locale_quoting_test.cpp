// Evaluates listings in dash, bash and zsh in every legacy multibyte locale
// glibc can make (GB18030, GBK, BIG5, BIG5-HKSCS, Shift_JIS, EUC-JP, EUC-KR,
// EUC-TW, JOHAB, GB2312), started in the locale or switched to it by the
// listing, and checks that every value arrives byte for byte and that
// nothing runs.
//
// The values: every sequence of one to three bytes drawn from the bytes that
// matter to the quoting (possible first bytes of a character, digits, the
// characters that take a backslash, the line feed, NUL, a blank and a byte
// that may be a later byte of a character but means nothing to the shell),
// alone so that it ends a value, and packed into longer values before and
// after each of the characters the quoting depends on; and long random
// values of such bytes, any byte and hostile pieces. A thousand values go
// through each shell run. Each value starts with a command, so a closing
// quote swallowed on the line before makes it run.
//
// NUL cannot come back from bash or dash, which drop it while reading; there
// the value must arrive without its NULs. zsh keeps them in the variable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "locale_support.h"
#include "program_runner.h"
#include "shell_support.h"
#include "test_support.h"

namespace quillet::testing {
namespace {

const std::string kAlphabet = std::string(
    "\x80\x81\x8e\x8f\xa1\xb0\xfe"
    "09\"$\\`\n\0 @",
    17);
const std::string kQuotingBytes = std::string("\"$\\`\n\0", 6);

// Runs if it is read as code: a closing quote lost on the line before ends
// that line's string at this value's opening quote.
const std::string kCanaryCommand = ";touch pwned;#";

// Between two sequences packed into one value: three blanks end whatever
// character a reader may be in (none is longer than four bytes, and a blank
// is never part of one), so each sequence starts afresh.
const std::string kSeparator = "   ";
constexpr size_t kSequencesPerValue = 64;

std::vector<std::string> shortSequences() {
  std::vector<std::string> sequences;
  for (char a : kAlphabet) {
    sequences.push_back(std::string(1, a));
    for (char b : kAlphabet) {
      sequences.push_back(std::string{a, b});
      for (char c : kAlphabet) sequences.push_back(std::string{a, b, c});
    }
  }
  return sequences;
}

// Each sequence alone, so that it ends the value, and packed into longer
// values before and after each byte the quoting depends on.
std::vector<std::string> exhaustiveValues() {
  std::vector<std::string> values = shortSequences();
  std::string packed;
  size_t in_packed = 0;
  for (const std::string& sequence : shortSequences()) {
    for (char special : kQuotingBytes) {
      for (const std::string& test : {sequence + special, special + sequence}) {
        packed += (in_packed == 0 ? "" : kSeparator) + test;
        if (++in_packed == kSequencesPerValue) {
          values.push_back(packed);
          packed.clear();
          in_packed = 0;
        }
      }
    }
  }
  if (in_packed > 0) values.push_back(packed);
  return values;
}

constexpr uint64_t kSeed = 0x1e9ac7'0ca1e5;
constexpr int kRandomValues = 400;

std::vector<std::string> randomValues() {
  const std::vector<std::string> pieces = {"$(touch pwned)",
                                           "`touch pwned`",
                                           "\";touch pwned;#",
                                           "\\",
                                           "\xe2\x82\xac"
                                           "0",
                                           "\x8e\xa1",
                                           "\xe4\xb8\xad",
                                           "\x81\x30\x81",
                                           "\r\n",
                                           "\x8f\xa1"};
  std::mt19937_64 rng(kSeed);
  std::vector<std::string> values;
  for (int i = 0; i < kRandomValues; ++i) {
    std::string value;
    for (size_t pieces_left = 40 + rng() % 120; pieces_left > 0; --pieces_left) {
      uint64_t draw = rng() % 20;
      if (draw < 12) {
        value += kAlphabet[rng() % kAlphabet.size()];
      } else if (draw < 17) {
        value += static_cast<char>(rng() % 256);
      } else {
        value += pieces[rng() % pieces.size()];
      }
    }
    // In a properties file "${" always starts a reference.
    for (size_t at; (at = value.find("${")) != std::string::npos;) value[at + 1] = '(';
    values.push_back(value);
  }
  return values;
}

// Every value the listing carries, canary command first.
const std::vector<std::string>& allValues() {
  static const std::vector<std::string> values = [] {
    std::vector<std::string> all;
    for (std::vector<std::string> part : {randomValues(), exhaustiveValues()}) {
      for (const std::string& value : part) all.push_back(kCanaryCommand + value);
    }
    return all;
  }();
  return values;
}

// The file name and the scope name end up in comment lines; both hold bytes
// that would swallow what follows them were comments split into characters.
const std::string kFileName =
    "v\x8e\xa1\x81"
    "0.properties";
const std::string kScope = "s\x81\\\x8e\xa1";

// Values per shell run. Each export makes zsh copy its whole environment,
// so a run's cost grows with the square of its variables.
constexpr size_t kValuesPerRun = 1000;

// The configuration file for values [first, end): LC_ALL first when
// `listed_locale` is given, then one key q<n> per value.
std::string configText(const std::string& listed_locale, size_t first, size_t end) {
  std::string text;
  if (!listed_locale.empty()) text += "defaults.dev.lc_all=" + PropertiesText(listed_locale) + "\n";
  for (size_t i = first; i < end; ++i) {
    text += "defaults.dev.q" + std::to_string(i) + "=" + PropertiesText(allValues()[i]) + "\n";
  }
  return text;
}

struct ShellRun {
  const char* name;
  std::vector<std::string> args;  // before the script's path
  bool keeps_nul;                 // zsh keeps NUL bytes in variables
  bool follows_locale;            // dash reads bytes whatever the locale
};

const ShellRun kShellRuns[] = {
    {"dash", {}, false, false},
    {"bash", {"--norc", "--noprofile"}, false, true},
    {"zsh", {"-f"}, true, true},
};

// The script that evaluates the listing and then prints every variable
// Q<n> that is set, n in [first, end): as "Q<n>=<value>" and a NUL in dash
// and bash, whose variables hold no NUL; as "Q<n> <bytes>:<value>" in zsh.
// Nothing is run after the listing: its exports overflow an exec's room.
std::string scriptText(const ShellRun& run, size_t first, size_t end) {
  std::string script = "eval \"$(cat listing)\"\neval_status=$?\n";
  if (run.keeps_nul) {
    script +=
        "unsetopt multibyte\n"
        "for n in ${(k)parameters}; do\n"
        "  [[ $n == Q<-> ]] && print -rn -- \"$n ${#${(P)n}}:${(P)n}\"\n"
        "done\n";
  } else {
    script +=
        "i=" + std::to_string(first) + "\nwhile [ $i -lt " + std::to_string(end) +
        " ]; do\n"
        "  eval \"if [ \\\"\\${Q$i+set}\\\" ]; then printf 'Q%s=%s\\\\0' $i \\\"\\$Q$i\\\"; fi\"\n"
        "  i=$((i + 1))\n"
        "done\n";
  }
  return script + "exit $eval_status\n";
}

// The variables Q<n> a run printed.
std::map<std::string, std::string> parseVariables(const std::string& out, bool framed) {
  std::map<std::string, std::string> vars;
  size_t at = 0;
  while (at < out.size()) {
    if (framed) {
      size_t blank = out.find(' ', at);
      size_t colon = out.find(':', blank);
      if (blank == std::string::npos || colon == std::string::npos) break;
      size_t size = std::stoul(out.substr(blank + 1, colon - blank - 1));
      vars[out.substr(at, blank - at)] = out.substr(colon + 1, size);
      at = colon + 1 + size;
      continue;
    }
    size_t end = out.find('\0', at);
    if (end == std::string::npos) end = out.size();
    std::string entry = out.substr(at, end - at);
    size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    at = end + 1;
  }
  return vars;
}

// `bytes` readable, cut after a few hundred of them.
std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  constexpr size_t kShown = 200;
  std::string out;
  for (unsigned char c : bytes.substr(0, kShown)) {
    if (c >= 0x21 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += std::string("\\x") + kDigits[c >> 4] + kDigits[c & 15];
    }
  }
  return bytes.size() > kShown ? out + "..." : out;
}

std::string withoutNul(std::string text) {
  std::erase(text, '\0');
  return text;
}

// Compares what arrived with values [first, end); describes the first few
// misses.
std::string describeMisses(const std::map<std::string, std::string>& vars, bool keeps_nul,
                           size_t first, size_t end) {
  std::string misses;
  size_t count = 0;
  for (size_t i = first; i < end; ++i) {
    const std::string& value = allValues()[i];
    std::string expected = keeps_nul ? value : withoutNul(value);
    auto it = vars.find("Q" + std::to_string(i));
    if (it != vars.end() && it->second == expected) continue;
    if (++count <= 5) {
      misses += "\n  Q" + std::to_string(i) + " = " + hex(value) + " arrived as " +
                (it == vars.end() ? std::string("nothing") : hex(it->second));
    }
  }
  if (count == 0) return "";
  return std::to_string(count) + " of " + std::to_string(end - first) + " values wrong:" + misses;
}

const LocaleCase kLegacyLocales[] = {
    {"Gb18030", "GB18030", true},
    {"Gbk", "GBK"},
    {"Big5", "BIG5"},
    {"Big5Hkscs", "BIG5-HKSCS"},
    {"ShiftJis", "SHIFT_JIS"},
    {"EucJp", "EUC-JP"},
    {"EucKr", "EUC-KR"},
    {"EucTw", "EUC-TW"},
    {"Johab", "JOHAB"},
    {"Gb2312", "GB2312"},
};

class LegacyLocaleQuotingTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LegacyLocaleQuotingTest, EveryValueArrivesExactlyAndNothingRuns) {
  TempDir dir;
  const std::string locale = std::string("q.") + GetParam().charmap;
  std::string why = CompileLocale(dir.Mkdir("locales"), locale, GetParam());
  if (!why.empty()) {
    if (InCi()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  RunOptions options;
  options.clear_env = true;
  options.cwd = dir.path();
  options.env["PATH"] = "/usr/bin:/bin";
  options.env["HOME"] = dir.path();
  options.env["LOCPATH"] = dir.path() + "/locales";
  for (bool listed : {false, true}) {
    // Once the listing has switched, the shell reads on as if started in the
    // locale; the first run's values (the random ones first) show that it
    // switches at all.
    size_t values_end = listed ? kValuesPerRun : allValues().size();
    for (size_t first = 0; first < values_end; first += kValuesPerRun) {
      size_t end = std::min(first + kValuesPerRun, allValues().size());
      dir.Write(kFileName, configText(listed ? locale : "", first, end));
      RunResult listing =
          RunQuillet({"environment", "-c", kFileName, "-e", "dev", "-s", kScope}, options);
      ASSERT_EQ(listing.status, 0) << listing.err;
      dir.Write("listing", listing.out);
      for (const ShellRun& run : kShellRuns) {
        if (listed && !run.follows_locale) continue;
        QUILLET_REQUIRE_PROGRAM(shell, run.name);
        SCOPED_TRACE(std::string(run.name) +
                     (listed ? ", listing sets LC_ALL" : ", started in it") + ", values from " +
                     std::to_string(first));
        dir.Write("script", scriptText(run, first, end));
        RunOptions shell_options = options;
        if (!listed) shell_options.env["LC_ALL"] = locale;
        std::vector<std::string> args = run.args;
        args.push_back("script");
        RunResult result = RunProgram(shell, args, shell_options);
        EXPECT_EQ(result.status, 0) << result.err.substr(0, 2000);
        auto vars = parseVariables(result.out, run.keeps_nul);
        EXPECT_EQ(describeMisses(vars, run.keeps_nul, first, end), "");
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/pwned")) << "a value ran as code";
        std::filesystem::remove(dir.path() + "/pwned");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Charmaps, LegacyLocaleQuotingTest, ::testing::ValuesIn(kLegacyLocales),
                         CaseName());

}  // namespace
}  // namespace quillet::testing
