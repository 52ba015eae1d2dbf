/*
 * Covers quoting, case mapping, trimming and the UTF-8 codec beneath them. Inputs are spelled as
 * raw bytes, so malformed sequences can be tested beside valid ones. Much of it pins how invalid
 * bytes survive: escaped by quoting, left alone by mapping and trimming.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace quillet::base {
namespace {

struct QuoteCase {
  const char* name;
  std::string input;
  std::string quoted;
};

TEST(QuoteTest, EscapesLikeMessageFormat) {
  // The NUL row passes an explicit length, since a plain literal would end at the zero byte.
  // Literals are split where a letter such as "b" follows a hex escape, because the compiler would
  // read it as another hex digit.
  const QuoteCase cases[] = {
      {"plain", "enviroment", "\"enviroment\""},
      {"empty", "", "\"\""},
      {"quote_and_backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"named_controls", "\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {"other_control", std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"nul", std::string("a\0b", 3), "\"a\\x00b\""},
      {"printable_utf8", "caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      {"nbsp_not_printable",
       "a\xc2\xa0"
       "b",
       "\"a\\u00a0b\""},
      {"invalid_byte", "a\xff", "\"a\\xff\""},
      {"truncated_sequence", "\xe2\x82", "\"\\xe2\\x82\""},
      {"surrogate_bytes", "\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
      {"astral_private_use", "\xf3\xb0\x80\x80", "\"\\U000f0000\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.input), c.quoted) << c.name;
}

TEST(CaseTest, MapsCharacterByCharacter) {
  EXPECT_EQ(ToLower("DeFaults"), "defaults");
  EXPECT_EQ(ToLower("\xc3\x89T\xc3\x89"), "\xc3\xa9t\xc3\xa9");  // ÉTÉ
  EXPECT_EQ(ToUpper("app_host"), "APP_HOST");
  EXPECT_EQ(ToUpper("stra\xc3\x9f"
                    "e"),
            "STRA\xc3\x9f"
            "E");  // ß has no simple upper
  EXPECT_EQ(ToLower("A\xff"
                    "B"),
            "a\xff"
            "b");  // invalid bytes kept
  EXPECT_EQ(ToUpper("\xc3\xa9"), "\xc3\x89");
}

TEST(CaseTest, IsLowerAgreesWithToLower) {
  for (std::string s : {"", "dev", "Dev", "caf\xc3\xa9", "CAF\xc3\x89", "a\xff", "a.b_c-1"}) {
    // The expected value comes from ToLower itself, so the shortcut is held to the full mapping.
    EXPECT_EQ(IsLower(s), ToLower(s) == s) << s;
  }
}

TEST(TrimTest, RemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(TrimUnicodeSpace(" \t\n\v\f\r./a.json\r\n "), "./a.json");
  EXPECT_EQ(TrimUnicodeSpace("\xc2\x85"
                             "a\xc2\xa0"),
            "a");
  // U+3000 in front and U+2028 behind are removed, while the space between the words stays.
  EXPECT_EQ(TrimUnicodeSpace("\xe3\x80\x80"
                             "a b\xe2\x80\xa8"),
            "a b");
  EXPECT_EQ(TrimUnicodeSpace("   "), "");
  EXPECT_EQ(TrimUnicodeSpace("\xe2\x80\x8b"
                             "a"),
            "\xe2\x80\x8b"
            "a");  // zero width space is not space
  EXPECT_EQ(TrimUnicodeSpace("a\xff"), "a\xff");
}

TEST(RuneTest, RejectsOverlongSurrogatesAndOutOfRange) {
  size_t length = 0;
  // An overlong "/", which would decode to 0x2F.
  EXPECT_EQ(DecodeRune("\xc0\xaf", &length), -1);
  EXPECT_EQ(length, 1u);
  // These bytes would give U+D800, the first surrogate.
  EXPECT_EQ(DecodeRune("\xed\xa0\x80", &length), -1);
  // This would give 0x110000, one past the last code point, though 0xF4 is an accepted lead byte.
  EXPECT_EQ(DecodeRune("\xf4\x90\x80\x80", &length), -1);
  EXPECT_EQ(DecodeRune("\xf0\x9f\x98\x80", &length), 0x1F600);
  EXPECT_EQ(length, 4u);
  std::string encoded;
  AppendRune(&encoded, 0x1F600);
  EXPECT_EQ(encoded, "\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace quillet::base
