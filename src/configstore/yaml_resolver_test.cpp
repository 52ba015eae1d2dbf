/*
 * Checks the scalar resolver through its public functions, mostly with tables of input and
 * expected result. The tests of kinds and tags go through one helper that resolves a text in a
 * tree of its own and returns either a printed form of the node or the fault. The quoted and block
 * decoders are called directly, both on text they must decode and on forms they must refuse so
 * that the library takes over. Each loop adds the input to its failure message, so a failing row
 * can be found in its table.
 */
#include "configstore/yaml_resolver.h"

#include <gtest/gtest.h>

#include <string>

#include "tree_dump.h"

namespace quillet::configstore {
namespace {

struct Resolved {
  bool ok;
  std::string dump;  // the node, or the fault when !ok
};

// The node is printed before the function returns, because a date-time or decoded bytes live in
// the local tree and end with it. The defaults are those of an untagged plain scalar, the most
// frequent case here.
Resolved resolve(std::string_view text, bool plain = true, YamlTag tag = YamlTag::kNone) {
  Tree tree;
  Node node;
  std::string fault;
  if (!ResolveScalar(&tree, text, plain, tag, &node, &fault)) return {false, fault};
  return {true, testing::Dump(node)};
}

TEST(YamlResolverTest, PlainScalars) {
  // In the printed form text stands in quotes, whole numbers end in ":int" or ":uint64",
  // date-times in ":datetime", and floats carry no mark. So "09" giving "9" shows a float, while
  // "0777" giving "511:int" shows octal: 7 * 64 + 7 * 8 + 7.
  const std::pair<const char*, const char*> cases[] = {
      // Booleans in six spellings only.
      {"true", "true"},
      {"True", "true"},
      {"TRUE", "true"},
      {"false", "false"},
      {"False", "false"},
      {"FALSE", "false"},
      {"tRUE", "\"tRUE\""},
      {"yes", "\"yes\""},
      {"No", "\"No\""},
      {"on", "\"on\""},
      {"off", "\"off\""},
      {"y", "\"y\""},
      // Null.
      {"", "null"},
      {"~", "null"},
      {"null", "null"},
      {"Null", "null"},
      {"NULL", "null"},
      {"nULL", "\"nULL\""},
      // Infinities and NaN.
      {".inf", "+Inf"},
      {".Inf", "+Inf"},
      {"+.INF", "+Inf"},
      {"-.inf", "-Inf"},
      {"-.INF", "-Inf"},
      {".nan", "NaN"},
      {".NaN", "NaN"},
      {".NAN", "NaN"},
      {".Nan", "\".Nan\""},
      {"-.nan", "\"-.nan\""},
      // Whole numbers.
      {"8080", "8080:int"},
      {"+8080", "8080:int"},
      {"-42", "-42:int"},
      {"0", "0:int"},
      {"-0", "0:int"},
      {"00", "0:int"},
      {"1_000", "1000:int"},
      {"1__0_", "10:int"},
      {"0x1F", "31:int"},
      {"0X1f", "31:int"},
      {"-0x1F", "-31:int"},
      {"0x_1F", "31:int"},
      {"0o17", "15:int"},
      {"0O17", "15:int"},
      {"0777", "511:int"},
      {"-017", "-15:int"},
      {"0b101", "5:int"},
      {"0B101", "5:int"},
      {"9223372036854775807", "9223372036854775807:int"},
      {"-9223372036854775808", "-9223372036854775808:int"},
      {"9223372036854775808", "9223372036854775808:uint64"},
      {"18446744073709551615", "18446744073709551615:uint64"},
      {"0xFFFFFFFFFFFFFFFF", "18446744073709551615:uint64"},
      // Beyond 64 bits: decimal digits read as a float, other bases as text.
      {"18446744073709551616", "18446744073709552000"},
      {"-9223372036854775809", "-9223372036854776000"},
      {"0x10000000000000000", "\"0x10000000000000000\""},
      // Floating-point numbers.
      {"1.5", "1.5"},
      {"09", "9"},
      {"0.5", "0.5"},
      {"1.", "1"},
      {"1e3", "1000"},
      {"1E-2", "0.01"},
      {"-1.25e+2", "-125"},
      {"1_0.2_5", "10.25"},
      {".5", "0.5"},
      {"-.5", "-0.5"},
      {"+.5", "0.5"},
      {"1e400", "+Inf"},
      {"-1e400", "-Inf"},
      {"1e-400", "0"},
      // Dates and date-times; no zone means UTC.
      {"2024-01-31", "2024-01-31T00:00:00Z:datetime"},
      {"2024-1-2 3:4:5", "2024-01-02T03:04:05Z:datetime"},
      {"2024-01-31T10:20:30Z", "2024-01-31T10:20:30Z:datetime"},
      {"2024-01-31t10:20:30.5+01:00", "2024-01-31T10:20:30.5+01:00:datetime"},
      {"2024-01-31T10:20:30.123456789-5:30", "2024-01-31T10:20:30.123456789-05:30:datetime"},
      {"2024-02-29", "2024-02-29T00:00:00Z:datetime"},
      {"2023-02-29", "\"2023-02-29\""},
      {"2024-13-01", "\"2024-13-01\""},
      {"2024-01-31T10:20:30", "\"2024-01-31T10:20:30\""},
      {"2024-01-31 10:20:30Z", "\"2024-01-31 10:20:30Z\""},
      {"2024-01-31  10:20:30", "\"2024-01-31  10:20:30\""},
      {"2024-01-31T25:00:00Z", "\"2024-01-31T25:00:00Z\""},
      {"2024-01-31T10:20:30.1234567890Z", "\"2024-01-31T10:20:30.1234567890Z\""},
      {"24-01-31", "\"24-01-31\""},
      {"12024-01-31", "\"12024-01-31\""},
      // Everything else is text.
      {"1:30", "\"1:30\""},
      {"1.2.3", "\"1.2.3\""},
      {"0x", "\"0x\""},
      {"0b102", "\"0b102\""},
      {"+", "\"+\""},
      {"-", "\"-\""},
      {"1e", "\"1e\""},
      {"_1", "\"_1\""},
      {"._5", "\"._5\""},
      {".", "\".\""},
      {"8080/tcp", "\"8080/tcp\""},
      {"localhost", "\"localhost\""},
  };
  for (const auto& [text, dump] : cases) {
    Resolved resolved = resolve(text);
    // Without a tag no scalar is refused: what fits no rule becomes text, so a failure here would
    // be an error in itself.
    EXPECT_TRUE(resolved.ok) << text;
    EXPECT_EQ(resolved.dump, dump) << text;
  }
}

TEST(YamlResolverTest, QuotedAndBlockScalarsAreText) {
  // Each of these would be another kind if it were plain, so the quotes in the result show that
  // the style alone decides.
  for (const char* text : {"8080", "true", "", "~", "2024-01-31", ".inf"}) {
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    EXPECT_EQ(resolve(text, false).dump, quoted) << text;
  }
}

TEST(YamlResolverTest, ExplicitTags) {
  struct Case {
    YamlTag tag;
    const char* text;
    bool plain;
    // An empty string can serve as the mark because no node in this table prints as one: even
    // empty text prints as a pair of quotes.
    const char* dump;  // empty: the value does not fit the tag
  };
  // The rows pair each tag with values that fit and values that do not. "0x10" under !!float shows
  // the step from whole number to float and gives 16, while "2024" under !!timestamp is a whole
  // number and is refused.
  const Case cases[] = {
      {YamlTag::kStr, "8080", true, "\"8080\""},
      {YamlTag::kStr, "", true, "\"\""},
      {YamlTag::kMerge, "<<", true, "\"<<\""},
      {YamlTag::kOther, "8080", true, "\"8080\""},
      {YamlTag::kInt, "8080", true, "8080:int"},
      {YamlTag::kInt, "0x1F", false, "31:int"},
      {YamlTag::kInt, "18446744073709551615", true, "18446744073709551615:uint64"},
      {YamlTag::kInt, "1.5", true, ""},
      {YamlTag::kInt, "yes", true, ""},
      {YamlTag::kInt, "", true, ""},
      {YamlTag::kFloat, "1.5", true, "1.5"},
      {YamlTag::kFloat, "1", true, "1"},
      {YamlTag::kFloat, "0x10", true, "16"},
      {YamlTag::kFloat, "18446744073709551615", true, "18446744073709552000"},
      {YamlTag::kFloat, ".inf", false, "+Inf"},
      {YamlTag::kFloat, "abc", true, ""},
      {YamlTag::kFloat, "true", true, ""},
      {YamlTag::kBool, "true", true, "true"},
      {YamlTag::kBool, "False", false, "false"},
      {YamlTag::kBool, "yes", true, ""},
      {YamlTag::kBool, "1", true, ""},
      {YamlTag::kNull, "~", true, "null"},
      {YamlTag::kNull, "", false, "null"},
      {YamlTag::kNull, "x", true, ""},
      {YamlTag::kTimestamp, "2024-01-31", true, "2024-01-31T00:00:00Z:datetime"},
      {YamlTag::kTimestamp, "2024", true, ""},
      {YamlTag::kTimestamp, "2024-01-31T10:20:30", true, ""},
      {YamlTag::kBinary, "aGVsbG8=", true, "\"hello\""},
      {YamlTag::kBinary, "aGk=", false, "\"hi\""},
      {YamlTag::kBinary, "aA==", false, "\"h\""},
      {YamlTag::kBinary, "", false, "\"\""},
      // Block scalars wrap base64: blanks, tabs and line breaks are ignored.
      {YamlTag::kBinary, "aGVs\n bG8=\r\n\t", false, "\"hello\""},
      {YamlTag::kBinary, "aGVsbG8", true, ""},
      {YamlTag::kBinary, "aGV*bG8=", true, ""},
      {YamlTag::kBinary, "aGk=aGk=", true, ""},
      {YamlTag::kBinary, "a===", true, ""},
      {YamlTag::kBinary, "=aGk", true, ""},
  };
  for (const Case& c : cases) {
    Resolved resolved = resolve(c.text, c.plain, c.tag);
    std::string expected = c.dump;
    // Compares success with the mark in the table, and shows the fault or the node when they
    // differ.
    EXPECT_EQ(resolved.ok, !expected.empty()) << c.text << ": " << resolved.dump;
    // A refused value has only a fault to show, and the exact wording of faults is checked
    // separately below.
    if (resolved.ok) {
      EXPECT_EQ(resolved.dump, expected) << c.text;
    }
  }
  // Decoded bytes are kept as they are, zero bytes included.
  EXPECT_EQ(resolve("AP8=", false, YamlTag::kBinary).dump, std::string("\"\0\xFF\"", 4));
  // Fixes the whole message, since users of the configuration would read it as it stands.
  EXPECT_EQ(resolve("x", true, YamlTag::kInt).dump, "\"x\" is not a valid !!int value");
  // The 51 characters are no multiple of four and so no base64. The message quotes the first 40
  // and puts the dots after the closing quote.
  EXPECT_EQ(resolve(std::string(50, 'A') + "!", true, YamlTag::kBinary).dump,
            "\"" + std::string(40, 'A') + "\"... is not a valid !!binary value");
}

TEST(YamlResolverTest, SingleQuotedText) {
  // A backslash has no meaning in this style, so "a\\nb" comes back as it is. In "a\n\r\r\r\n  "
  // the breaks are "\n", "\r", "\r" and "\r\n", four in all, which leave three line feeds.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"it''s", "it's"},
      {"x''''y", "x''y"},
      {"''''''", "'''"},
      {"\"\xC3\xA9'''' ", "\"\xC3\xA9'' "},
      {"a\\nb", "a\\nb"},
      // Line folding: blanks around a break go, one break is a space, more
      // breaks keep all but one.
      {"one  \n   two", "one two"},
      {"one\r\n\ttwo", "one two"},
      {"one\n\n  two", "one\ntwo"},
      {"one \n \n\n two''\n", "one\n\ntwo' "},
      // Breaks with a CRLF at the end, with or without blanks after them,
      // fold as with LF alone (libfyaml writes a line feed too many there).
      {"a\r\n ", "a "},
      {"a\r\n  \n  ", "a\n"},
      {"a\n\r\r\r\n  ", "a\n\n\n"},
      {"a\r\n", "a "},
      {"a\n\r\n", "a\n"},
      {"- \n\n\n\r\n\n", "-\n\n\n\n"},
  };
  for (const auto& [raw, text] : cases) {
    // A fresh scratch string for each row keeps one result from hiding a fault in the next.
    std::string scratch;
    EXPECT_EQ(DecodeSingleQuoted(raw, &scratch), text) << raw;
  }
  std::string scratch;
  std::string_view unchanged = "no quotes";
  // Compares the addresses and not the characters: text that needs no change must come back as a
  // view of the source, without a copy.
  EXPECT_EQ(DecodeSingleQuoted(unchanged, &scratch).data(), unchanged.data());
}

TEST(YamlResolverTest, DoubleQuotedLine) {
  // Raw string literals keep the backslashes for the decoder. The row with the tab is an ordinary
  // literal, because it needs a backslash followed by a real tab character.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"no escapes", "no escapes"},
      {R"(a\\b \"q\" \/)", "a\\b \"q\" /"},
      {R"(\a\b\t\n\v\f\r\e)", "\a\b\t\n\v\f\r\x1B"},
      {"tab\\\tescaped", "tab\tescaped"},
      {R"(\ \N\_\L\P)", " \u0085\u00A0\u2028\u2029"},
      {R"(\x41\u00e9\U0001F600)", "A\u00e9\U0001F600"},
      {R"(\u00E9 ends)", "\u00e9 ends"},
  };
  for (const auto& [raw, text] : cases) {
    std::string out;
    EXPECT_TRUE(DecodeDoubleQuotedLine(raw, &out)) << raw;
    EXPECT_EQ(out, text) << raw;
  }
  // Left to the library: NUL, surrogates, beyond U+10FFFF, unknown or cut
  // escapes.
  for (const char* raw : {R"(\x00)", R"(\0)", R"(\ud83d\ude00)", R"(\U00110000)", R"(\q)", R"(\x4)",
                          R"(\u12G4)", "end\\"}) {
    std::string out;
    EXPECT_FALSE(DecodeDoubleQuotedLine(raw, &out)) << raw;
  }
}

