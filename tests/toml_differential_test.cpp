// The TOML reader against Python's tomllib: every TOML fixture of the tests,
// a few hundred random valid documents and small random mutations of them
// are read by both. Both must accept or reject each alike and, where they
// accept it, give every node the same kind and value; the disagreements
// where TOML 1.0 sides with us are listed below with their reasons. The
// random part is seeded and bounded, so a run costs about a second. Skipped
// where no python3 with tomllib (Python 3.11 or later) is on PATH.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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

// Where TOML 1.0 sides with us against tomllib, for any document: faults we
// report that tomllib does not see (values are limited to int64 and to a
// double's range, where Python has big integers and reads 1e400 as inf).
const char* const kOnlyWeRejectBecause[] = {
    "integer outside the signed 64-bit range",
    "float outside the range of a 64-bit float",
};
// ... and documents that only tomllib rejects: those with a date in year
// 0000, which RFC 3339 allows and Python's dates do not.
bool onlyTheyReject(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t at = text.find("0000-"); at != std::string_view::npos;
       at = text.find("0000-", at + 1)) {
    bool date = at + 10 <= text.size() && digit(text[at + 5]) && digit(text[at + 6]) &&
                text[at + 7] == '-' && digit(text[at + 8]) && digit(text[at + 9]);
    if (date && (at == 0 || !digit(text[at - 1]))) return true;
  }
  return false;
}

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

