// The nesting, alias and line bounds of every format, each at its limit and
// one step past it, run through the real binary: a file at the limit gives its
// listing, one past it the reader's exact error, and none may overflow the
// stack or fail under the sanitizers. Also a huge sparse file and a file that
// changes size while it is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "configstore/store.h"
#include "program_runner.h"
#include "test_support.h"

namespace quillet::testing {
namespace {

// `count` copies of `text`.
std::string repeat(std::string_view text, size_t count) {
  std::string out;
  out.reserve(text.size() * count);
  for (size_t i = 0; i < count; ++i) out.append(text);
  return out;
}

// Files whose stage entry `dev` of section `defaults` holds x = "v" next to
// (or, for the flat formats, below) something nested `levels` deep. A level is
// one container of the tree, the top-level map counting as the first.

std::string jsonMaps(size_t levels) {
  // top, defaults, then levels - 2 maps of which the innermost holds x.
  size_t inner = levels - 2;
  return R"({"defaults":{"dev":)" + repeat(R"({"a":)", inner - 1) + R"({"x":"v"})" +
         repeat("}", inner - 1) + "}}";
}

std::string jsonArrays(size_t levels) {
  // top, defaults, dev, then levels - 3 arrays.
  return R"({"defaults":{"dev":{"x":"v","l":)" + repeat("[", levels - 3) + repeat("]", levels - 3) +
         "}}}";
}

// YAML bounds block and flow levels each on its own: `flows` flow mappings
// nested in one another as dev, below two block mappings.
std::string yamlFlowMaps(size_t flows) {
  return "defaults:\n  dev: " + repeat("{a: ", flows - 1) + "{x: v}" + repeat("}", flows - 1) +
         "\n";
}

// `flows` flow sequences nested in one another beside the scope.
std::string yamlFlowSequencesBesideScope(size_t flows) {
  return "defaults:\n  dev:\n    x: v\ndeep: " + repeat("[", flows) + repeat("]", flows) + "\n";
}

// "- - - v" nests one block sequence per dash below l, which is in dev; the
// innermost value may be something else than v.
std::string yamlBlockSequences(size_t levels, std::string innermost = "v") {
  return "defaults:\n  dev:\n    x: v\n    l:\n      " + repeat("- ", levels - 3) + innermost +
         "\n";
}

// Each mapping merges the one before it and adds a pair of its own.
std::string yamlMergeKeyChain(int mappings) {
  std::string text = "m0: &m0 {k0: v}\n";
  for (int i = 1; i < mappings; ++i) {
    std::string n = std::to_string(i);
    text += "m" + n + ": &m" + n + " {<<: *m" + std::to_string(i - 1) + ", k" + n + ": v}\n";
  }
  return text + "defaults:\n  dev:\n    x: v\n";
}

std::string yamlTagDirectives(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += "%TAG !t" + std::to_string(i) + "! tag:example.com," + std::to_string(i) + ":\n";
  }
  return text + "---\ndefaults:\n  dev:\n    x: !t0!text v\n";
}

// A directive of an unknown name, `length` bytes long, before the document.
std::string yamlLongDirective(size_t length) {
  return "%FOO " + std::string(length - 5, 'x') + "\n---\ndefaults:\n  dev:\n    x: v\n";
}

std::string tomlArrays(size_t levels) {
  // top, defaults, dev, then levels - 3 arrays.
  return "[defaults.dev]\nx = \"v\"\nl = " + repeat("[", levels - 3) + repeat("]", levels - 3) +
         "\n";
}

std::string tomlInlineTables(size_t levels) {
  // top, defaults, dev, then levels - 3 inline tables of which the innermost holds x.
  size_t inner = levels - 3;
  return "[defaults.dev]\nl = " + repeat("{a = ", inner - 1) + "{x = \"v\"}" +
         repeat("}", inner - 1) + "\n";
}

std::string tomlTableHeader(size_t levels) {
  // top, then one table per element of the header.
  return "[defaults.dev" + repeat(".a", levels - 3) + "]\nx = \"v\"\n";
}

std::string tomlDottedKey(size_t levels) {
  // top, then one table per element but the last of the key.
  return "defaults.dev" + repeat(".a", levels - 3) + ".x = \"v\"\n";
}

std::string hclBlocks(size_t objects) {
  // Every object is a list and a map, so `objects` objects lie 1 + 2 * objects
  // levels deep; the scope is a list of maps, which gives no pairs.
  return "defaults {\ndev {\nx = \"v\"\n" + repeat("a { ", objects - 2) + "y = 1 " +
         repeat("} ", objects - 2) + "\n}\n}\n";
}

std::string hclJsonObjects(size_t objects) {
  return R"({"defaults":{"dev":)" + repeat(R"({"a":)", objects - 2) + R"({"x":"v"})" +
         repeat("}", objects - 2) + "}}";
}

std::string iniSection(size_t elements) {
  return "[defaults.dev" + repeat(".a", elements - 2) + "]\nx = v\n[defaults.dev]\nx = v\n";
}

std::string propertiesKey(size_t elements) {
  return "defaults.dev" + repeat(".a", elements - 3) + ".x = v\ndefaults.dev.x = v\n";
}

// The stage's key x given `times` times, the last time as "v".
std::string jsonRepeatedKey(size_t times) {
  return R"({"defaults":{"dev":{)" + repeat(R"("x":"w",)", times - 1) + R"("x":"v"}}})";
}

// A plain key assigned `times` times beside the scope, a block (a list of
// maps, so no scope is found).
std::string hclRepeatedKey(size_t times) {
  return repeat("k = 1\n", times) + "defaults {\ndev {\nx = \"v\"\n}\n}\n";
}

std::string dotenvLine(size_t bytes) { return "X=" + std::string(bytes - 2, 'v') + "\n"; }

// Anchors of ten elements, each the next one's ten aliases: `depth` levels
// decode to 10^(depth + 1) scalars from a few hundred bytes.
std::string yamlAliases(int depth) {
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= depth; ++i) {
    std::string alias = "*a" + std::to_string(i - 1);
    text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + alias;
    for (int j = 1; j < 10; ++j) text += ", " + alias;
    text += "]\n";
  }
  return text + "defaults:\n  dev:\n    x: v\n    l: *a" + std::to_string(depth) + "\n";
}