// The texts the library gives for the same blocks.
TEST(YamlResolverTest, LiteralBlock) {
  struct Case {
    const char* header;
    const char* raw;
    const char* text;
  };
  // In the row with the two spaces at the end, the block is indented by four, so the narrower tail
  // belongs to the next key and is dropped. In the row with a tab, the tab follows the indentation
  // and so is content, not an empty line.
  const Case cases[] = {
      {"a: |", "    q\n", "q\n"},
      {"a: |-", "  x y\n   z\n\n  w\n", "x y\n z\n\nw"},
      {"b: |+", "  y\n\n", "y\n\n"},
      {"  b: |+", "    y\n\n  ", "y\n\n"},  // up to the next key's indentation
      {" - |+", "  a\n  \t\n\n\n", "a\n\t\n\n\n"},
      {" - !!str |  ", "   t\n    u\n  \n   v\n\n\n", "t\n u\n\nv\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    // Success is tested apart from the text, so a form wrongly left to the library shows up as
    // such.
    EXPECT_TRUE(DecodeLiteralBlock(c.header, c.raw, &out)) << c.header << c.raw;
    EXPECT_EQ(out, c.text) << c.header << c.raw;
  }
  // Left to the library: indentation indicators, comments after the header,
  // leading empty lines, spaces that would be content (also after the last
  // break), a missing last break, carriage returns, tabs as indentation, a
  // less indented line.
  const std::pair<const char*, const char*> others[] = {
      {"d: |2+", "   k\n"}, {" - |+ # c", "  k\n"}, {"a: |", "\n  x\n"}, {"- |", "  x\n   \n  y\n"},
      {"c: |", "  z"},      {"a: |", "  x\r\n"},    {"a: |", "\tx\n"},   {"a: |", "  x\n y\n"},
      {"a: >", "  x\n"},    {"a: |", "  x\n   "},
  };
  for (const auto& [header, raw] : others) {
    std::string out;
    // In "  x\n   \n  y\n" the middle line has three spaces against an indentation of two, and in
    // "  x\n   " the tail is wider than the block; neither may be taken for an empty line.
    EXPECT_FALSE(DecodeLiteralBlock(header, raw, &out)) << header << raw;
  }
}

TEST(YamlResolverTest, TagNames) {
  // Only the empty name means that no tag was written. The bare prefix, "!" and "!int" are tags
  // that the resolver does not know, which make a scalar text even when it is plain.
  const std::pair<const char*, YamlTag> cases[] = {
      {"", YamlTag::kNone},
      {"tag:yaml.org,2002:str", YamlTag::kStr},
      {"tag:yaml.org,2002:int", YamlTag::kInt},
      {"tag:yaml.org,2002:float", YamlTag::kFloat},
      {"tag:yaml.org,2002:bool", YamlTag::kBool},
      {"tag:yaml.org,2002:null", YamlTag::kNull},
      {"tag:yaml.org,2002:timestamp", YamlTag::kTimestamp},
      {"tag:yaml.org,2002:binary", YamlTag::kBinary},
      {"tag:yaml.org,2002:merge", YamlTag::kMerge},
      {"tag:yaml.org,2002:set", YamlTag::kOther},
      {"tag:yaml.org,2002:", YamlTag::kOther},
      {"!", YamlTag::kOther},
      {"!int", YamlTag::kOther},
  };
  for (const auto& [name, tag] : cases) EXPECT_EQ(TagFromName(name), tag) << name;
}

}  // namespace
}  // namespace quillet::configstore
