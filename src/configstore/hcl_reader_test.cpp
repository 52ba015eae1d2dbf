#include "configstore/hcl_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "configstore/fold.h"
#include "configstore/store.h"
#include "configstore/tree_builder.h"
#include "tree_dump.h"

namespace quillet::configstore {
namespace {

using Parsed = testing::ParsedTree;

// Reads with default-constructed options, so every expectation below holds for the defaults. The
// tree comes back even when the read fails, which lets callers look at the status and the root
// separately.
Parsed parse(std::string_view text) {
  return testing::ParseText(text, [](Tree* tree) { return ReadHcl(tree, ReaderOptions{}); });
}

using Cases = std::pair<std::string, std::string>[];

// Each row is an input and the dump of its tree. The checks are EXPECT rather than ASSERT, so one
// bad row does not hide the rows after it, and each failure prints the input that caused it.
void expectTrees(std::span<const std::pair<std::string, std::string>> cases) {
  for (const auto& [in, out] : cases) {
    Parsed parsed = parse(in);
    EXPECT_TRUE(parsed.status.ok()) << in << "\n" << parsed.status.message();
    EXPECT_EQ(testing::Dump(parsed.tree->root()), out) << in;
  }
}

// Each row is an input and its whole message, position included, so a change in wording or in the
// place a fault is reported breaks the row. The tree is not compared, because a failed read may
// leave it partly filled.
void expectFaults(std::span<const std::pair<std::string, std::string>> cases) {
  for (const auto& [in, message] : cases) {
    Parsed parsed = parse(in);
    EXPECT_FALSE(parsed.status.ok()) << in;
    EXPECT_EQ(parsed.status.message(), message) << in;
  }
}

TEST(HclReaderTest, Accepts) {
  // Some rows fix results that are easy to break. "0777" is octal, 7*64 + 7*8 + 7 = 511, while
  // "09.5" is accepted because its fraction makes it a floating-point number, to which the octal
  // rule does not apply. "1e-400" is too small for a double and reads as 0 without an error,
  // unlike "1e400" in the Rejects test. Escapes inside "${...}" are not decoded: in the last
  // string row the first "\t" becomes a tab and the second keeps its backslash.
  const Cases cases = {
      {"", "{}"},
      {" \n\t# only a comment", "{}"},
      {"a = \"x\"", "{a:\"x\"}"},
      // Comments of all three forms, anywhere blanks may stand.
      {"# c\na = 1 // c\n/* several\nlines */ b /* in */ = 2 # end", "{a:1:int,b:2:int}"},
      // Identifiers: letters, digits, "_", "-" and "."; a dotted one is flat.
      {"a-b_c.d9 = 1\n_x = 2\ngröße\u0663 = 3", "{a-b_c.d9:1:int,_x:2:int,größe\u0663:3:int}"},
      {"\"quoted key\" = 1", "{quoted key:1:int}"},
      {"a = 1 b = 2, c = 3", "{a:1:int,b:2:int,c:3:int}"},
      {"a = 1\r\nb = \"x\"\r\n", "{a:1:int,b:\"x\"}"},
      // Whole numbers: decimal, hexadecimal, octal after a leading 0.
      {"n = [0, 42, -7, 0x1F, 0X1f, -0x10, 0777, 00]",
       "{n:[0:int,42:int,-7:int,31:int,31:int,-16:int,511:int,0:int]}"},
      {"n = [9223372036854775807, -9223372036854775808, 0x7FFFFFFFFFFFFFFF]",
       "{n:[9223372036854775807:int,-9223372036854775808:int,9223372036854775807:int]}"},
      // Floats have a fraction or an exponent.
      {"f = [1.5, -0.25, 1e3, 2E-2, 1e+2, 01.5, 09.5, 1e-400]",
       "{f:[1.5,-0.25,1000,0.02,100,1.5,9.5,0]}"},
      {"t = true\nf = false", "{t:true,f:false}"},
      // Escapes, and bytes from \x and octal escapes.
      {R"(s = "\n\t\"\\\r\a\b\f\v|\u00e9\U0001F600\x41\101")", "{s:\"\n\t\"\\\r\a\b\f\v|é😀AA\"}"},
      // "${" stays text, with braces and quotes inside it and a line break.
      {R"(s = "${var.a["k"]} ${f({x})}\n$x $")", "{s:\"${var.a[\"k\"]} ${f({x})}\n$x $\"}"},
      {"s = \"${join(\",\",\n  var.x)}\"", "{s:\"${join(\",\",\n  var.x)}\"}"},
      {R"(s = "\t${a\tb}")", "{s:\"\t${a\\tb}\"}"},
      // Lists, a trailing comma, an object directly in a list is a map.
      {"l = [1, \"a\", [], [2, [3]],]", "{l:[1:int,\"a\",[],[2:int,[3:int]]]}"},
      {"l = [{a = 1, B = 2}, {}]", "{l:[{a:1:int,B:2:int},{}]}"},
      {"l = [\n  1,\n  2\n]", "{l:[1:int,2:int]}"},
      // Every other object is a list of maps, keys keeping their case.
      {"o = { K = \"v\" }", "{o:<{K:\"v\"}>}"},
      {"b {}\nc { d { e = 1 } }", "{b:<{}>,c:<{d:<{e:1:int}>}>}"},
      {"l = [{ o = { x = 1 } }]", "{l:[{o:<{x:1:int}>}]}"},
      // Each label nests one level; labels are quoted or bare.
      {"a \"b\" c { x = 1 }", "{a:<{b:<{c:<{x:1:int}>}>}>}"},
      {"a \"b\" {\n}\n", "{a:<{b:<{}>}>}"},
      // A repeated block name appends, whatever the labels.
      {"s \"x\" { n = 1 }\ns \"y\" { n = 2 }", "{s:<{x:<{n:1:int}>},{y:<{n:2:int}>}>}"},
      {"s \"x\" { n = 1 }\nt = 0\ns \"x\" { n = 2 }",
       "{s:<{x:<{n:1:int}>},{x:<{n:2:int}>}>,t:0:int}"},
      {"a { x = 1 }\na = { y = 2 }\na \"l\" {}", "{a:<{x:1:int},{y:2:int},{l:<{}>}>}"},
      {"o { p {} \n p { q = 1 } }", "{o:<{p:<{},{q:1:int}>}>}"},
      // Blocks and items may be separated by commas.
      {"a { x = 1, y = 2, }, b = 3", "{a:<{x:1:int,y:2:int}>,b:3:int}"},
  };
  expectTrees(cases);
}

TEST(HclReaderTest, Heredocs) {
  const Cases cases = {
      {"h = <<EOF\nhello\n  world\nEOF\n", "{h:\"hello\n  world\n\"}"},
      {"h = <<EOF\nEOF", "{h:\"\"}"},
      {"h = <<EOF\nlast line\nEOF", "{h:\"last line\n\"}"},
      {"h = <<EOF\nEOF2\nx EOF\nEOF \nEOF\n", "{h:\"EOF2\nx EOF\nEOF \n\"}"},
      {"h = <<EOF\r\nab\r\nEOF\r\n", "{h:\"ab\r\n\"}"},
      {"h = <<EOF\n${x} \\n \"\nEOF\n", "{h:\"${x} \\n \"\n\"}"},
      {"l = [<<A\none\nA\n, <<B_2\ntwo\nB_2\n]", "{l:[\"one\n\",\"two\n\"]}"},
  };
  expectTrees(cases);
}

// The indentation of a terminating anchor was handled otherwise than in HCL
// version 1: "<<" dropped the blanks before an indented anchor from the
// text, and "<<-" removed the blanks common to the lines instead of the
// anchor's own, so text indented deeper than its anchor lost its indentation.
TEST(HclReaderTest, HeredocIndentFollowsTheTerminatingAnchor) {
  const Cases cases = {
      // "<<": an indented anchor ends the text; its blanks stay in it.
      {"h = <<EOF\n  text\n  EOF\nx = 1", "{h:\"  text\n  \",x:1:int}"},
      // "<<-": the anchor's blanks are removed from every line...
      {"h = <<-EOT\n    one\n      two\n    EOT\n", "{h:\"one\n  two\n\"}"},
      {"h = <<-EOT\n      deeper\n    EOT\n", "{h:\"  deeper\n\"}"},
      {"h = <<-EOT\n   a\n  b\n    c\n  EOT", "{h:\" a\nb\n  c\n\"}"},
      {"h = <<-EOT\r\n  a\r\n  EOT\r\n", "{h:\"a\r\n\"}"},
      {"h = <<-EOT\n  EOT\n", "{h:\"\"}"},
      // ...an anchor without blanks removes nothing...
      {"h = <<-EOT\n    one\n      two\nEOT", "{h:\"    one\n      two\n\"}"},
      // ...and a line that does not begin with them, an empty one too,
      // leaves every line as written.
      {"h = <<-EOT\n    a\n  b\n    EOT", "{h:\"    a\n  b\n\"}"},
      {"h = <<-EOT\n\tone\n\n\ttwo\n\tEOT", "{h:\"\tone\n\n\ttwo\n\"}"},
      {"h = <<-EOT\n\t a\n  b\n  EOT", "{h:\"\t a\n  b\n\"}"},
  };
  expectTrees(cases);
}

TEST(HclReaderTest, RepeatedKeysConvertToTheEarlierKind) {
  // A converted value takes the place of the first one, so in the first row "a" still stands
  // before "b". Text is converted by the number rules of the native syntax, so "010" gives 8 and
  // "-0x10" gives -16. Text may also begin with "+", which a bare number may not. In the other
  // direction the text keeps the spelling of the source: 0x1F becomes "0x1F" and not "31".
  const Cases cases = {
      {"a = 1\nb = 2\na = 3", "{a:3:int,b:2:int}"},
      // A whole number written as text into a whole number.
      {"a = 1\na = \"42\"", "{a:42:int}"},
      {"a = 1\na = \"-0x10\"", "{a:-16:int}"},
      {"a = 1\na = \"010\"", "{a:8:int}"},
      {"a = 1\na = \"+5\"", "{a:5:int}"},
      // A whole number into text, as written.
      {"a = \"x\"\na = 0x1F", "{a:\"0x1F\"}"},
      {"a = \"x\"\na = -7", "{a:\"-7\"}"},
      {"a = \"x\"\na = <<EOF\ny\nEOF\n", "{a:\"y\n\"}"},
      {"a = 1.5\na = 2", "{a:2}"},
      {"a = 1.5\na = 0x10", "{a:16}"},
      {"a = 1.5\na = 2.5", "{a:2.5}"},
      {"a = true\na = false", "{a:false}"},
      // A later list replaces an earlier one.
      {"a = [1]\na = [\"x\", \"y\"]", "{a:[\"x\",\"y\"]}"},
      // The first value's kind holds for every later repeat.
      {"a = 1\na = \"2\"\na = 3\na = \"4\"", "{a:4:int}"},
      {"o { a = 1 \n a = \"2\" }", "{o:<{a:2:int}>}"},
      {"l = [{ a = \"x\", a = 1 }]", "{l:[{a:\"1\"}]}"},
  };
  expectTrees(cases);
  // Many keys: the repeat is found through the builder's index.
  std::string text;
  for (int i = 0; i < 100; ++i) text.append("k").append(std::to_string(i)).append(" = 1\n");
  text += "k7 = \"70\"\nk99 = \"x\"";
  Parsed parsed = parse(text);
  EXPECT_EQ(parsed.status.message(),
            "102:7: repeated key \"k99\": cannot convert text to a whole number");
  // Cuts off the last line, the failing repeat of k99, together with the line feed before it. What
  // is left ends with the repeat of k7 and must now be read without a fault.
  text.resize(text.rfind('\n'));
  parsed = parse(text);
  ASSERT_TRUE(parsed.status.ok()) << parsed.status.message();
  EXPECT_EQ(parsed.tree->root().Find("k7")->whole(), 70);
  // The repeat of k7 changed the existing entry and added none, so there are still 100 keys.
  EXPECT_EQ(parsed.tree->root().size(), 100u);
}

TEST(HclReaderTest, RepeatedKeysThatCannotBeConvertedFail) {
  const Cases cases = {
      {"a = 1\na = 1.5",
       "2:5: repeated key \"a\": cannot convert a floating-point number to a whole number"},
      {"a = 1\na = \"x1\"", "2:5: repeated key \"a\": cannot convert text to a whole number"},
      {"a = 1\na = \"99999999999999999999\"",
       "2:5: repeated key \"a\": cannot convert text to a whole number"},
      {"a = 1\na = true", "2:5: repeated key \"a\": cannot convert a boolean to a whole number"},
      {"a = \"x\"\na = 1.5",
       "2:5: repeated key \"a\": cannot convert a floating-point number to text"},
      {"a = \"x\"\na = true", "2:5: repeated key \"a\": cannot convert a boolean to text"},
      {"a = 1.5\na = \"2\"",
       "2:5: repeated key \"a\": cannot convert text to a floating-point number"},
      {"a = true\na = \"true\"", "2:5: repeated key \"a\": cannot convert text to a boolean"},
      {"a = true\na = 1", "2:5: repeated key \"a\": cannot convert a whole number to a boolean"},
      {"a = [1]\na = 1", "2:5: repeated key \"a\": cannot convert a whole number to a list"},
      {"a = 1\na = [1]", "2:5: repeated key \"a\": cannot convert a list to a whole number"},
      {"a = 1\na {}", "2:3: repeated key \"a\": cannot convert an object to a whole number"},
      {"a = [1]\na = {}", "2:5: repeated key \"a\": cannot convert an object to a list"},
      {"a {}\na = 1", "2:5: repeated key \"a\": cannot convert a whole number to an object"},
      {"a {}\na = []", "2:5: repeated key \"a\": cannot convert a list to an object"},
      {"{\"a\": 1, \"a\": null}",
       "1:15: repeated key \"a\": cannot convert text to a whole number"},
      {"{\"a\": {}, \"a\": [{}]}", "1:16: repeated key \"a\": cannot convert a list to an object"},
  };
  expectFaults(cases);
}

TEST(HclReaderTest, Rejects) {
  // The column shows which place a fault is tied to. A string, heredoc or comment that does not
  // end is reported where it begins, but a backslash as the last byte is reported at the
  // backslash, hence 1:8 for the fourth row. A missing exponent digit is reported where the digit
  // should stand, so "a = 1e" gives 1:7. The row with a zero byte passes its length, 7, because a
  // string built from the literal alone would stop before that byte. In the JSON form "01" is read
  // as the value 0 followed by a stray 1, which explains the message about a missing comma.
  const Cases cases = {
      // Strings, heredocs and comments that do not end.
      {"a = \"abc", "1:5: unterminated string"},
      {"a = \"ab\ncd\"", "1:5: unterminated string"},
      {"a = \"${x\"\nb = 1", "1:5: unterminated string"},
      {"a = \"ab\\", "1:8: unterminated string"},
      {"a = <<EOF\nabc\n", "1:5: unterminated heredoc"},
      {"a = <<EOF\nabc\nEOF x\n", "1:5: unterminated heredoc"},
      {"a = <<\nx\n", "1:5: heredoc without an anchor"},
      {"a = <<EOF x\nEOF\n", "1:10: invalid character after the heredoc anchor"},
      {"a = <<EOF", "1:10: invalid character after the heredoc anchor"},
      {"a = 1 /* never closed", "1:7: unterminated comment"},
      // Numbers.
      {"a = 09", "1:5: invalid octal number"},
      {"a = 0x", "1:5: invalid hexadecimal number"},
      {"a = 0xG", "1:5: invalid number"},
      {"a = 1.2.3", "1:5: invalid number"},
      {"a = 1.", "1:5: invalid number"},
      {"a = 12abc", "1:5: invalid number"},
      {"a = 1e", "1:7: invalid number: no digit in the exponent"},
      {"a = 9223372036854775808", "1:5: whole number out of the 64-bit range"},
      {"a = -9223372036854775809", "1:5: whole number out of the 64-bit range"},
      {"a = 0x8000000000000000", "1:5: whole number out of the 64-bit range"},
      {"a = 1e400", "1:5: number too large"},
      {"a = +1", "1:5: unexpected character '+'"},
      {"a = - 1", "1:5: unexpected character '-'"},
      // Missing "=", "}" or "]"; keys without values; stray tokens.
      {"a 1", "1:3: expected '=' or '{' after a key"},
      {"a", "1:2: expected '=' or '{' after a key"},
      {"a =", "1:4: expected a value"},
      {"a = }", "1:5: expected a value"},
      {"o {\n  a =\n}", "3:1: expected a value"},
      {"a = b", "1:5: expected a value"},
      {"a \"b\" = 1", "1:7: expected '{' after the labels of a block"},
      {"a \"b\" c", "1:8: expected '{' after the labels of a block"},
      {"a {\n  b = 1\n", "3:1: expected '}' before the end of the input"},
      {"a = [1, 2", "1:10: expected ',' or ']' after a list element"},
      {"a = [", "1:6: expected ']' before the end of the input"},
      {"a = [1 2]", "1:8: expected ',' or ']' after a list element"},
      {"a = [,]", "1:6: expected a value"},
      {"a = [1,,2]", "1:8: expected a value"},
      {"a = [b]", "1:6: expected a value"},
      {"}", "1:1: expected a key"},
      {"a = 1 ]", "1:7: expected a key"},
      {"= 1", "1:1: expected a key"},
      {"a = 1,,", "1:7: expected a key"},
      {"true = 1", "1:1: expected a key"},
      {"1 = 1", "1:1: expected a key"},
      {"a = 1 @", "1:7: unexpected character '@'"},
      {"a = 1 / 2", "1:7: unexpected character '/'"},
      {"a = <b", "1:5: unexpected character '<'"},
      {"\u0663x = 1", "1:1: unexpected character"},  // an Arabic-Indic digit
      {"a = 'x'", "1:5: unexpected character '''"},
      // Escapes.
      {R"(a = "\q")", "1:6: invalid escape"},
      {R"(a = "\'")", "1:6: invalid escape"},
      {R"(a = "\u12")", "1:6: invalid escape: too few hexadecimal digits"},
      {R"(a = "\x4")", "1:6: invalid escape: too few hexadecimal digits"},
      {R"(a = "\ud800")", "1:6: invalid escape: not a Unicode character"},
      {R"(a = "\U00110000")", "1:6: invalid escape: not a Unicode character"},
      {R"(a = "\400")", "1:6: invalid octal escape"},
      {R"(a = "\18")", "1:6: invalid octal escape"},
      // The text must be UTF-8 without zero bytes, in strings and comments too.
      {"a = \"\xff\"", "1:6: invalid UTF-8"},
      {"# \xc3\n", "1:3: invalid UTF-8"},
      {std::string("a = 1\n\0", 7), "2:1: zero byte in the text"},
      // The JSON form: JSON syntax only.
      {"{\"a\": }", "1:7: unexpected character where a value should be"},
      {"{\"a\": 1,}", "1:9: expected a member name in double quotes"},
      {"{\"a\": 1} x", "1:10: unexpected text after the top-level value"},
      {"{\"a\": 1}\n{}", "2:1: unexpected text after the top-level value"},
      {"{a = 1}", "1:2: expected a member name in double quotes"},
      {"{\"a\": 01}", "1:8: expected ',' or '}' after an object member"},
      {"{\"a\": 9223372036854775808}", "1:7: whole number out of the 64-bit range"},
      {"{\"a\": -9223372036854775809}", "1:7: whole number out of the 64-bit range"},
      {"{\"a\": 1e400}", "1:7: number too large"},
      {"{\"a\": 1 # c\n}", "1:9: expected ',' or '}' after an object member"},
      {" {\"a\": [1}", "1:10: expected ',' or ']' after an array element"},
  };
  expectFaults(cases);
}

TEST(HclReaderTest, JsonForm) {
  // These rows show that the JSON form ends in the same tree as the native one: "-0" has no
  // fraction or exponent and is the whole number 0, while "1e2" is the floating-point number 100.
  // As null is empty text, a later "y" can replace it. Escapes are decoded, yet "${x}" stays as
  // written.
  const Cases cases = {
      {"{}", "{}"},
      {" \n{\"a\": \"x\", \"b\": 1, \"c\": 1.5, \"d\": true, \"e\": null, \"f\": -0, \"g\": 1e2}",
       "{a:\"x\",b:1:int,c:1.5,d:true,e:\"\",f:0:int,g:100}"},
      {"{\"big\": [9223372036854775807, -9223372036854775808]}",
       "{big:[9223372036854775807:int,-9223372036854775808:int]}"},
      // Objects below the top level are lists of maps; objects in arrays maps.
      {"{\"o\": {\"K\": 1}}", "{o:<{K:1:int}>}"},
      {"{\"o\": {\"p\": {\"q\": {}}}}", "{o:<{p:<{q:<{}>}>}>}"},
      {"{\"l\": [{\"k\": {\"m\": 1}}, [2], null, []]}", "{l:[{k:<{m:1:int}>},[2:int],\"\",[]]}"},
      {"{\"s\": \"${x} \\n \\u00e9\"}", "{s:\"${x} \n é\"}"},
      // Repeats follow the same rules.
      {"{\"o\": {\"k\": 1}, \"o\": {\"k\": 2}}", "{o:<{k:1:int},{k:2:int}>}"},
      {"{\"a\": \"x\", \"a\": 5}", "{a:\"5\"}"},
      {"{\"a\": 5, \"a\": \"6\"}", "{a:6:int}"},
      {"{\"a\": null, \"a\": \"y\"}", "{a:\"y\"}"},
      {"{\"a\": 1.5, \"a\": 2}", "{a:2}"},
  };
  expectTrees(cases);
}

TEST(HclReaderTest, PlainStringsStayViewsIntoTheSource) {
  // One string needs no decoding, one has an escape, and one is a heredoc without "-", so only the
  // second has to be built outside the source.
  Parsed parsed = parse("plain = \"abc ${x}\"\nescaped = \"a\\nb\"\nh = <<E\nxyz\nE\n");
  ASSERT_TRUE(parsed.status.ok());
  std::string_view source = parsed.tree->source();
  // Only the first byte's address is tested, against the half-open range of the source. That is
  // enough because the three texts are not empty; an empty view could begin at the very end and
  // count as outside.
  auto inSource = [&](const Node* node) {
    std::string_view text = node->text();
    return text.data() >= source.data() && text.data() < source.data() + source.size();
  };
  EXPECT_TRUE(inSource(parsed.tree->root().Find("plain")));
  EXPECT_TRUE(inSource(parsed.tree->root().Find("h")));
  EXPECT_FALSE(inSource(parsed.tree->root().Find("escaped")));
}

// Reserves the full size first, as the depth tests ask for up to kMaxDepth copies.
std::string repeat(std::string_view text, size_t count) {
  std::string out;
  out.reserve(text.size() * count);
  for (size_t i = 0; i < count; ++i) out.append(text);
  return out;
}

// The top-level map is level 1; a list is one level, an object of a key two
// (its list and its map), an object in a list one.
TEST(HclReaderTest, DepthLimit) {
  struct Case {
    std::string in;
    bool ok;
  };
  // The top-level map uses one level, which leaves kMaxDepth - 1 for lists. With the limit of
  // 10000 named in the message that is 9999 lists, and one more must fail.
  const size_t lists = kMaxDepth - 1;
  // A block costs two levels, so 9999 / 2 rounds down to 4999 blocks, which reach level 1 + 2 *
  // 4999 = 9999. One block more would need level 10001, so it fails although one level was left.
  const size_t blocks = (kMaxDepth - 1) / 2;
  // The mixed row adds a map and a list with each repeated piece and reaches 1 + 1 + 2 * 4998 =
  // 9998 levels. In the nested JSON rows the first brace is the top-level map, and the "{}" in the
  // middle makes up for it, so "blocks" repeats again hold exactly that many objects below the
  // top.
  const Case cases[] = {
      {"a = " + repeat("[", lists) + repeat("]", lists), true},
      {"a = " + repeat("[", lists + 1) + repeat("]", lists + 1), false},
      {repeat("a {", blocks) + repeat("}", blocks), true},
      {repeat("a {", blocks + 1) + repeat("}", blocks + 1), false},
      {repeat("a {", kMaxDepth) + repeat("}", kMaxDepth), false},
      {"a = [" + repeat("{a = [", blocks - 1) + repeat("]}", blocks - 1) + "]", true},
      {"{\"a\":" + repeat("[", lists) + repeat("]", lists) + "}", true},
      {"{\"a\":" + repeat("[", lists + 1) + repeat("]", lists + 1) + "}", false},
      {repeat("{\"a\":", blocks) + "{}" + repeat("}", blocks), true},
      {repeat("{\"a\":", blocks + 1) + "{}" + repeat("}", blocks + 1), false},
  };
  for (const Case& c : cases) {
    Parsed parsed = parse(c.in);
    // Prints only the first 20 bytes of the input, since the whole of it runs to thousands of
    // brackets.
    EXPECT_EQ(parsed.status.ok(), c.ok) << c.in.substr(0, 20) << ": " << parsed.status.message();
    if (!c.ok) {
      const std::string& message = parsed.status.message();
      // Compares from the first ": " on, which follows the position; the colon between line and
      // column has no blank after it. The position differs from row to row and is left out.
      EXPECT_EQ(message.substr(message.find(": ")), ": nesting deeper than 10000 levels");
    }
  }
}

// Deep trees are folded, searched, dumped and destroyed without recursion.
TEST(HclReaderTest, DeepTreesFoldAndSearch) {
  // The same count as in the DepthLimit test: the largest number of nested blocks that still fits.
  const size_t blocks = (kMaxDepth - 1) / 2;
  // Two deep branches stand side by side, one of blocks and one of lists. The block that holds
  // Leaf is the last of the "blocks" levels, which is why only blocks - 1 are repeated around it.
  // The list branch reaches the limit exactly.
  Parsed parsed = parse(repeat("A {", blocks - 1) + "A { Leaf = 1 }" + repeat("}", blocks - 1) +
                        "\nL = " + repeat("[", kMaxDepth - 1) + repeat("]", kMaxDepth - 1));
  ASSERT_TRUE(parsed.status.ok()) << parsed.status.message();
  FoldKeys(parsed.tree.get(), &parsed.tree->root(), FoldInto::kListsToo);
  std::string dump = testing::Dump(parsed.tree->root());
  EXPECT_NE(dump.find("<{A:<{A:"), std::string::npos);  // lists of maps keep their keys' case
  EXPECT_NE(dump.find("Leaf:1:int"), std::string::npos);
  // The key is written "L" in the input, so this lookup succeeds only if the top-level key was
  // folded. Each 0 picks the single element of a list, so the path ends at the fourth list from
  // the outside, which still holds another list.
  const Node* found = SearchPath(parsed.tree->root(), SplitKey("l.0.0.0"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->kind(), Kind::kList);
}

}  // namespace
}  // namespace quillet::configstore
