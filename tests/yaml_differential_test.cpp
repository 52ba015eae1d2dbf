// Differential test of the YAML reader against PyYAML's safe loader, over
// documents where both must agree by definition: quoted text, plain words,
// booleans in their six spellings, null, decimal whole numbers, and nested
// mappings and sequences in block and flow style. Every node's kind and
// value must match. PyYAML (Debian python3-yaml) is a test dependency:
// without it the test is skipped, except in CI where it fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "configstore/yaml_reader.h"
#include "program_runner.h"
#include "shell_support.h"

namespace quillet::testing {
namespace {

using configstore::Entry;
using configstore::Kind;
using configstore::Node;

// Prints each document of stdin (separated by NUL bytes) as lines of
// "path kind value", then a line "=".
constexpr char kPythonRender[] = R"(
import sys, yaml
def walk(path, v, out):
    if isinstance(v, dict):
        out.append('%s map %d' % (path, len(v)))
        for k, x in v.items():
            walk(path + '.' + k.encode().hex(), x, out)
    elif isinstance(v, list):
        out.append('%s list %d' % (path, len(v)))
        for i, x in enumerate(v):
            walk('%s[%d]' % (path, i), x, out)
    elif v is None:
        out.append(path + ' null -')
    elif isinstance(v, bool):
        out.append('%s bool %s' % (path, 'true' if v else 'false'))
    elif isinstance(v, int):
        out.append('%s int %d' % (path, v))
    else:
        out.append('%s str %s' % (path, v.encode().hex()))
for doc in sys.stdin.buffer.read().decode().split('\0'):
    out = []
    walk('', yaml.safe_load(doc), out)
    sys.stdout.write('\n'.join(out) + '\n=\n')
)";

// Matches Python's encode().hex() digit for digit, high half of the byte first: "k" is 0x6b and
// gives "6b".
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned keeps the table index within 0 to 15; a negative char shifted right would index
  // before the table.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The same rendering of a tree read by the YAML reader.
void render(const std::string& path, const Node& node, std::string* out) {
  switch (node.kind()) {
    case Kind::kMap:
      *out += path + " map " + std::to_string(node.size()) + "\n";
      // Entries are rendered in the order the tree holds them and not sorted, so the order of keys
      // is compared with that of PyYAML's dict as well.
      for (const Entry& entry : node.entries()) {
        // Keys are taken as text without a check; the fixed documents and DocumentMaker write only
        // keys that read as text.
        render(path + "." + hex(entry.key.text()), entry.value, out);
      }
      return;
    case Kind::kList:
      *out += path + " list " + std::to_string(node.size()) + "\n";
      for (size_t i = 0; i < node.size(); ++i) {
        render(path + "[" + std::to_string(i) + "]", node.items()[i], out);
      }
      return;
    case Kind::kNull:
      *out += path + " null -\n";
      return;
    case Kind::kBool:
      *out += path + " bool " + (node.boolean() ? "true" : "false") + "\n";
      return;
    case Kind::kInt:
      *out += path + " int " + std::to_string(node.whole()) + "\n";
      return;
    case Kind::kText:
      *out += path + " str " + hex(node.text()) + "\n";
      return;
    // The Python side has no "unexpected" line, so a node of another kind, such as a float, shows
    // up as a mismatch with its type name.
    default:
      *out += path + " unexpected " + std::string(configstore::TypeName(node)) + "\n";
  }
}

// Random documents in the agreed subset; `depth` bounds the nesting.
class DocumentMaker {
 public:
  explicit DocumentMaker(uint32_t seed) : random_(seed) {}

  // Starts at column 0 and allows three further levels of block nesting; flow values inside have a
  // depth limit of their own.
  std::string Document() {
    std::string text;
    blockMap(0, 3, &text);
    return text;
  }

 private:
  // Draws from 0 to n - 1, so n must be at least 1: for 0 the upper bound would wrap round. As a
  // condition, pick(3) holds two times in three.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  std::string scalar() {
    static const char* const kWords[] = {"true",  "True",   "TRUE",  "false",       "False",
                                         "FALSE", "~",      "null",  "Null",        "NULL",
                                         "word",  "w0rd x", "a-b_c", "path/to/file"};
    switch (pick(5)) {
      case 0:
        return kWords[pick(std::size(kWords))];
      case 1: {
        auto value = std::uniform_int_distribution<int64_t>(INT64_MIN, INT64_MAX)(random_);
        // Half the numbers span the full 64 bits; the others keep only the remainder, from -99999
        // to 99999, so that short ones turn up too. 9223372036854775807 would become 75807.
        return std::to_string(pick(2) ? value : value % 100000);
      }
      case 2: {
        // The doubled backslashes put YAML escapes into the document, not the characters
        // themselves, so it is the two readers that decode them.
        static const char* const kPieces[] = {"a",       " ", "\\n", "\\t", "\\\\", "\\\"",
                                              "\\u00e9", "#", ": ",  "'",   "1",    "\\x41"};
        std::string text = "\"";
        // Joins zero to five pieces, so the empty string "" is drawn as well.
        for (size_t i = pick(6); i > 0; --i) text += kPieces[pick(std::size(kPieces))];
        return text + "\"";
      }
      case 3: {
        // In single quotes a backslash is plain text and a quote must be doubled; a lone one here
        // would end the text early.
        static const char* const kPieces[] = {"b", " ", "''", "\\", "\"", "#", "é", ": "};
        std::string text = "'";
        for (size_t i = pick(6); i > 0; --i) text += kPieces[pick(std::size(kPieces))];
        return text + "'";
      }
      default:
        return flow(2);
    }
  }

