// Evaluating a listing is safe whatever the inputs hold: random keys, values,
// stage names, scope names, prefixes and file names, drawn from every byte
// 0x01-0xFF, invalid UTF-8 and U+2028/U+2029, go through the real binary, and
// each listing is evaluated in dash, bash and zsh, with and without `set -u`.
// No command hidden in a value may run, and every exported value must come
// back byte for byte. The seed is fixed, so every run tries the same inputs.
//
// What cannot come back, by design:
//  - NUL: neither an argument nor an environment variable can hold one, so no
//    input here has one.
//  - Keys (after the prefix) that are not shell names are left out of the
//    listing; the junk keys below always hold a "-" and must not appear.
//  - In a JSON file, invalid UTF-8 in a string reads as U+FFFD, so JSON
//    values carry only valid UTF-8; the properties files carry the raw bytes.
//  - In a properties file "${" always starts a reference, so those values
//    never hold it.
//  - File paths lose white space at their ends, and keys are folded to lower
//    case, so stage and scope names are drawn among those folding leaves
//    as they are (otherwise no section could match them).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "program_runner.h"
#include "shell_support.h"
#include "test_support.h"

namespace quillet::testing {
namespace {

constexpr uint64_t kSeed = 0x5eed'2028'2029;
constexpr int kCases = 32;

// Pieces that a random text is made of, besides single random bytes. "@" in
// a piece stands for the canary file's path.
const char* const kHostilePieces[] = {
    "$(touch @)",
    "`touch @`",
    "\"; touch @; \"",
    "'; touch @; '",
    "\\",
    "\\\"",
    "\\$",
    "${X:=$(touch @)}",
    "$((1/0))",
    "$'\\n'",
    "\n",
    "\r\n",
    "\r",
    "!",
    "#",
    "\t",
    " ",
    "\xE2\x80\xA8",
    "\xE2\x80\xA9",
    "\xE4\xB8\xAD",
    "\xC3\xA9",
    "\xF0\x9F\x98\x80",
    "\xE4\xB8\xAD\\",
};
// Invalid UTF-8, among it a byte that may lead a two-byte character in some
// East Asian encodings, before each character the listing escapes.
const char* const kInvalidUtf8[] = {
    "\xC3",   "\x80",   "\xFF",  "\xED\xA0\x80", "\xC0\xAF", "\xE4\xB8", "\xF8\x88\x80\x80\x80",
    "\x81\\", "\x81\"", "\x81$", "\x81`"};

class Draw {
 public:
  explicit Draw(std::string canary) : canary_(std::move(canary)) {}

  uint64_t Below(uint64_t n) { return rng_() % n; }
  bool OneIn(uint64_t n) { return Below(n) == 0; }

  // Random text of `min`..`max` pieces. With `raw_bytes`, single bytes range
  // over 0x01-0xFF and invalid UTF-8 sequences appear; otherwise single bytes
  // are ASCII and everything is valid UTF-8.
  std::string Text(size_t min, size_t max, bool raw_bytes) {
    std::string text;
    size_t pieces = min + Below(max - min + 1);
    for (size_t i = 0; i < pieces; ++i) {
      switch (Below(4)) {
        case 0: {
          std::string piece = kHostilePieces[Below(std::size(kHostilePieces))];
          for (size_t at; (at = piece.find('@')) != std::string::npos;) {
            piece.replace(at, 1, canary_);
          }
          text += piece;
          break;
        }
        case 1:
          if (raw_bytes) {
            text += kInvalidUtf8[Below(std::size(kInvalidUtf8))];
            break;
          }
          [[fallthrough]];
        default:
          text += static_cast<char>(1 + Below(raw_bytes ? 255 : 127));
      }
    }
    return text;
  }

  // Random text that key folding leaves as it is, so that it can be matched
  // exactly: stage and scope names. Only the generator folds here; what the
  // program does with the names is what the test checks.
  std::string FoldedText(size_t min, size_t max, bool raw_bytes, std::string_view banned) {
    for (;;) {
      std::string text = Text(min, max, raw_bytes);
      if (text.find_first_of(banned) != std::string::npos) continue;
      if (base::ToLower(text) == text) return text;
    }
  }

  // A shell name part of `size` bytes: letters, digits and "_", never a
  // digit first.
  std::string NamePart(size_t size) {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
    std::string name;
    for (size_t i = 0; i < size; ++i) name += kChars[Below(i == 0 ? 53 : 63)];
    return name;
  }