enum class Result { kPair, kPairAndList, kNoScope };

// The listing of one file read with -e dev: scope defaults holds X=v (after
// the comment on a list it cannot print) or is missing.
std::string listing(const std::string& file, Result result) {
  std::string text = "# config file - " + file + "\n";
  if (result == Result::kNoScope) {
    text += "# No scope <defaults> set in config - " + file + "\n";
  } else {
    text += "# Scope is set to <defaults> stage is <dev> \n";
    if (result == Result::kPairAndList) text += "# config key->value was not handled type []any\n";
  }
  text += "# No scope <default> set in config - " + file + "\n";
  if (result != Result::kNoScope) text += "export X=\"v\"\n";
  return text + "# No scope <environments> set in config - " + file + "\n" +
         "# No scope <environment> set in config - " + file + "\n" +
         "# No scope <default> set in config - " + file + "\n";
}

struct BoundsCase {
  const char* name;
  std::string file;
  std::function<std::string()> content;
  Result result = Result::kPair;
  std::string error = "";  // when set: the file fails with this message
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

class BoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(BoundsTest, AtTheLimitReadsAndPastItFailsCleanly) {
  const BoundsCase& c = GetParam();
  TempDir work;
  work.Write(c.file, c.content());
  RunOptions options;
  options.cwd = work.path();
  RunResult result = RunQuillet({"environment", "-c", c.file, "-e", "dev"}, options);
  if (c.error.empty()) {
    EXPECT_EQ(result.out, listing(c.file, c.result));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  } else {
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: While parsing config: " + c.file + ":" + c.error + "\n");
    EXPECT_EQ(result.status, 1);
  }
}

const BoundsCase kBoundsCases[] = {
    {"JsonMaps10000", "app.json", [] { return jsonMaps(10000); }},
    {"JsonMaps10001", "app.json", [] { return jsonMaps(10001); }, Result::kPair,
     "1:50010: nesting deeper than 10000 levels"},
    {"JsonArrays10000", "app.json", [] { return jsonArrays(10000); }, Result::kPairAndList},
    {"JsonArrays10001", "app.json", [] { return jsonArrays(10001); }, Result::kPair,
     "1:10030: nesting deeper than 10000 levels"},
    // YAML: 10000 flow levels and 10000 block levels, each counted alone,
    // so a tree may be 20000 levels deep.
    {"YamlFlowMaps10000", "app.yaml", [] { return yamlFlowMaps(10000); }},
    {"YamlFlowMaps10001", "app.yaml", [] { return yamlFlowMaps(10001); }, Result::kPair,
     "2:40008: nesting deeper than 10000 levels"},
    {"YamlFlowSequencesInBlockMapping10000", "app.yaml",
     [] { return yamlFlowSequencesBesideScope(10000); }},
    {"YamlFlowSequencesInBlockMapping10001", "app.yaml",
     [] { return yamlFlowSequencesBesideScope(10001); }, Result::kPair,
     "4:10007: nesting deeper than 10000 levels"},
    {"YamlBlockSequences10000", "app.yaml", [] { return yamlBlockSequences(10000); },
     Result::kPairAndList},
    {"YamlBlockSequences10001", "app.yaml", [] { return yamlBlockSequences(10001); }, Result::kPair,
     "5:20001: nesting deeper than 10000 levels"},
    {"YamlBlockAndFlow20000", "app.yaml",
     [] { return yamlBlockSequences(10000, repeat("[", 10000) + repeat("]", 10000)); },
     Result::kPairAndList},
    // A 1 MB chain of merge keys fails within its first few hundred lines.
    {"YamlMergeKeyChain", "app.yaml", [] { return yamlMergeKeyChain(40000); }, Result::kPair,
     "224:18: aliases expand to 99681 nodes, too large a share of the file's nodes"},
    {"YamlTagDirectives100", "app.yaml", [] { return yamlTagDirectives(100); }},
    {"YamlTagDirectives101", "app.yaml", [] { return yamlTagDirectives(101); }, Result::kPair,
     "101:1: more than 100 %TAG directives in one document"},
    // A directive of 1 MB fails at once; libfyaml took its time squared.
    {"YamlDirectiveOf1024Bytes", "app.yaml", [] { return yamlLongDirective(1024); }},
    {"YamlDirectiveOf1MB", "app.yaml", [] { return yamlLongDirective(1 << 20); }, Result::kPair,
     "1:1: a directive longer than 1024 bytes"},
    {"TomlArrays10000", "app.toml", [] { return tomlArrays(10000); }, Result::kPairAndList},
    {"TomlArrays10001", "app.toml", [] { return tomlArrays(10001); }, Result::kPair,
     "3:10002: nesting deeper than 10000 levels"},
    {"TomlInlineTables10000", "app.toml", [] { return tomlInlineTables(10000); }},
    {"TomlInlineTables10001", "app.toml", [] { return tomlInlineTables(10001); }, Result::kPair,
     "2:49990: nesting deeper than 10000 levels"},
    {"TomlTableHeader10000", "app.toml", [] { return tomlTableHeader(10000); }},
    {"TomlTableHeader10001", "app.toml", [] { return tomlTableHeader(10001); }, Result::kPair,
     "1:1: nesting deeper than 10000 levels"},
    {"TomlDottedKey10000", "app.toml", [] { return tomlDottedKey(10000); }},
    {"TomlDottedKey10001", "app.toml", [] { return tomlDottedKey(10001); }, Result::kPair,
     "1:1: nesting deeper than 10000 levels"},
    // 4999 objects lie 9999 levels deep, 5000 objects 10001.
    {"HclBlocks4999", "app.hcl", [] { return hclBlocks(4999); }, Result::kNoScope},
    {"HclBlocks5000", "app.hcl", [] { return hclBlocks(5000); }, Result::kPair,
     "4:19991: nesting deeper than 10000 levels"},
    {"HclJsonObjects4999", "app.hcl", [] { return hclJsonObjects(4999); }, Result::kNoScope},
    {"HclJsonObjects5000", "app.hcl", [] { return hclJsonObjects(5000); }, Result::kPair,
     "1:25010: nesting deeper than 10000 levels"},
    // A section name may have 10000 elements, each a map below the top.
    {"IniSectionName10000", "app.ini", [] { return iniSection(10000); }},
    {"IniSectionName10001", "app.ini", [] { return iniSection(10001); }, Result::kPair,
     "1:1: section name nests deeper than 10000 levels"},
    {"PropertiesKey10000", "app.properties", [] { return propertiesKey(10000); }},
    {"PropertiesKey10001", "app.properties", [] { return propertiesKey(10001); }, Result::kPair,
     "1:1: key nests maps deeper than 10000 levels"},
    // Reuse below the free count passes; an alias bomb fails before it expands.
    {"YamlAliasesOfTenThousandNodes", "app.yaml", [] { return yamlAliases(3); },
     Result::kPairAndList},
    {"YamlAliasBomb", "app.yaml", [] { return yamlAliases(8); }, Result::kPair,
     "5:45: aliases expand to 101218 nodes, too large a share of the file's nodes"},
    // A key repeated a million times in one map: each repeat made the probe
    // run of that key in the map's index longer, so reading took its count
    // squared (minutes).
    {"JsonKeyRepeatedAMillionTimes", "app.json", [] { return jsonRepeatedKey(1000000); }},
    {"HclKeyRepeatedAMillionTimes", "app.hcl", [] { return hclRepeatedKey(1000000); },
     Result::kNoScope},
    // Dotenv keys are flat, so no scope is found; the point is the line length.
    {"DotenvLine65535", "app.env", [] { return dotenvLine(65535); }, Result::kNoScope},
    {"DotenvLine65536", "app.env", [] { return dotenvLine(65536); }, Result::kPair,
     "1:65536: line longer than 65535 bytes"},
};
INSTANTIATE_TEST_SUITE_P(Formats, BoundsTest, ::testing::ValuesIn(kBoundsCases), CaseName());

// A 2 GiB file, sparse so that it costs no disk: a JSON document followed by
// zero bytes. It is read whole, once, and refused where the zeros start; the
// process never holds a second copy of it. This one costs seconds and 2 GiB of
// memory, so it runs as a ctest of its own (huge_file) with a longer time-out.
TEST(HugeFileTest, DISABLED_TwoGibibyteFileIsReadOnceAndRefused) {
  TempDir work;
  std::string path = work.Write("app.json", R"({"defaults":{"dev":{"x":"v"}}})");
  constexpr off_t kSize = off_t{2} << 30;
  ASSERT_EQ(truncate(path.c_str(), kSize), 0);
  RunOptions options;
  options.cwd = work.path();
  RunResult result = RunQuillet({"environment", "-c", "app.json", "-e", "dev"}, options);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Error: While parsing config: app.json:1:31: unexpected text after the top-level "
            "value\n");
  EXPECT_EQ(result.status, 1);
  struct rusage usage {};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  long peak_kib = usage.ru_maxrss;
  EXPECT_GE(peak_kib, kSize / 1024) << "the file was not read whole";
  EXPECT_LT(peak_kib, kSize / 1024 * 3 / 2) << "more than one copy of the file was held";
}