  std::string flow(size_t depth) {
    // Depth 0 ends the recursion with an empty collection, and half the calls above it stop here
    // too.
    if (depth == 0 || pick(2) == 0) return pick(2) ? "[]" : "{}";
    std::string text;
    bool map = pick(2) == 0;
    text += map ? "{" : "[";
    for (size_t i = 0, n = pick(4); i < n; ++i) {
      if (i > 0) text += ", ";
      // Numbering keys by position keeps them distinct within a map: {k0: ..., k1: ...}.
      if (map) text.append("k").append(std::to_string(i)).append(": ");
      // Nested collections must come from flow(depth - 1); one from scalar() would start again at
      // depth 2 and lift the bound.
      text += pick(3) ? scalarNotFlow() : flow(depth - 1);
    }
    return text + (map ? "}" : "]");
  }

  std::string scalarNotFlow() {
    std::string text;
    // Draws again until the value isn't a collection. The first character is enough to tell, as
    // quoted texts begin with their quote and no scalar is empty.
    do text = scalar();
    while (text[0] == '[' || text[0] == '{');
    return text;
  }

  void blockMap(size_t indent, size_t depth, std::string* out) {
    std::string pad(indent, ' ');
    // At least one entry is written, because a key with nothing below it would read as null and
    // not as a map.
    for (size_t i = 0, n = 1 + pick(4); i < n; ++i) {
      std::string key = pick(3) ? "key" + std::to_string(i) : "\"key " + std::to_string(i) + "\"";
      // At depth 0 only scalars are left, which also keeps the unsigned depth - 1 from wrapping.
      // Shapes 0 and 3 both mean a scalar.
      size_t shape = depth == 0 ? 0 : pick(4);
      if (shape == 1) {
        *out += pad + key + ":\n";
        blockMap(indent + 2, depth - 1, out);
      } else if (shape == 2) {
        *out += pad + key + ":\n";
        blockList(indent + 2, depth - 1, out);
      } else {
        *out += pad + key + ": " + scalar() + "\n";
      }
    }
  }

  void blockList(size_t indent, size_t depth, std::string* out) {
    std::string pad(indent, ' ');
    for (size_t i = 0, n = 1 + pick(3); i < n; ++i) {
      // One item in three is a map on the lines after its dash; lists within lists come only from
      // flow style.
      size_t shape = depth == 0 ? 0 : pick(3);
      if (shape == 1) {
        *out += pad + "-\n";
        blockMap(indent + 2, depth - 1, out);
      } else {
        *out += pad + "- " + scalar() + "\n";
      }
    }
  }

  // Each draw advances this state, so adding or moving a pick() changes the documents that follow.
  std::mt19937 random_;
};

TEST(YamlDifferentialTest, AgreesWithPyYamlSafeLoader) {
  QUILLET_REQUIRE_PROGRAM(python, "python3");
  if (RunProgram(python, {"-c", "import yaml"}).status != 0) {
    if (InCi()) FAIL() << "python3-yaml is not installed";
    GTEST_SKIP() << "python3-yaml is not installed; tools/bootstrap.sh installs it";
  }
  std::vector<std::string> documents = {
      "a: \"x\"\nb: 'y'\nc: plain words\n",
      "flags: [true, True, TRUE, false, False, FALSE]\nnothing: [~, null, Null, NULL]\nempty:\n",
      "n: [0, -0, 8080, -42, 9223372036854775807, -9223372036854775808]\n",
      "s:\n  m:\n    - a\n    - [b, {c: d}]\n    -\n      e: f\n  empty: {}\n  none: []\n",
      "q: \"line\\nbreak \\u00e9 \\\" \\\\ \\t tab\"\nr: 'it''s # not a comment'\n",
  };
  DocumentMaker maker(20240131);
  for (int i = 0; i < 300; ++i) documents.push_back(maker.Document());

  std::string input;
  std::string ours;
  for (const std::string& document : documents) {
    // The NUL goes only between documents: a trailing one would make Python load an extra empty
    // document and print a null for it. The test relies on no document being empty.
    if (!input.empty()) input += '\0';
    input += document;
    configstore::Tree tree(configstore::SourceBuffer::Copy(document));
    base::Status status = configstore::ReadYaml(&tree);
    // A rejected document ends the test here, before Python is run, since both readers must accept
    // this subset.
    ASSERT_TRUE(status.ok()) << document << status.message();
    render("", tree.root(), &ours);
    ours += "=\n";
  }
  RunOptions options;
  options.stdin_text = input;
  RunResult theirs = RunProgram(python, {"-c", kPythonRender}, options);
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  // Compared document by document, so a mismatch names its document.
  size_t our_at = 0, their_at = 0;
  for (const std::string& document : documents) {
    // Paths and texts are in hex, so an equals sign in a document can't be taken for the line that
    // ends its rendering.
    size_t our_end = ours.find("=\n", our_at);
    size_t their_end = theirs.out.find("=\n", their_at);
    // Fails when Python printed fewer renderings than there are documents, before the missing end
    // is used in substr.
    ASSERT_NE(their_end, std::string::npos);
    EXPECT_EQ(ours.substr(our_at, our_end - our_at),
              theirs.out.substr(their_at, their_end - their_at))
        << document;
    // Steps over the two characters "=\n" to the start of the next rendering.
    our_at = our_end + 2;
    their_at = their_end + 2;
  }
}

}  // namespace
}  // namespace quillet::testing
