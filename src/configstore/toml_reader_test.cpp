/*
 * Runs short TOML texts through ReadToml and compares either a one-line dump of the whole
 * resulting tree or the exact failure message with its position. Accepted and rejected texts sit
 * in tables of pairs that one loop per test walks, parsing each text into a tree of its own, so no
 * case depends on another. The last two tests build their input in code, because they probe the
 * nesting limits from both sides: the deepest text that still loads and the first one that is
 * refused.
 */
#include "configstore/toml_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "tree_dump.h"

namespace quillet::configstore {
namespace {

using Parsed = testing::ParsedTree;

// Default options are used throughout. The result carries the status together with the tree, so
// callers can inspect the nodes after the reader has returned.
Parsed parse(std::string_view text) {
  return testing::ParseText(text, [](Tree* tree) { return ReadToml(tree, ReaderOptions{}); });
}

// "k.k.k...k = 1" with `segments` key segments.
std::string dottedKey(size_t segments) {
  std::string text = "k";
  // Counting starts at 1 because the first "k" is already there: dottedKey(3) yields "k.k.k = 1".
  // The last segment names the value, so n segments imply n - 1 tables below the root.
  for (size_t i = 1; i < segments; ++i) text += ".k";
  return text + " = 1\n";
}

TEST(TomlReaderTest, Accepts) {
  // Each pair is the input and its expected dump. The dump marks integers with ":int64" and leaves
  // floats bare, so "-0" in the float case shows that the value did not become an integer. The
  // byte order mark is a literal of its own because "\xBF" followed directly by "a" would be read
  // as one longer hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {"", "{}"},
      {"# only a comment\n\n", "{}"},
      // Every string form is text.
      {R"(s = ["basic\t\u00e9", 'lit\n', """
multi \
  line""", '''
raw'''])",
       "{s:[\"basic\té\",\"lit\\n\",\"multi line\",\"raw\"]}"},
      {"b = [true, false]", "{b:[true,false]}"},
      // Integers in every notation are int64.
      {"i = [8080, -17, +3, 1_000, 0xDEAD_beef, 0o755, 0b101]",
       "{i:[8080:int64,-17:int64,3:int64,1000:int64,3735928559:int64,493:int64,5:int64]}"},
      {"i = [9223372036854775807, -9223372036854775808]",
       "{i:[9223372036854775807:int64,-9223372036854775808:int64]}"},
      {"f = [1.5, -0.0, 5e+22, 6.626e-34, inf, -inf, nan, +nan]",
       "{f:[1.5,-0,50000000000000000000000,0.0000000000000000000000000000000006626,+Inf,-Inf,NaN,"
       "NaN]}"},
      // Each date and time kind.
      {"d = [1979-05-27T07:32:00Z, 1979-05-27T00:32:00.999999-07:00, 1979-05-27 07:32:00, "
       "1979-05-27T07:32:00.5, 1979-05-27, 07:32:00, 00:32:00.123456789]",
       "{d:[1979-05-27T07:32:00Z:datetime,1979-05-27T00:32:00.999999-07:00:datetime,"
       "1979-05-27T07:32:00:localdatetime,1979-05-27T07:32:00.5:localdatetime,"
       "1979-05-27:date,07:32:00:time,00:32:00.123456789:time]}"},
      // Tables, inline tables and the tables dotted keys imply are maps.
      {"[a.b]\nx = 1\n[a]\ny = {z = 2, w.v = 'q'}\n",
       "{a:{b:{x:1:int64},y:{z:2:int64,w:{v:\"q\"}}}}"},
      {"site.\"google.com\" = true\n'quoted key' = 1\n",
       "{site:{google.com:true},quoted key:1:int64}"},
      // An array of tables is a list of maps.
      {"[[p]]\nn = 1\n[[p]]\n[[p.q]]\nm = 2\n", "{p:[{n:1:int64},{q:[{m:2:int64}]}]}"},
      {"a = [[1, 2], ['x'], [], {}]", "{a:[[1:int64,2:int64],[\"x\"],[],{}]}"},
      // Keys keep their case and the order in which they first appear.
      {"Zeta = 1\nalpha = 2\n[Mid]\nb = 3\na = 4\n[Mid.Inner]\n",
       "{Zeta:1:int64,alpha:2:int64,Mid:{b:3:int64,a:4:int64,Inner:{}}}"},
      {"b.y = 1\na = 2\nb.x = 3\n", "{b:{y:1:int64,x:3:int64},a:2:int64}"},
      // Non-ASCII text wherever strings and comments may hold it.
      {"\"ключ\" = \"значение\" # комментарий ✓\n", "{ключ:\"значение\"}"},
      {"s = \"\"\"x \\\n   é\"\"\"\n", "{s:\"x é\"}"},
      {"\xEF\xBB\xBF"
       "a = 1\n",
       "{a:1:int64}"},
      {"a = 1\r\nb = 2\r\n", "{a:1:int64,b:2:int64}"},
  };
  for (const auto& [in, out] : cases) {
    Parsed parsed = parse(in);
    EXPECT_TRUE(parsed.status.ok()) << in << ": " << parsed.status.message();
    // Comparing the full dump also checks key order and value kinds, and catches entries that
    // should not be there.
    EXPECT_EQ(testing::Dump(parsed.tree->root()), out) << in;
  }
}

TEST(TomlReaderTest, Rejects) {
  // Positions are part of the expectation. A number out of range is reported just past its last
  // digit: "a = " takes 4 bytes and 9223372036854775808 takes 19, hence column 24. In the case
  // with "é" the stray x is the ninth character but the tenth byte, hence column 10.
  const std::pair<std::string, std::string> cases[] = {
      {"a = 1\na = 2\n",
       "2:5: Error while parsing key-value pair: cannot redefine existing integer 'a'"},
      {"[t]\n[t]\n", "2:1: Error while parsing table header: cannot redefine existing table 't'"},
      {"a.b = 1\n[a]\n",
       "2:1: Error while parsing table header: cannot redefine existing table 'a'"},
      {"a = 9223372036854775808",
       "1:24: Error while parsing decimal integer: '9223372036854775808' is not representable in "
       "64 bits"},
      {"a = 0x8000000000000000",
       "1:23: Error while parsing hexadecimal integer: '0x8000000000000000' is not representable "
       "in 64 bits"},
      {"a = 2023-02-29",
       "1:15: Error while parsing date: expected day between 1 and 28 (inclusive), saw 29"},
      {"a = 1979-05-27T24:00:00",
       "1:18: Error while parsing time: expected hour between 0 to 59 (inclusive), saw 24"},
      {"a = \"\xFF\"", "1:5: Encountered invalid utf-8 sequence"},
      {"a = \"x\x01\"",
       "1:7: Error while parsing string: unescaped control characters other than TAB (U+0009) are "
       "explicitly prohibited"},
      {"a = 1 # \x7F",
       "1:9: Error while parsing comment: control characters other than TAB (U+0009) are "
       "explicitly prohibited in comments"},
      {"a = True", "1:5: Error while parsing boolean: expected 'true', saw 'T'"},
      {"a = [1,", "1:8: Error while parsing array: encountered end-of-file"},
      {"a = { b = 1,\n c = 2 }",
       "1:13: Error while parsing inline table: expected key or closing '}', saw '\\n'"},
      // Positions count bytes: the fault follows a two-byte character.
      {"a = \"é\" x",
       "1:10: Error while parsing key-value pair: expected a comment or whitespace, saw 'x'"},
      {"é = 1",
       "1:1: Error while parsing root table: expected keys, tables, whitespace or comments, saw "
       "'é'"},
  };
  for (const auto& [in, message] : cases) {
    Parsed parsed = parse(in);
    EXPECT_FALSE(parsed.status.ok()) << in;
    // Only the status is examined here, since a failed read may leave the tree partly filled.
    EXPECT_EQ(parsed.status.message(), message) << in;
  }
}

// Headers that reach assertions inside the library, or code points that fall
// off its blank test: rejected in every build type, never aborting.
TEST(TomlReaderTest, RejectsHeadersThatTripTheLibrarysAssertions) {
  // The nesting scan lets all of these through: where no key starts it counts zero segments, which
  // fits any limit. The messages therefore come from the parsing stage after it. Text that ends
  // too early is reported one column past its last byte, as "[" is at 1:2.
  const std::pair<std::string, std::string> cases[] = {
      {"[", "1:2: Error while parsing table header: encountered end-of-file"},
      {"[[a", "1:4: Error while parsing table header: encountered end-of-file"},
      {"[]",
       "1:2: Error while parsing table header: tables with blank bare keys are explicitly "
       "prohibited"},
      {"[.]",
       "1:2: Error while parsing key: expected bare key starting character or string delimiter, "
       "saw '.'"},
      {"[.a]",
       "1:2: Error while parsing key: expected bare key starting character or string delimiter, "
       "saw '.'"},
      {"[a.]",
       "1:4: Error while parsing key: expected bare key starting character or string delimiter, "
       "saw ']'"},
      {"[!]",
       "1:2: Error while parsing key: expected bare key starting character or string delimiter, "
       "saw '!'"},
      {"[[.]]",
       "1:3: Error while parsing key: expected bare key starting character or string delimiter, "
       "saw '.'"},
      {"[é]",
       "1:2: Error while parsing key: expected bare key starting character or string delimiter, "
       "saw 'é'"},
      {"[a é]", "1:4: Error while parsing table header: expected ']', saw 'é'"},
      {"a = \"\"\"\\é\"\"\"", "1:9: Error while parsing string: unknown escape sequence '\\é'"},
  };
  for (const auto& [in, message] : cases) {
    // Getting past this call is half of the test, as an abort inside the library would end the
    // whole run before either check below.
    Parsed parsed = parse(in);
    EXPECT_FALSE(parsed.status.ok()) << in;
    EXPECT_EQ(parsed.status.message(), message) << in;
  }
}

TEST(TomlReaderTest, TablesNestAsDeepAsTheSharedLimit) {
  // The root and 9999 tables implied by a dotted key.
  Parsed deepest = parse(dottedKey(10000));
  // A fatal check, because the walk below relies on a completely read tree.
  ASSERT_TRUE(deepest.status.ok()) << deepest.status.message();
  const Node* node = &deepest.tree->root();
  size_t depth = 0;
  // Each map on this path has exactly one entry, so following entry 0 reaches the integer at the
  // bottom, which ends the loop. The root is counted too: 1 + 9999 implied tables give 10000.
  while (node->IsMap()) {
    ++depth;
    node = &node->entries()[0].value;
  }
  EXPECT_EQ(depth, 10000u);
  // One more segment makes 1 + 10000 levels. The position is the start of the key, not the segment
  // that goes too far.
  EXPECT_EQ(parse(dottedKey(10001)).status.message(), "1:1: nesting deeper than 10000 levels");

  // Every segment of a header is a table, the last one included, so the limit is reached with 9999
  // segments here against 10000 in a key. The loop adds 9998 to the first "k".
  std::string header = "[k";
  for (int i = 1; i < 9999; ++i) header += ".k";
  EXPECT_TRUE(parse(header + "]\n").status.ok());
  EXPECT_EQ(parse(header + ".k]\n").status.message(), "1:1: nesting deeper than 10000 levels");
}

TEST(TomlReaderTest, ArraysAndInlineTablesNest256Deep) {
  EXPECT_TRUE(parse("a = " + std::string(256, '[') + std::string(256, ']')).status.ok());
  std::string tables = "a = ";
  // The single-segment key "b" adds no table of its own, so only the 256 braces count towards
  // depth and the bound on brackets is what this case tests.
  for (int i = 0; i < 256; ++i) tables += "{b = ";
  EXPECT_TRUE(parse(tables + "1" + std::string(256, '}')).status.ok());
  // The fault lies at the first bracket beyond the bound: 4 bytes of "a = " plus 257 brackets give
  // column 261.
  const std::string too_deep = "1:261: arrays and inline tables nested deeper than 256 levels";
  EXPECT_EQ(parse("a = " + std::string(257, '[') + std::string(257, ']')).status.message(),
            too_deep);
  // The scan stops at bracket 257, so a far deeper text gets the same message as one that is a
  // single level too deep.
  EXPECT_EQ(parse("a = " + std::string(10000, '[') + std::string(10000, ']')).status.message(),
            too_deep);
  // Even without closing brackets the nesting fault is the one reported, because the scan meets it
  // long before the end of the text.
  EXPECT_EQ(parse("a = " + std::string(10000, '[')).status.message(), too_deep);
}

}  // namespace
}  // namespace quillet::configstore