// A file that shrinks and grows while it is loaded, always holding one JSON
// document followed by blanks. A load gives that document's value or a parse
// error: a read racing with a truncation may return zeros where the blanks
// were, but nothing else, and nothing past what the reads returned is parsed.
// Under the sanitizers a read past the buffer fails the test.
TEST(ChangingFileTest, ShrinkingAndGrowingFileReadsOnlyWhatTheReadsReturned) {
  TempDir work;
  const std::string document = R"({"v":"a"})";
  const std::string blanks(256 * 1024, ' ');
  std::string path = work.Write("app.json", document + blanks);
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::atomic<bool> stop = false;
  std::thread changer([&] {
    while (!stop) {
      if (ftruncate(fd, static_cast<off_t>(document.size())) != 0) return;
      if (pwrite(fd, blanks.data(), blanks.size(), static_cast<off_t>(document.size())) < 0) {
        return;
      }
    }
  });
  int whole = 0;
  for (int i = 0; i < 300; ++i) {
    configstore::ConfigStore store(NoVariables());
    store.SetFile(path);
    base::Status loaded = store.Load();
    if (loaded.ok()) {
      ++whole;
      ASSERT_EQ(store.LookupText("v"), "a") << "load " << i;
    } else {
      ASSERT_EQ(loaded.message().rfind("While parsing config: " + path + ":1:", 0), 0)
          << "load " << i << ": " << loaded.message();
    }
  }
  EXPECT_GT(whole, 0);
  stop = true;
  changer.join();
  close(fd);
}

}  // namespace
}  // namespace quillet::testing
