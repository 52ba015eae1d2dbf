// Checks the YAML reader's own scalar decoders against libfyaml's: for the
// project's YAML files and a table of tricky scalars, every scalar the
// reader decodes itself must come out as the library decodes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "configstore/yaml_reader.h"

namespace quillet::configstore {
namespace {

// Two gtest cases feed YAML text to CompareScalarDecoders and take an empty string as agreement,
// so whatever else it returns becomes the failure message. One case walks the source tree:
// yamlFiles gathers the paths and contents loads each file's bytes unchanged. The other runs a
// table of inline snippets, each labelled for the failure output. The cases share no state and can
// run in either order, and neither spells out a decoded value, so a new input needs no expected
// text beside it.
std::vector<std::filesystem::path> yamlFiles() {
  const std::filesystem::path root = QUILLET_SOURCE_DIR;
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"tests/fixtures", "examples", "fuzz/corpus/yaml"}) {
    // A folder that is absent is skipped, because constructing the directory iterator on a missing
    // path would throw and end the test.
    if (!std::filesystem::exists(root / folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      std::string extension = entry.path().extension().string();
      // The string_view makes this a comparison of characters; == on two const char* would compare
      // addresses.
      bool in_corpus = std::string_view(folder) == "fuzz/corpus/yaml";
      // Corpus files count whatever their name, while the other folders need an exact,
      // case-sensitive extension: "a.yaml" gives ".yaml" and passes, "a.YAML" does not.
      // Directories met during the walk are dropped here too.
      if (entry.is_regular_file() && (in_corpus || extension == ".yaml" || extension == ".yml")) {
        files.push_back(entry.path());
      }
    }
  }
  return files;
}

// Binary mode keeps "\r\n" and lone "\r" as they are on disk on every platform, since line breaks
// are part of what the decoders must agree on. An empty file gives an empty string.
std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(YamlDecodersTest, ProjectFilesDecodeAsTheLibraryDoes) {
  std::vector<std::filesystem::path> files = yamlFiles();
  // Without this check an empty list would skip the loop and the test would pass having compared
  // nothing. ASSERT stops the test here.
  ASSERT_FALSE(files.empty()) << "no YAML files found under " << QUILLET_SOURCE_DIR;
  for (const auto& path : files) {
    // EXPECT lets the loop go on after a mismatch, so one run names each file that differs.
    EXPECT_EQ(CompareScalarDecoders(contents(path)), "") << path;
  }
}

TEST(YamlDecodersTest, TrickyScalarsDecodeAsTheLibraryDoes) {
  // Raw literals hand their backslashes to YAML untouched; ordinary literals are used where real
  // line breaks, tabs or raw bytes are needed, and double them: "k: 'a\\nb\\'\n" holds a
  // five-character scalar, a, backslash, n, b, backslash. Each view is built from a C string and
  // ends at the first NUL byte, so NULs appear only as YAML escapes. A C++ \x escape takes every
  // hex digit that follows, so split the literal before a text character such as "b".
  const std::pair<const char*, std::string_view> cases[] = {
      // Double-quoted on one line: every escape.
      {"named escapes", R"(k: "\a\b\t\	\n\v\f\r\e\ \"\/\\\N\_\L\P")"},
      {"hex escapes", R"(k: "\x41\x7f\x80\xff\xC3")"},
      {"four-digit escapes", R"(k: "\u0041\u00e9\u20AC\uFFFF\u0085")"},
      {"eight-digit escapes", R"(k: "\U0001F600\U0010FFFF\U00000041")"},
      {"escapes beside text", R"(k: "a\tb\\c\"d" )"},
      {"NUL escapes", R"(k: "a\0b\x00c\u0000d")"},
      {"surrogate escapes", R"(k: "\uD83D\uDE00 \uDFFF")"},
      {"beyond the last code point", R"(k: "\U00110000")"},
      {"short hex escapes", R"(k: "\x4" )"},
      {"unknown escape", R"(k: "\q")"},
      {"backslash before the closing quote", R"(k: "a\\")"},
      {"trailing blanks inside quotes", "k: \"a\\tb  \"\n"},
      {"tab inside quotes", "k: \"a\tb\\n\"\n"},
      {"unicode beside escapes", "k: \"h\xC3\xA9\\u00e9\xE2\x82\xAC\\n\xF0\x9F\x98\x80\"\n"},
      {"double-quoted key", "\"a\\tb\": \"c\\x20d\"\n"},
      {"double-quoted in flow", "k: [\"a\\n\", {\"b\\t\": \"\\u00e9\"}]\n"},
      {"double-quoted at end of input", "k: \"a\\nb\""},
      {"double-quoted over lines", "k: \"a\\\n  b\\tc\n\n  d \"\n"},
      {"double-quoted over CRLF lines", "k: \"a\\tb\r\n  c\"\r\n"},
      {"backslash at line end", "k: \"ab\\\n    cd\"\n"},
      {"double-quoted over lone CR lines", "k: \"a b\r  c\r\r  d\"\r"},
      // Single-quoted.
      {"doubled quotes", "k: 'it''s ''x'''\n"},
      {"doubled quotes in a row", "k: 'x''''y'\n"},
      {"single-quoted backslashes", "k: 'a\\nb\\'\n"},
      {"single-quoted over lines", "k: 'a  \n   b\n\n\n  c'\n"},
      {"single-quoted with tabs at breaks", "k: 'a\t\n\tb'\n"},
      {"single-quoted over CRLF lines", "k: 'a\r\n  b\r\n\r\n  c'\r\n"},
      {"single-quoted quote at a break", "k: 'a''\n  ''b'\n"},
      {"single-quoted CRLF and blanks at the end", "k: 'a\r\n '\n"},
      {"single-quoted CRLF, LF and blanks at the end", "k: 'a\r\n  \n  '\n"},
      {"single-quoted lone CRs at the end", "k: '|l\r\r\n d|l\n\r\r\r\n  '"},
      {"single-quoted CRLF and a tab at the end", "k: ['a\r\n\t']\n"},
      {"single-quoted CRLF among breaks at the end", "'a\n\r\n'\n"},
      {"single-quoted CRLF before a break at the end", "'- \n\n\n\r\n\n'\n"},
      {"single-quoted at end of input", "k: 'a''b'"},
      {"single-quoted unicode", "k: '\xC3\xA9''\xE2\x82\xAC'\n"},
      {"empty single-quoted", "k: ''\n"},
      // Literal blocks.
      {"clipped block", "k: |\n  a\n  b\n\n"},
      {"stripped block", "k: |-\n  a\n\n  b\n\n\n"},
      {"kept block", "k: |+\n  a\n\n\n"},
      {"kept block before a key", "k: |+\n  a\n\n\nj: 1\n"},
      {"block with deeper lines", "k: |\n  a\n    b\n   c\n  d\n"},
      {"block with blank lines of spaces", "k: |\n  a\n \n  \n  b\n"},
      {"block with a line longer in spaces", "k: |\n  a\n     \n  b\n"},
      {"block with trailing blanks", "k: |\n  a  \n  b\t\n"},
      {"block with tabs in content", "k: |\n  \ta\n  b\t c\n"},
      {"block with leading empty lines", "k: |\n\n  a\n"},
      {"block with an indentation indicator", "k: |2\n   a\n  b\n"},
      {"block header with a comment", "k: | # note\n  a\n"},
      {"block header with blanks after it", "k: |-  \n  a\n"},
      {"block in a sequence", "- |\n  a\n- |-\n   b\n  \n"},
      {"nested block", "a:\n  b: |\n    x\n     y\n  c: 1\n"},
      {"block as an explicit key", "? |\n  a\n: 1\n"},
      {"block key with unindented content", "? |\na\n: 1\n"},
      {"block of unicode", "k: |\n  \xC3\xA9\n  \xE2\x80\xA8x\n"},
      {"block with CRLF", "k: |\r\n  a\r\n  b\r\n"},
      {"block at end of input", "k: |\n  a"},
      {"block at end of input with blanks", "k: |\n  a\n  "},
      {"kept block at end of input", "k: |+\n  a\n\n"},
      {"document end after a block", "k: |\n  a\n...\n"},
      {"top-level block", "--- |\n a\n b\n"},
      // Plain scalars, and folded forms the library alone decodes.
      {"plain with inner blanks", "k: a  b\t c\n"},
      {"plain over lines", "k: a\n  b\n\n  c\n"},
      {"plain over CRLF lines", "k: a b\r\n  c\r\n"},
      {"plain over lone CR lines", "k: [a b\r  c, d\r\r e]\r"},
      {"plain unicode", "k: \xC3\xA9t\xC3\xA9\n"},
      {"folded block", "k: >\n  a\n  b\n\n  c\n"},
      {"tabs after a value", "k: a\t\t\nj: \"b\"\t\n"},
      // Under YAML 1.1, NEL, LS and PS break lines.
      {"unicode line breaks under YAML 1.1",
       "%YAML 1.1\n---\nk: [a\xC2\x85  b, \"c\xE2\x80\xA8  d\", 'e\xE2\x80\xA9  f']\n"},
      {"a NEL at the top level under YAML 1.1", "%YAML 1.1\n---\na\xC2\x85  b\n"},
  };
  for (const auto& [name, yaml] : cases) {
    // Malformed input, such as the unknown escape "\q", must give an empty result as well.
    EXPECT_EQ(CompareScalarDecoders(yaml), "") << name;
  }
}

}  // namespace
}  // namespace quillet::configstore
