// The TOML reader against Python's tomllib: every TOML fixture of the tests
// is read by both, and both must accept or reject it alike and, where they
// accept it, give every node the same kind and value. Skipped where no
// python3 with tomllib (Python 3.11 or later) is on PATH.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "configstore/toml_reader.h"
#include "program_runner.h"
#include "test_support.h"

namespace quillet::testing {
namespace {

using configstore::Kind;
using configstore::Node;

// Fixtures that only we reject, and why.
const std::set<std::string> kOnlyWeReject = {
    "invalid/overflow.toml",  // Python's integers have no 64-bit bound
};

// Walks PATH from left to right and returns the first python3 this process may execute, or an
// empty string when there is none. An unset PATH is read as an empty one.
std::string findPython() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path == nullptr ? "" : path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/python3";
    // An empty entry, as in "/usr/bin::/bin", would make the candidate "/python3" in the root
    // directory, so it is passed over.
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Gives two lower-case digits a byte, so tabs, line ends, dots and brackets in keys or text can't
// break up a dump line: "a.b" becomes "612e62".
std::string hex(std::string_view bytes) {
  std::string out;
  char digits[3];
  // Where char is signed, the byte c3 would widen to ffffffc3 and the three-byte buffer would keep
  // only "ff".
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

std::string clock(const configstore::DateTime& t) {
  char text[32];
  // The division drops what is below a microsecond, the finest step Python's time types hold:
  // 123456789 ns prints as .123456.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%06u", t.hour, t.minute, t.second,
                t.nanosecond / 1000);
  return text;
}

std::string date(const configstore::DateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

// Kind and value of a scalar in tomllib_dump.py's form.
std::string scalar(const Node& node) {
  switch (node.kind()) {
    case Kind::kBool:
      return std::string("bool\t") + (node.boolean() ? "true" : "false");
    case Kind::kInt:
      return "int\t" + std::to_string(node.whole());
    case Kind::kFloat: {
      // printf may show a NaN's sign as "-nan", so NaNs get one fixed spelling.
      if (std::isnan(node.number())) return "float\tnan";
      char text[40];
      // Seventeen significant digits tell any two different doubles apart; 0.1 prints as
      // 0.10000000000000001.
      std::snprintf(text, sizeof text, "%.17g", node.number());
      return std::string("float\t") + text;
    }
    case Kind::kText:
      return "string\t" + hex(node.text());
    case Kind::kDateTime:
      // to_string brings its own minus sign, so only zero and above need the plus: 90 gives "+90",
      // -300 gives "-300".
      return "datetime\t" + date(node.date_time()) + "T" + clock(node.date_time()) +
             (node.date_time().offset_minutes < 0 ? "" : "+") +
             std::to_string(node.date_time().offset_minutes);
    case Kind::kLocalDateTime:
      return "localdatetime\t" + date(node.date_time()) + "T" + clock(node.date_time());
    case Kind::kLocalDate:
      return "date\t" + date(node.date_time());
    case Kind::kLocalTime:
      return "time\t" + clock(node.date_time());
    default:
      return "unexpected\t" + std::string(configstore::TypeName(node));
  }
}

// What our reader makes of `text`, in tomllib_dump.py's form.
std::string dumpOurs(const std::string& text) {
  configstore::Tree tree(configstore::SourceBuffer::Copy(text));
  if (!configstore::ReadToml(&tree, {}).ok()) return "error\n";
  std::vector<std::string> lines;
  // An explicit stack replaces recursion, so nesting depth costs heap, not call stack. The node
  // pointers hold because the tree isn't changed during the walk.
  std::vector<std::pair<std::string, const Node*>> pending{{"", &tree.root()}};
  while (!pending.empty()) {
    // The pair is copied out because pop_back destroys the element that a reference would name.
    auto [path, node] = pending.back();
    pending.pop_back();
    if (node->IsMap()) {
      lines.push_back(path + "\ttable\t" + std::to_string(node->size()));
      for (const configstore::Entry& entry : node->entries()) {
        pending.emplace_back(path + "." + hex(entry.key.text()), &entry.value);
      }
    } else if (node->kind() == Kind::kList) {
      lines.push_back(path + "\tarray\t" + std::to_string(node->size()));
      for (size_t i = 0; i < node->size(); ++i) {
        pending.emplace_back(path + "[" + std::to_string(i) + "]", &node->items()[i]);
      }
    } else {
      lines.push_back(path + "\t" + scalar(*node));
    }
  }
  // The stack hands out the last child first; sorting makes the dump independent of the walk and
  // of the order of keys in the file.
  std::sort(lines.begin(), lines.end());
  std::string out = "ok\n";
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// tomllib_dump.py's output for several files, by file.
std::map<std::string, std::string> splitDumps(const std::string& out) {
  std::map<std::string, std::string> dumps;
  std::string* current = nullptr;
  std::stringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("== ")) {
      // The pointer stays good while more files are added, since inserting into a std::map doesn't
      // move its elements. Lines before the first header are dropped.
      current = &dumps[line.substr(3)];
    } else if (current != nullptr) {
      *current += line + "\n";
    }
  }
  return dumps;
}

TEST(TomlDifferentialTest, AgreesWithTomllibOnEveryFixture) {
  std::string python = findPython();
  if (python.empty()) GTEST_SKIP() << "no python3 on PATH";
  if (RunProgram(python, {"-c", "import tomllib"}).status != 0) {
    GTEST_SKIP() << python << " has no tomllib (Python 3.11 or later)";
  }
  const std::filesystem::path root = SourcePath("tests/fixtures/toml");
  // The script takes index 0, which is why the comparison below starts at 1. One Python run then
  // covers all the fixtures.
  std::vector<std::string> args = {SourcePath("tests/tomllib_dump.py")};
  for (const auto& file : std::filesystem::recursive_directory_iterator(root)) {
    if (file.path().extension() == ".toml") args.push_back(file.path().string());
  }
  RunResult theirs = RunProgram(python, args);
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  std::map<std::string, std::string> dumps = splitDumps(theirs.out);
  size_t compared = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string name = std::filesystem::relative(args[i], root).string();
    std::string ours = dumpOurs(ReadFileBytes(args[i]));
    // A file absent from the output gets an empty string here, which matches neither "error\n" nor
    // a dump starting with "ok", so the plain comparison fails for it.
    const std::string& tomllib = dumps[args[i]];
    if (kOnlyWeReject.count(name) != 0) {
      EXPECT_EQ(ours, "error\n") << name;
      EXPECT_NE(tomllib, "error\n") << name << ": tomllib rejects it now";
    } else {
      EXPECT_EQ(ours, tomllib) << name;
    }
    ++compared;
  }
  // With no fixtures found the loop would check nothing and the test would pass.
  EXPECT_GT(compared, 0u) << "no fixtures under " << root;
}

}  // namespace
}  // namespace quillet::testing