 private:
  std::mt19937_64 rng_{kSeed};
  std::string canary_;
};

std::string asciiUpper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

// One generated input file and its run.
struct Case {
  bool properties = false;
  std::string file;
  std::string stage;
  std::string prefix;
  std::vector<std::string> scopes;  // the named scopes requested with -s
  // Section -> stage -> key -> value, as written to the file.
  std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> sections;
  std::map<std::string, std::string> expected;  // exported name -> value
};

// The file's text: every section with its stages, nested entries ("sub.")
// one map further down.
std::string fileText(const Case& c) {
  std::string text;
  if (c.properties) {
    for (const auto& [section, stages] : c.sections) {
      for (const auto& [stage, entries] : stages) {
        for (const auto& [key, value] : entries) {
          std::string path = PropertiesText(section) + "." + PropertiesText(stage) + ".";
          if (key.rfind("sub.", 0) == 0)
            path += "sub." + PropertiesText(key.substr(4));
          else
            path += PropertiesText(key);
          text += path + "=" + PropertiesText(value) + "\n";
        }
      }
    }
    return text;
  }
  text = "{";
  bool first_section = true;
  for (const auto& [section, stages] : c.sections) {
    text += (first_section ? "" : ",") + JsonQuoted(section) + ":{";
    first_section = false;
    bool first_stage = true;
    for (const auto& [stage, entries] : stages) {
      text += (first_stage ? "" : ",") + JsonQuoted(stage) + ":{";
      first_stage = false;
      std::string nested;
      bool first = true;
      for (const auto& [key, value] : entries) {
        if (key.rfind("sub.", 0) == 0) {
          nested +=
              (nested.empty() ? "" : ",") + JsonQuoted(key.substr(4)) + ":" + JsonQuoted(value);
        } else {
          text += (first ? "" : ",") + JsonQuoted(key) + ":" + JsonQuoted(value);
          first = false;
        }
      }
      if (!nested.empty()) text += std::string(first ? "" : ",") + "\"sub\":{" + nested + "}";
      text += "}";
    }
    text += "}";
  }
  return text + "}";
}

Case makeCase(Draw& draw, int index) {
  Case c;
  c.properties = index % 2 == 1;
  bool raw = c.properties;
  // Properties keys split on ".", so names in the key path hold none.
  std::string banned = c.properties ? std::string(".\0", 2) : std::string(1, '\0');
  // The name starts and ends with letters of its own, so no white space
  // stands at its ends.
  c.file = draw.Text(1, 4, true).substr(0, 200);
  std::replace(c.file.begin(), c.file.end(), '/', '_');
  c.file = "f" + c.file + (c.properties ? ".properties" : ".json");
  c.stage = draw.FoldedText(1, 6, raw, banned);
  bool good_prefix = !draw.OneIn(3);
  c.prefix = good_prefix ? (draw.OneIn(4) ? "" : draw.NamePart(1 + draw.Below(6)))
                         : draw.Text(1, 4, true) + "-";
  std::set<std::string> names = {"defaults"};
  for (size_t n = 1 + draw.Below(3); c.scopes.size() < n;) {
    std::string scope = draw.FoldedText(1, 6, raw, banned);
    if (names.insert(scope).second) c.scopes.push_back(scope);
  }
  int key_number = 0;
  for (const std::string& section : names) {
    auto& stages = c.sections[section];
    for (const std::string& stage : {c.stage, std::string("other")}) {
      if (stage == "other" && c.stage == "other") continue;
      auto& entries = stages[stage];
      for (size_t k = 2 + draw.Below(4); k > 0; --k) {
        // Unique whatever the case, so no two keys fold together.
        std::string key = "k" + std::to_string(key_number++) + "_" + draw.NamePart(draw.Below(5));
        if (draw.OneIn(3)) key = "sub." + key;
        std::string value = draw.Text(0, 12, raw);
        if (c.properties) {
          for (size_t at; (at = value.find("${")) != std::string::npos;) value[at + 1] = '(';
        }
        entries[key] = value;
        if (stage == c.stage && good_prefix) {
          c.expected[asciiUpper(c.prefix + key.substr(key.rfind('.') + 1))] = value;
        }
      }
      std::string junk = draw.Text(0, 4, raw) + "-";
      if (c.properties) junk.erase(std::remove(junk.begin(), junk.end(), '.'), junk.end());
      entries[junk] = draw.Text(0, 6, raw);
    }
  }
  return c;
}

// One RFC 4180 record with every field quoted.
std::string record(const std::vector<std::string>& fields) {
  std::string out;
  for (const std::string& field : fields) {
    if (!out.empty()) out += ",";
    out += "\"";
    for (char ch : field) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    out += "\"";
  }
  return out;
}

// The names the listing exports, in order.
std::vector<std::string> exportedNames(const std::string& listing) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string_view line(listing.data() + start, end - start);
    if (line.rfind("export ", 0) == 0) {
      size_t equals = line.find('=');
      names.emplace_back(line.substr(7, equals - 7));
    }
    start = end + 1;
  }
  return names;
}