// What our reader makes of `text`, in tomllib_dump.py's form; *fault gets
// the message of a rejection.
std::string dumpOurs(const std::string& text, std::string* fault = nullptr) {
  configstore::Tree tree(configstore::SourceBuffer::Copy(text));
  base::Status status = configstore::ReadToml(&tree, {});
  if (!status.ok()) {
    if (fault != nullptr) *fault = status.message();
    return "error\n";
  }
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, const Node*>> pending{{"", &tree.root()}};
  while (!pending.empty()) {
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

// Random valid TOML documents for the comparison with tomllib: tables,
// arrays of tables, dotted keys, inline tables, every value kind and string
// form, quoted keys with escapes. Names are made unique by a counter, so a
// document never defines anything twice unless a mutation makes it.
class DocumentWriter {
 public:
  explicit DocumentWriter(uint32_t seed) : rng_(seed) {}

  std::string Document() {
    std::string out;
    for (int i = pick(0, 3); i > 0; --i) out += pair(0);
    for (int t = pick(1, 6); t > 0; --t) {
      switch (pick(0, 3)) {
        case 0:
        case 1:
          out += "\n[" + keyPath(pick(1, 3)) + "]" + comment() + "\n";
          break;
        default: {
          std::string path = keyPath(pick(1, 2));
          for (int n = pick(1, 3); n > 0; --n) {
            out += "\n[[" + path + "]]\n";
            for (int i = pick(0, 3); i > 0; --i) out += pair(0);
            if (chance(3)) out += "[[" + path + "." + key() + "]]\n" + pair(0);
          }
          continue;
        }
      }
      for (int i = pick(0, 4); i > 0; --i) out += pair(0);
    }
    return out;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool chance(int in) { return pick(1, in) == 1; }
  template <size_t N>
  const char* choose(const char* const (&options)[N]) {
    return options[pick(0, static_cast<int>(N) - 1)];
  }

  std::string name() { return "k" + std::to_string(++names_); }
  // A fresh key in one of the three forms.
  std::string key() {
    switch (pick(0, 5)) {
      case 0:
        return "\"" + name() + choose({" x", ".y", "\\u00e9", "\\t", "\\\"", "é", "\\U0001F600"}) +
               "\"";
      case 1:
        return "'" + name() + choose({" x", ".y", "\\", "é", "\""}) + "'";
      default:
        return name() + choose({"", "-a", "_b", ""});
    }
  }
  std::string keyPath(int parts) {
    std::string path = key();
    for (int i = 1; i < parts; ++i) path += choose({".", " . ", ". "}) + key();
    return path;
  }
  std::string comment() {
    return chance(3) ? std::string(" # ") + choose({"c", "é ✓", "#", ""}) : "";
  }
  std::string pair(int depth) {
    return keyPath(chance(3) ? pick(2, 3) : 1) + choose({" = ", "=", "\t=  "}) + value(depth) +
           comment() + "\n";
  }

  std::string digits(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += static_cast<char>('0' + pick(0, 9));
    return out;
  }
  std::string two(int low, int high) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", pick(low, high));
    return text;
  }
  std::string date() {
    int year = pick(1, 9999), month = pick(1, 12);
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int days = month == 2 && leap ? 29 : kDays[month - 1];
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, pick(days - 2, days));
    return text;
  }
  std::string time() {
    std::string out = two(0, 23) + ":" + two(0, 59) + ":" + two(0, 59);
    if (chance(2)) out += "." + digits(pick(1, 9));
    return out;
  }
  std::string scalar() {
    switch (pick(0, 12)) {
      case 0:
        return std::string("\"") +
               choose({"plain", "tab\\t", "quote\\\"", "bs\\\\", "\\u00e9t\\u00e9", "\\U0001F600",
                       "\\b\\f\\n\\r", "é ✓", ""}) +
               "\"";
      case 1:
        return std::string("'") + choose({"C:\\path", "a \"b\"", "", "é"}) + "'";
      case 2:
        return std::string("\"\"\"") +
               choose({"\nline\nline", "a\\\n   b", "q\"\"x", "\\u0041\r\nB", "x\"\""}) + "\"\"\"";
      case 3:
        return std::string("'''") + choose({"\nraw\\n", "it's", "a\r\nb", "''x''"}) + "'''";
      case 4:
        return choose({"+", "-", ""}) + std::to_string(pick(0, 1000000));
      case 5:
        return choose({"0x1F", "0x0", "0o7", "0o1_0", "0b1", "0b1_0", "0xdead"});
      case 6:
        return choose({"9223372036854775807", "-9223372036854775808", "1_000", "0xDEAD_beef",
                       "0o755", "0b1101"});
      case 7:
        return choose({"", "-", "+"}) + digits(pick(1, 3)).insert(0, "1") + "." +
               digits(pick(1, 4)) +
               (chance(2) ? std::string("e") + choose({"", "+", "-"}) + digits(pick(1, 2)) : "");
      case 8:
        return choose(
            {"inf", "-inf", "+inf", "nan", "-nan", "1e10", "6.02E23", "-0.0", "1_0.5_5", "5e-324"});
      case 9:
        return choose({"true", "false"});
      case 10:
        return date() + choose({"T", "t", " "}) + time() +
               choose({"Z", "z", "+05:30", "-08:00", "+00:00"});
      case 11:
        return date() + choose({"T", " "}) + time();
      default:
        return chance(2) ? date() : time();
    }
  }
  std::string value(int depth) {
    if (depth > 3 || pick(0, 5) > 1) return scalar();
    if (chance(2)) {
      std::string out = "[";
      for (int n = pick(0, 4); n > 0; --n) {
        out += choose({"", " ", "\n  ", "\n# note\n"}) + value(depth + 1) + ",";
      }
      if (out.size() > 1 && chance(2)) out.pop_back();
      return out + choose({"]", "\n]", " ]"});
    }
    std::string out = "{";
    for (int n = pick(0, 3); n > 0; --n) {
      if (out.size() > 1) out += ",";
      out += " " + keyPath(chance(3) ? 2 : 1) + " = " + value(depth + 1);
    }
    return out + choose({"}", " }"});
  }

  std::mt19937 rng_;
  size_t names_ = 0;
};

// One small change to `text`: a byte deleted, replaced or inserted from a
// set that matters to TOML, or a line repeated.
std::string mutate(const std::string& text, std::mt19937* rng) {
  static const char* const kBytes[] = {"=",  "[", "]", "\"", "'",  "#", ",",    ".",    "{",  "}",
                                       "\n", " ", "0", "_",  "\\", "e", "\x7f", "\x01", "\r", "é",
                                       ":",  "-", "+", "Z",  "T",  "x", "9",    "\t"};
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(*rng); };
  if (text.empty()) return kBytes[pick(std::size(kBytes))];
  std::string out = text;
  size_t at = pick(out.size());
  switch (pick(4)) {
    case 0:
      out.erase(at, 1);
      break;
    case 1:
      out.replace(at, 1, kBytes[pick(std::size(kBytes))]);
      break;
    case 2:
      out.insert(at, kBytes[pick(std::size(kBytes))]);
      break;
    default: {
      size_t start = out.rfind('\n', at);
      start = start == std::string::npos ? 0 : start + 1;
      size_t end = out.find('\n', at);
      end = end == std::string::npos ? out.size() : end + 1;
      std::string line = out.substr(start, end - start);
      out.insert(end, line.back() == '\n' ? line : "\n" + line);
    }
  }
  return out;
}

