/*
 * Checks ReadToml by feeding it small documents and comparing either a text dump of the resulting
 * tree or the exact error message. Tables of cases pair an input with its outcome: accepted inputs
 * go through parse and testing::Dump, refused ones through expectRejected. Further tests build
 * their documents in loops to reach the nesting limit and the limit on reopened dotted keys, and
 * the last one compares folding during the read with FoldKeys run afterwards. The cases share no
 * state here: each reads its text anew and keeps the returned status and tree together.
 */
#include "configstore/toml_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <utility>

#include "configstore/fold.h"
#include "tree_dump.h"

namespace quillet::configstore {
namespace {

using Parsed = testing::ParsedTree;

// Default options leave the case of keys alone, which is why the expected dumps below can hold
// keys such as "Zeta". The result carries the status beside the tree, so keep it alive for as long
// as a Node taken from its tree is in use.
Parsed parse(std::string_view text) {
  return testing::ParseText(text, [](Tree* tree) { return ReadToml(tree, ReaderOptions{}); });
}

// "k.k.k...k = 1" with `segments` key segments.
std::string dottedKey(size_t segments) {
  // The last segment names the value and the ones before it name tables, so n segments imply n - 1
  // maps below the root: dottedKey(3) gives "k.k.k = 1" and two maps. The loop starts at 1 because
  // the first "k" is already in place.
  std::string text = "k";
  for (size_t i = 1; i < segments; ++i) text += ".k";
  return text + " = 1\n";
}

TEST(TomlReaderTest, Accepts) {
  // In the expected dumps an integer carries ":int64" and a date or time its kind, while floats,
  // booleans and strings have no suffix; a change of type therefore fails even where the digits
  // agree. For example, 0o755 is 7*64 + 5*8 + 5 = 493. The byte order mark near the end is a
  // string literal of its own because the "a" after it is a hexadecimal digit and would otherwise
  // be taken into the \xBF escape.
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
  // The EXPECT macros let the loop go on after a mismatch, so one run reports each failing
  // document; the input is streamed into the failure text because the cases have no names.
  for (const auto& [in, out] : cases) {
    Parsed parsed = parse(in);
    EXPECT_TRUE(parsed.status.ok()) << in << ": " << parsed.status.message();
    // The dump is compared as one string, so the order of keys counts as well as their values:
    // "b.y = 1, a = 2, b.x = 3" on separate lines must put b before a, with y before x inside b.
    EXPECT_EQ(testing::Dump(parsed.tree->root()), out) << in;
  }
}

// Valid documents on the edges of each rule.
TEST(TomlReaderTest, AcceptsWhatTheDefinitionRulesAllow) {
  // Several cases are near neighbours of refused ones in RejectsWhatTheDefinitionRulesForbid.
  // [a.b.c] merely implies a.b, so b.d may add to it, whereas [a.b] defines the table and closes
  // it to dotted keys. Among the key forms, the bare key 1.5 splits at its dot into a table "1"
  // holding "5", while the quoted 'x.y' stays one key.
  const std::pair<std::string, std::string> cases[] = {
      // A header may define a table that an earlier header implied, once.
      {"[a.b]\nx = 1\n[a]\ny = 2\n", "{a:{b:{x:1:int64},y:2:int64}}"},
      // Dotted keys may add to a table that a header only implied.
      {"[a.b.c]\n[a]\nb.d = 1\n", "{a:{b:{c:{},d:1:int64}}}"},
      // A header may define sub-tables of a table made by dotted keys.
      {"[a]\nb.c = 1\n[a.b.d]\ne = 2\n", "{a:{b:{c:1:int64,d:{e:2:int64}}}}"},
      // Each [[a]] starts a fresh table; [a.d] goes into the last one.
      {"[[a]]\nb.c = 1\n[[a]]\nb.c = 2\n[a.d]\n", "{a:[{b:{c:1:int64}},{b:{c:2:int64},d:{}}]}"},
      {"[[a.b]]\n[a]\nc = 1\n", "{a:{b:[{}],c:1:int64}}"},
      // Dotted keys inside an inline table, also when they come back to a prefix.
      {"a = {b.c = 1, d = 2, b.e = 3}", "{a:{b:{c:1:int64,e:3:int64},d:2:int64}}"},
      {"a = {b.c.d = 1, x = 1, b.c.e = 2, b.f = 3}",
       "{a:{b:{c:{d:1:int64,e:2:int64},f:3:int64},x:1:int64}}"},
      {"a . b . 'c d' = 1", "{a:{b:{c d:1:int64}}}"},
      {"\"\" = 1\n'x.y' = 2\n1.5 = 3\ntrue = 4\n",
       "{:1:int64,x.y:2:int64,1:{5:3:int64},true:4:int64}"},
      {"\"a\\u00e9\\U0001F600\" = 1", "{aé😀:1:int64}"},
  };
  for (const auto& [in, out] : cases) {
    Parsed parsed = parse(in);
    EXPECT_TRUE(parsed.status.ok()) << in << ": " << parsed.status.message();
    // Dump writes quoted keys without their quotes, so the empty key shows up as nothing before
    // its colon, as in "{:1:int64".
    EXPECT_EQ(testing::Dump(parsed.tree->root()), out) << in;
  }
}

// Every form of string, number, date and time on its edges.
TEST(TomlReaderTest, AcceptsEveryScalarForm) {
  // In the first case five quotes end the string: the first two belong to the text and the last
  // three close it, and the line feed right after the opening quotes is dropped. Dump does not
  // escape quotes, so the expected text ends in three of them. Among the floats, +1_000.0_1e1_0 is
  // 1000.01 times ten to the tenth, or 10000100000000. The last time has ten fractional digits, of
  // which nine are kept.
  const std::pair<std::string, std::string> cases[] = {
      // Up to two quotes may end a multi-line string's text.
      {"s = \"\"\"\na\"b\"\"c\"\"\"\"\"", "{s:\"a\"b\"\"c\"\"\"}"},
      {"s = '''''x'''''", "{s:\"''x''\"}"},
      // Tabs and non-ASCII text stand in one-line strings as they are.
      {"s = [\"a\tb\u00e9\", 'c\td\u00e9', \"\\\\\\\"\"]", "{s:[\"a\tbé\",\"c\tdé\",\"\\\"\"]}"},
      {"s = [\"\", '', \"\"\"\"\"\", '''''']", "{s:[\"\",\"\",\"\",\"\"]}"},
      // A line-ending backslash takes blanks and blank lines; line ends become line feeds.
      {"s = \"\"\"a\\\r\n   \r\n  b\"\"\"", "{s:\"ab\"}"},
      {"s = '''a\r\nb'''", "{s:\"a\nb\"}"},
      {"s = \"\"\"a\r\nb\"\"\"", "{s:\"a\nb\"}"},
      {"s = \"\\b\\t\\n\\f\\r\\\"\\\\\"", "{s:\"\b\t\n\f\r\"\\\"}"},
      {"i = [0, -0, +0, 0x00ff, 0o0_7, 0b1_0, 1_2_3]",
       "{i:[0:int64,0:int64,0:int64,255:int64,7:int64,2:int64,123:int64]}"},
      {"i = 0x7FFFFFFFFFFFFFFF", "{i:9223372036854775807:int64}"},
      // Eighteen digits are read in one pass; nineteen, and the bytes that
      // end a number, as the full grammar reads them.
      {"i = [999999999999999999, -999999999999999999, 1000000000000000000, 1_000, 12e1]",
       "{i:[999999999999999999:int64,-999999999999999999:int64,1000000000000000000:int64,"
       "1000:int64,120]}"},
      {"t = {a = 7}\nn = 42", "{t:{a:7:int64},n:42:int64}"},
      {"f = [1E6, 0e0, +1_000.0_1e1_0, 1e-400, -1e-400]", "{f:[1000000,0,10000100000000,0,-0]}"},
      {"f = [+2.5, 3.0e2, +1e-400]\nn = 1", "{f:[2.5,300,0],n:1:int64}"},
      {"f = [-inf, +inf, -nan]", "{f:[-Inf,+Inf,NaN]}"},
      {"d = [1979-05-27 07:32:00Z, 1979-05-27t07:32:00z, 0000-01-01, 2024-02-29, "
       "2000-02-29T23:59:59+23:59, 00:00:00.1234567891]",
       "{d:[1979-05-27T07:32:00Z:datetime,1979-05-27T07:32:00Z:datetime,0000-01-01:date,"
       "2024-02-29:date,2000-02-29T23:59:59+23:59:datetime,00:00:00.123456789:time]}"},
      {"a = [\n  1, # c\n  2,\n]\nb = [ [ ], [ [ ] ] ]\nc = {}\nd = { }",
       "{a:[1:int64,2:int64],b:[[],[[]]],c:{},d:{}}"},
  };
  for (const auto& [in, out] : cases) {
    Parsed parsed = parse(in);
    EXPECT_TRUE(parsed.status.ok()) << in << ": " << parsed.status.message();
    // Negative zero tells the two number kinds apart in the dump: the integer -0 becomes plain 0,
    // while -1e-400 underflows to a float that keeps its sign and prints as -0.
    EXPECT_EQ(testing::Dump(parsed.tree->root()), out) << in;
  }
}

// One document that must fail, with the complete message it must fail with.
struct RejectCase {
  // Printed when an expectation fails, since the input itself may hold control characters or
  // broken UTF-8.
  const char* why;
  // A std::string rather than a C string so that a document can contain a NUL byte; such a case
  // has to pass its length, as a plain literal would end at the NUL.
  std::string in;
  // The full text, including the "line:column: " prefix, both counted from 1. Columns count bytes,
  // not characters: in a = "é" x the é takes two bytes, so the x stands at column 10.
  std::string message;
};

// Takes a span so that the local arrays of the tests, each of a different length, can be passed
// directly.
void expectRejected(std::span<const RejectCase> cases) {
  for (const RejectCase& c : cases) {
    Parsed parsed = parse(c.in);
    EXPECT_FALSE(parsed.status.ok()) << c.why;
    // Equality on the whole message pins the position as well as the wording, so rewording an
    // error or moving where it is reported means updating these tables.
    EXPECT_EQ(parsed.status.message(), c.message) << c.why;
  }
}

// These errors point at the key segment where the conflict lies, not at the start of the header or
// pair. After [a] with b.c = 1, the header [a.b] fails at 3:4, the "b", while [a.c] below an
// inline table "a" fails at 2:2, the "a" that cannot be extended.
TEST(TomlReaderTest, RejectsWhatTheDefinitionRulesForbid) {
  // Which message appears depends on how the existing key came about: by a header, by dotted keys,
  // as an inline table, as a static array, as an array of tables or as a plain value. Repeats
  // inside one inline table are reported at the later key: in a = {b = 1, b = 2} the second b is
  // byte 13.
  const RejectCase cases[] = {
      {"key defined twice", "a = 1\na = 2\n", "2:1: key \"a\" defined twice"},
      {"table defined twice", "[t]\n[t]\n", "2:2: table \"t\" defined twice"},
      {"header on a dotted-key table", "a.b = 1\n[a]\n",
       "2:2: table \"a\" defined by dotted keys; a header cannot define it again"},
      {"header on a nested dotted-key table", "[a]\nb.c = 1\n[a.b]\n",
       "3:4: table \"b\" defined by dotted keys; a header cannot define it again"},
      {"dotted keys into a header's table", "[a.b]\n[a]\nb.c = 1\n",
       "3:1: key \"b\" is a table defined by a header, so dotted keys cannot add to it"},
      {"header on an inline table", "a = {b = 1}\n[a]\n",
       "2:2: key \"a\" is an inline table, which cannot be extended"},
      {"header below an inline table", "a = {b = 1}\n[a.c]\n",
       "2:2: key \"a\" is an inline table, which cannot be extended"},
      {"dotted keys into an inline table", "a = {b = 1}\na.c = 2\n",
       "2:1: key \"a\" is an inline table, which cannot be extended"},
      {"appending to a static array", "a = [1]\n[[a]]\n",
       "2:3: key \"a\" is a static array, which cannot take more tables"},
      {"header into a static array of tables", "a = [{b = 1}]\n[a.b]\n",
       "2:2: key \"a\" is a static array, which cannot take tables"},
      {"table header on an array of tables", "[[a]]\n[a]\n",
       "2:2: key \"a\" is an array of tables, not a table"},
      {"array header on a table", "[a]\n[[a]]\n",
       "2:3: key \"a\" is a table, not an array of tables"},
      {"header on a value", "a = 1\n[a]\n", "2:2: key \"a\" already holds a value, not a table"},
      {"dotted keys into a value", "a = 1\na.b = 2\n",
       "2:1: key \"a\" already holds a value, not a table"},
      {"inline key defined twice", "a = {b = 1, b = 2}", "1:13: key \"b\" defined twice"},
      {"inline key over a dotted table", "a = {b.c = 1, b = 2}", "1:15: key \"b\" defined twice"},
      {"inline dotted keys into an inline table", "a = {b = {c = 1}, b.d = 2}",
       "1:19: key \"b\" is already defined and cannot take further keys"},
      {"inline dotted keys into an array", "a = {b = [1], b.c = 2}",
       "1:15: key \"b\" is already defined and cannot take further keys"},
  };
  expectRejected(cases);
}

TEST(TomlReaderTest, RejectsMalformedScalars) {
  // Some cases fix the order of checks. The 22-digit number starting with zeros must fail for its
  // leading zeros and not for its size. In "07:32:00 Z" after a date, only the blank between date
  // and time joins the token, so the value ends before the second blank and the Z is left over as
  // text at column 25.
  const RejectCase cases[] = {
      {"TOML 1.1 escape \\e", "a = \"\\e\"",
       "1:7: unknown escape sequence: a backslash before 'e'"},
      {"TOML 1.1 escape \\x", "a = \"\\x41\"",
       "1:7: unknown escape sequence: a backslash before 'x'"},
      {"backslash before a blank", "a = \"\\ \"",
       "1:7: unknown escape sequence: a backslash before a blank"},
      {"surrogate escape", "a = \"\\uD800\"", "1:6: escape \\uD800 is not a Unicode scalar value"},
      {"escape beyond U+10FFFF", "a = \"\\U00110000\"",
       "1:6: escape \\U00110000 is not a Unicode scalar value"},
      {"short \\u escape", "a = \"\\u12\"", "1:6: \\u needs 4 hexadecimal digits"},
      {"leading zero", "a = 012", "1:5: leading zeros are not allowed in numbers"},
      {"leading zero in a float", "a = 00.5", "1:5: leading zeros are not allowed in numbers"},
      {"leading zero after a sign", "a = -01", "1:5: leading zeros are not allowed in numbers"},
      {"long leading zero", "a = 0000000000000000000001",
       "1:5: leading zeros are not allowed in numbers"},
      {"digits running into a letter", "a = 12x", "1:5: invalid number"},
      {"above int64", "a = 9223372036854775808", "1:5: integer outside the signed 64-bit range"},
      {"below int64", "a = -9223372036854775809", "1:5: integer outside the signed 64-bit range"},
      {"hexadecimal above int64", "a = 0x8000000000000000",
       "1:5: integer outside the signed 64-bit range"},
      {"signed hexadecimal", "a = +0x1", "1:5: a sign may not stand before 0x, 0o or 0b"},
      {"double underscore", "a = 1__0", "1:5: '_' may only stand between two digits"},
      {"trailing underscore", "a = 1_", "1:5: '_' may only stand between two digits"},
      {"underscore after a prefix", "a = 0x_1", "1:5: '_' may only stand between two digits"},
      {"leading underscore", "a = _1", "1:5: expected a value, found '_'"},
      {"fraction without digits", "a = 1.", "1:5: invalid number"},
      {"fraction without an integer part", "a = .5", "1:5: expected a value, found '.'"},
      {"exponent without digits", "a = 1e", "1:5: invalid number"},
      {"float beyond a double", "a = 1e400", "1:5: float outside the range of a 64-bit float"},
      {"bad digit for the base", "a = [0xG, 0o8, 0b2]", "1:6: invalid number"},
      {"word that is no value", "a = infinity", "1:5: invalid number"},
      {"capitalised boolean", "a = True", "1:5: expected a value, found 'T'"},
      {"29 February of a common year", "a = 2023-02-29",
       "1:5: day out of range for its month in a date"},
      {"31 April", "a = 2024-04-31", "1:5: day out of range for its month in a date"},
      {"month 13", "a = 2023-13-01", "1:5: month out of range in a date"},
      {"hour 24", "a = 24:00:00", "1:5: hour out of range in a time"},
      {"minute 60", "a = 12:60:00", "1:5: minute out of range in a time"},
      {"leap second", "a = 23:59:60", "1:5: second out of range in a time"},
      {"time without seconds", "a = 1979-05-27T07:32", "1:5: invalid time, expected HH:MM:SS"},
      {"offset hour 24", "a = 1979-05-27T07:32:00+24:00", "1:5: time offset out of range"},
      {"local time with an offset", "a = 07:32:00Z",
       "1:5: invalid time: a time without a date takes no offset"},
      {"bad date-time separator", "a = 1979-05-27X07:32:00",
       "1:5: invalid date-time, expected 'T' or a blank after the date"},
      {"blank before the zone", "a = 1979-05-27 07:32:00 Z",
       "1:25: expected the end of the line, found 'Z'"},
  };
  expectRejected(cases);
}

// An error at a byte names that byte's column, while an unclosed string is reported where the
// reader ran out: for "abc opened at column 5, that is column 9, one past the c. A broken UTF-8
// sequence is reported at its first byte.
TEST(TomlReaderTest, RejectsMalformedText) {
  // The NUL case gives its length as 12: four bytes of "a = ", three quotes, the x, the NUL and
  // three more quotes. The unclosed multi-line strings fail at 2:1 because the line feed belongs
  // to their text and moves the position to the next line.
  const RejectCase cases[] = {
      {"control character in a string", "a = \"x\x01\"",
       "1:7: control character U+0001 in a string"},
      {"delete in a literal string", "a = 'x\x7f'", "1:7: control character U+007F in a string"},
      {"delete in a comment", "a = 1 # \x7f", "1:9: control character U+007F in a comment"},
      {"NUL in a multi-line string", std::string("a = \"\"\"x\0\"\"\"", 12),
       "1:9: control character U+0000 in a string"},
      {"lone carriage return", "a = 1\rb = 2\n", "1:6: carriage return without a line feed"},
      {"invalid UTF-8 byte", "a = \"\xFF\"", "1:6: invalid UTF-8"},
      {"overlong UTF-8", "a = \"\xC0\xAF\"", "1:6: invalid UTF-8"},
      {"UTF-8 surrogate", "a = \"\xED\xA0\x80\"", "1:6: invalid UTF-8"},
      {"truncated UTF-8 in a comment", "# \xE2\x82\n", "1:3: invalid UTF-8"},
      {"string open at the line end", "a = \"abc\n",
       "1:9: string not closed before the end of the line"},
      {"literal open at the line end", "a = 'abc\n",
       "1:9: string not closed before the end of the line"},
      {"string open at the end of the file", "a = \"abc",
       "1:9: string not closed before the end of the file"},
      {"literal open at the end of the file", "a = 'abc",
       "1:9: string not closed before the end of the file"},
      {"control character after an escape", "a = \"\\t\x01\"",
       "1:8: control character U+0001 in a string"},
      {"multi-line string open", "a = \"\"\"abc\n",
       "2:1: multi-line string not closed before the end of the file"},
      {"multi-line literal open", "a = '''abc\n",
       "2:1: multi-line string not closed before the end of the file"},
  };
  expectRejected(cases);
}

// Arrays and inline tables follow different rules here: an array may span lines, hold comments and
// end in a comma, as AcceptsEveryScalarForm shows, whereas an inline table is refused for each of
// these.
TEST(TomlReaderTest, RejectsMalformedStructure) {
  // In the last case the first two quotes already form a complete empty key, so the third one, at
  // column 3, stands where '=' is expected. That is why the error speaks of a missing '=' and not
  // of a multi-line string.
  const RejectCase cases[] = {
      {"array open at the end", "a = [1,", "1:8: array not closed before the end of the file"},
      {"array without comma", "a = [1 2]",
       "1:8: expected ',' or ']' after an array element, found '2'"},
      {"array of a comma", "a = [,]", "1:6: expected a value, found ','"},
      {"newline in an inline table", "a = { b = 1,\n c = 2 }",
       "1:13: an inline table must stay on one line"},
      {"inline table over two lines", "a = {\n}", "1:6: an inline table must stay on one line"},
      {"comment in an inline table", "a = {b = 1 # c\n}",
       "1:12: an inline table must stay on one line"},
      {"trailing comma in an inline table", "a = {b = 1,}",
       "1:12: a comma may not follow the last pair of an inline table"},
      {"value missing", "a =\n", "1:4: expected a value, found the end of the line"},
      {"key missing", "= 1", "1:1: expected a key, found '='"},
      {"blank inside a bare key", "a b = 1", "1:3: expected '=' after a key, found 'b'"},
      {"two pairs on a line", "a = 1 b = 2", "1:7: expected the end of the line, found 'b'"},
      {"text after a string", "a = \"é\" x", "1:10: expected the end of the line, found 'x'"},
      {"non-ASCII bare key", "é = 1", "1:1: expected a key, found 'é'"},
      {"multi-line string as a key", "\"\"\"k\"\"\" = 1",
       "1:3: expected '=' after a key, found '\"'"},
  };
  expectRejected(cases);
}

// Malformed headers, among them those that tripped the assertions of the
// library this reader replaced.
TEST(TomlReaderTest, RejectsMalformedHeaders) {
  // The two brackets of an array header must touch: "[ [a]]" is read as an ordinary header whose
  // key is missing. Where the offending character is not ASCII, the message must quote it whole,
  // not just its first byte.
  const RejectCase cases[] = {
      {"open bracket at the end", "[", "1:2: expected a key, found the end of the file"},
      {"unclosed array header", "[[a",
       "1:4: expected ']]' to close the header, found the end of the file"},
      {"unclosed header", "[a\n",
       "1:3: expected ']' to close the header, found the end of the line"},
      {"half-closed array header", "[[a]\n",
       "1:5: expected ']]' to close the header, found the end of the line"},
      {"extra bracket", "[a]]\n", "1:4: expected the end of the line, found ']'"},
      {"blanks between array brackets", "[ [a]]", "1:3: expected a key, found '['"},
      {"empty header", "[]", "1:2: expected a key, found ']'"},
      {"lone dot", "[.]", "1:2: expected a key, found '.'"},
      {"leading dot", "[.a]", "1:2: expected a key, found '.'"},
      {"trailing dot", "[a.]", "1:4: expected a key, found ']'"},
      {"punctuation", "[!]", "1:2: expected a key, found '!'"},
      {"dot in an array header", "[[.]]", "1:3: expected a key, found '.'"},
      {"non-ASCII header", "[é]", "1:2: expected a key, found 'é'"},
      {"non-ASCII after a blank", "[a é]", "1:4: expected ']' to close the header, found 'é'"},
      {"escape of a non-ASCII character", "a = \"\"\"\\é\"\"\"",
       "1:9: unknown escape sequence: a backslash before 'é'"},
  };
  expectRejected(cases);
}

TEST(TomlReaderTest, TablesNestAsDeepAsTheSharedLimit) {
  // The root and 9999 tables implied by a dotted key.
  Parsed deepest = parse(dottedKey(10000));
  // ASSERT rather than EXPECT, because the walk below relies on a complete tree and would make no
  // sense after a failed read.
  ASSERT_TRUE(deepest.status.ok()) << deepest.status.message();
  // Points into the tree owned by deepest, which outlives the walk.
  const Node* node = &deepest.tree->root();
  size_t depth = 0;
  // Each map on the way down has exactly one entry, so entries()[0] exists, and the loop ends at
  // the integer at the bottom. The root is counted first, which makes the total one more than the
  // number of implied tables.
  while (node->IsMap()) {
    ++depth;
    node = &node->entries()[0].value;
  }
  EXPECT_EQ(depth, 10000u);
  // One more segment adds one more table and crosses the limit. The error is placed at 1:1, the
  // start of the key, not at the segment that went too far.
  EXPECT_EQ(parse(dottedKey(10001)).status.message(), "1:1: nesting deeper than 10000 levels");

  // Each segment of a header is a table, since no value follows in it, so a header reaches the
  // limit with one segment fewer than a dotted key. The loop brings the header to 9999 segments,
  // which with the root makes 10000 levels.
  std::string header = "[k";
  for (int i = 1; i < 9999; ++i) header += ".k";
  EXPECT_TRUE(parse(header + "]\n").status.ok());
  // The same prefix with a 10000th segment, so the two checks differ by a single table.
  EXPECT_EQ(parse(header + ".k]\n").status.message(), "1:1: nesting deeper than 10000 levels");
}

// Arrays and inline tables count toward the same limit as tables: below the
// root, 9999 of them read and one more fails at its bracket.
TEST(TomlReaderTest, ArraysAndInlineTablesNestAsDeepAsTheSharedLimit) {
  EXPECT_TRUE(parse("a = " + std::string(9999, '[') + std::string(9999, ']')).status.ok());
  std::string tables = "a = ";
  // The 9998 openers and the innermost "{}" make 9999 inline tables, the deepest nesting allowed
  // below the root.
  for (int i = 0; i < 9998; ++i) tables += "{b = ";
  EXPECT_TRUE(parse(tables + "{}" + std::string(9998, '}')).status.ok());
  // Four bytes of "a = " come before the brackets, so the 10000th bracket is at column 10004.
  EXPECT_EQ(parse("a = " + std::string(10000, '[') + std::string(10000, ']')).status.message(),
            "1:10004: nesting deeper than 10000 levels");
  // None of these brackets is closed, yet the message is the one for depth: the reader must stop
  // at the bracket that exceeds the limit and not run on to the end of the text.
  EXPECT_EQ(parse("a = " + std::string(20000, '[')).status.message(),
            "1:10004: nesting deeper than 10000 levels");
  // Here "{c = {}}" opens the 9999th and the 10000th table. The sum follows the text: 4 bytes of
  // "a = ", 5 for each "{b = ", and the second brace of "{c = {" is its sixth byte.
  EXPECT_EQ(parse(tables + "{c = {}}" + std::string(9998, '}')).status.message(),
            "1:" + std::to_string(4 + 5 * 9998 + 6) + ": nesting deeper than 10000 levels");
  // Below a table, the table's level counts too.
  EXPECT_EQ(parse("[t]\na = " + std::string(9999, '[')).status.message(),
            "2:10003: nesting deeper than 10000 levels");
}

// A document that keeps reopening a large dotted map of one inline table
// would cost quadratic time; it is refused once the copies outgrow the file.
TEST(TomlReaderTest, RejectsInlineTablesThatReopenDottedKeysTooOften) {
  // Each round writes one key under "a" and then a plain key, as in a.k0 = 1, x0 = 1, a.k1 = 1, x1
  // = 1. The plain key interrupts the run, so each following a.k has to go back to a map that has
  // grown by one entry.
  std::string pairs;
  for (int i = 0; i < 20000; ++i) {
    pairs += "a.k" + std::to_string(i) + " = 1, x" + std::to_string(i) + " = 1, ";
  }
  // The closing z = 1 is there because each round ends in a comma, and an inline table with a
  // trailing comma would be refused for that instead.
  Parsed parsed = parse("t = {" + pairs + "z = 1}");
  EXPECT_FALSE(parsed.status.ok());
  // Searches for the wording only, since the position depends on how soon the limit is reached.
  EXPECT_NE(parsed.status.message().find("an inline table reopens its dotted keys too often"),
            std::string::npos)
      << parsed.status.message();
}

// The store's reader folds keys as it builds; that must give what folding
// the finished tree gives, repeats across letter case included.
TEST(TomlReaderTest, FoldingWhileReadingEqualsFoldingAfter) {
  // Each text is valid as long as case matters, and holds keys that become equal once it does not:
  // B and b in one table, NAME and name beside each other, [A] and [a] as two headers, or a dotted
  // B beside a plain b. The second and third also put maps inside lists, so folding has to reach
  // those too.
  const std::string cases[] = {
      "Zeta = 1\nalpha = 2\n[Mid]\nB = 3\nb = 4\n[Mid.Inner]\nX.Y = 5\n",
      "[[Srv]]\nName = 'a'\n[[Srv]]\nNAME = 'b'\nname = 'c'\n[Srv.Sub]\nK = 1\n",
      "t = {B.x = 1, c = 1, B.Y = [{Q = 1}, {q = 2}], b = 3}\n",
      "[A]\nk = 1\n[a]\nk = 2\n",
  };
  for (const std::string& text : cases) {
    // The reference result: an ordinary read, then a separate folding pass over the finished tree.
    Parsed after = parse(text);
    ASSERT_TRUE(after.status.ok()) << text << after.status.message();
    // Folds in place from the root, so the dump at the end of the loop shows the folded keys.
    FoldKeys(after.tree.get(), &after.tree->root(), FoldInto::kListsToo);
    Parsed during = testing::ParseText(
        text, [](Tree* tree) { return ReadToml(tree, ReaderOptions{.fold_keys = true}); });
    ASSERT_TRUE(during.status.ok()) << text << during.status.message();
    // Only agreement between the two ways is tested, so a change to how repeated keys are merged
    // must be made in both.
    EXPECT_EQ(testing::Dump(during.tree->root()), testing::Dump(after.tree->root())) << text;
  }
}

}  // namespace
}  // namespace quillet::configstore