TEST(EvalPropertyTest, RandomInputsEvaluateSafelyInEveryShell) {
  TempDir work, home;
  std::string canary = work.path() + "/canary";
  Draw draw(canary);
  std::vector<Case> cases;
  std::string script;
  for (int i = 0; i < kCases; ++i) {
    Case c = makeCase(draw, i);
    std::string dir = work.Mkdir("case" + std::to_string(i));
    std::string path = dir + "/" + c.file;
    ASSERT_TRUE(std::ofstream(path, std::ios::binary) << fileText(c)) << "case " << i;
    RunOptions options;
    options.clear_env = true;
    options.env["HOME"] = home.path();
    options.cwd = dir;
    RunResult result =
        RunQuillet({"environment", "--configs=" + record({c.file}), "--stages=" + c.stage,
                    "--prefix=" + c.prefix, "--scopes=" + record(c.scopes)},
                   options);
    ASSERT_EQ(result.err, "") << "case " << i;
    ASSERT_EQ(result.status, 0) << "case " << i;
    std::vector<std::string> names = exportedNames(result.out);
    std::set<std::string> expected_names;
    for (const auto& [name, value] : c.expected) expected_names.insert(name);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected_names) << "case " << i;
    EXPECT_EQ(names.size(), expected_names.size()) << "case " << i << ": a name repeats";
    std::ofstream(dir + "/listing", std::ios::binary) << result.out;
    // In a subshell each, so one case's variables cannot stand in for the next.
    script += "( eval \"$(cat " + ShellQuoted(dir + "/listing") + ")\" && printf 'case " +
              std::to_string(i) + "\\n'";
    for (const auto& [name, value] : c.expected) script += " && printf '%s\\n' \"${" + name + "}\"";
    script += " ) || printf 'case " + std::to_string(i) + " failed\\n'\n";
    cases.push_back(std::move(c));
  }
  // What each shell must print: every case's marker, then its values in
  // order of their names, one per line.
  std::string expected_out;
  for (size_t i = 0; i < cases.size(); ++i) {
    expected_out += "case " + std::to_string(i) + "\n";
    for (const auto& [name, value] : cases[i].expected) expected_out += value + "\n";
  }

  for (const char* shell_name : {"dash", "bash", "zsh"}) {
    QUILLET_REQUIRE_PROGRAM(shell, shell_name);
    for (const char* setup : {"", "set -u\n"}) {
      SCOPED_TRACE(std::string(shell_name) + (*setup ? " with set -u" : ""));
      std::string file = work.Write("check.sh", std::string(setup) + script);
      RunOptions options;
      options.clear_env = true;
      options.env["PATH"] = "/usr/bin:/bin";
      options.env["LC_ALL"] = "C.UTF-8";
      // Whatever an injected command would write lands in the scratch directory.
      options.cwd = work.path();
      // zsh without its start-up files, like the other two here.
      std::vector<std::string> args = {file};
      if (std::string(shell_name) == "zsh") args.insert(args.begin(), "-f");
      RunResult result = RunProgram(shell, args, options);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.status, 0);
      // Compared case by case, so a failure names the case.
      size_t at = 0;
      for (size_t i = 0; i < cases.size(); ++i) {
        std::string want = "case " + std::to_string(i) + "\n";
        for (const auto& [name, value] : cases[i].expected) want += value + "\n";
        std::string got = result.out.substr(std::min(at, result.out.size()), want.size());
        ASSERT_EQ(got, want) << "case " << i << " (" << cases[i].file << ")";
        at += want.size();
      }
      EXPECT_EQ(result.out, expected_out);
      EXPECT_FALSE(std::filesystem::exists(canary)) << "an injected command ran";
    }
  }
}

}  // namespace
}  // namespace quillet::testing