// python3 with tomllib, or empty.
std::string findTomllib() {
  std::string python = findPython();
  if (python.empty() || RunProgram(python, {"-c", "import tomllib"}).status != 0) return "";
  return python;
}

// tomllib's dump of each text, written to files in `dir`, by index.
std::vector<std::string> tomllibDumps(const std::string& python, const TempDir& dir,
                                      const std::vector<std::string>& texts) {
  std::vector<std::string> args = {SourcePath("tests/tomllib_dump.py")};
  for (size_t i = 0; i < texts.size(); ++i) {
    args.push_back(dir.Write(std::to_string(i) + ".toml", texts[i]));
  }
  RunResult theirs = RunProgram(python, args);
  EXPECT_EQ(theirs.status, 0) << theirs.err;
  std::map<std::string, std::string> dumps = splitDumps(theirs.out);
  std::vector<std::string> out;
  for (size_t i = 1; i < args.size(); ++i) out.push_back(dumps[args[i]]);
  return out;
}

TEST(TomlDifferentialTest, AgreesWithTomllibOnEveryFixture) {
  std::string python = findTomllib();
  if (python.empty()) GTEST_SKIP() << "no python3 with tomllib (Python 3.11 or later) on PATH";
  const std::filesystem::path root = SourcePath("tests/fixtures/toml");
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
    const std::string& tomllib = dumps[args[i]];
    if (kOnlyWeReject.count(name) != 0) {
      EXPECT_EQ(ours, "error\n") << name;
      EXPECT_NE(tomllib, "error\n") << name << ": tomllib rejects it now";
    } else {
      EXPECT_EQ(ours, tomllib) << name;
    }
    ++compared;
  }
  EXPECT_GT(compared, 0u) << "no fixtures under " << root;
}

constexpr int kDocuments = 300;
constexpr int kMutationsPerDocument = 6;

// Random valid documents: tomllib reads each, and we must read the same.
TEST(TomlDifferentialTest, AgreesWithTomllibOnRandomDocuments) {
  std::string python = findTomllib();
  if (python.empty()) GTEST_SKIP() << "no python3 with tomllib (Python 3.11 or later) on PATH";
  DocumentWriter writer(20240601);
  std::vector<std::string> texts;
  for (int i = 0; i < kDocuments; ++i) texts.push_back(writer.Document());
  TempDir dir;
  std::vector<std::string> theirs = tomllibDumps(python, dir, texts);
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_NE(theirs[i], "error\n") << "the generator wrote an invalid document:\n" << texts[i];
    EXPECT_EQ(dumpOurs(texts[i]), theirs[i]) << texts[i];
  }
}

// Small changes to valid documents: what tomllib rejects we reject, what it
// accepts we read alike, but for the listed disagreements.
TEST(TomlDifferentialTest, AgreesWithTomllibOnMutatedDocuments) {
  std::string python = findTomllib();
  if (python.empty()) GTEST_SKIP() << "no python3 with tomllib (Python 3.11 or later) on PATH";
  DocumentWriter writer(20240602);
  std::mt19937 rng(7);
  std::vector<std::string> texts;
  for (int i = 0; i < kDocuments; ++i) {
    std::string document = writer.Document();
    for (int m = 0; m < kMutationsPerDocument; ++m) texts.push_back(mutate(document, &rng));
  }
  TempDir dir;
  std::vector<std::string> theirs = tomllibDumps(python, dir, texts);
  size_t rejected = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string fault;
    std::string ours = dumpOurs(texts[i], &fault);
    if (theirs[i] == "error\n") {
      ++rejected;
      if (ours != "error\n" && onlyTheyReject(texts[i])) continue;
      EXPECT_EQ(ours, "error\n") << "tomllib rejects it:\n" << texts[i];
    } else if (ours == "error\n") {
      bool listed =
          std::any_of(std::begin(kOnlyWeRejectBecause), std::end(kOnlyWeRejectBecause),
                      [&](const char* why) { return fault.find(why) != std::string::npos; });
      EXPECT_TRUE(listed) << "only we reject it (" << fault << "):\n" << texts[i];
    } else {
      EXPECT_EQ(ours, theirs[i]) << texts[i];
    }
  }
  EXPECT_GT(rejected, texts.size() / 4) << "the mutations hardly ever break a document";
}

}  // namespace
}  // namespace quillet::testing
