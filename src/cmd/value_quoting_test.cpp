// Tests of the double-quoting of listing values: the escapes, and where the
// quotes are closed and reopened so that no byte of the quoting can become
// part of a multibyte character.
#include "cmd/value_quoting.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace quillet::cmd {
namespace {

struct QuotingCase {
  const char* name;
  std::string value;
  std::string written;
};

void PrintTo(const QuotingCase& c, std::ostream* os) { *os << c.name; }

using namespace std::string_literals;

const QuotingCase kQuotingCases[] = {
    {"AsciiIsWrittenAsItIs", "plain text 123 #;'", "plain text 123 #;'"},
    {"EmptyValue", "", ""},
    {"EscapesGetABackslash", "a\\b\"c$d`e", "a\\\\b\\\"c\\$d\\`e"},
    {"NulWithoutLeadByteIsWrittenAsItIs", "a\0b\0"s, "a\0b\0"s},
    {"Utf8BeforeLettersAndBlanksIsUnchanged", "na\xc3\xafve caf\xc3\xa9 \xe4\xb8\xad!",
     "na\xc3\xafve caf\xc3\xa9 \xe4\xb8\xad!"},
    {"LeadByteBeforeEscapeReopensQuotes", "\xe4\xb8\xad$x", "\xe4\xb8\xad\"\"\\$x"},
    {"LeadByteBeforeEveryEscapedCharacter", "\x81\\\x81\"\x81$\x81`",
     "\x81\"\"\\\\\x81\"\"\\\"\x81\"\"\\$\x81\"\"\\`"},
    {"LeadByteBeforeDigitReopensQuotes",
     "\xe2\x82\xac"
     "0",
     "\xe2\x82\xac\"\"0"},
    {"LeadByteBeforeNulReopensQuotes", "\xe4\xb8\xad\0$(x)"s, "\xe4\xb8\xad\"\"\0\\$(x)"s},
    {"NulAfterBoundaryNeedsNoSecond",
     "\x81\0\0"
     "1"s,
     "\x81\"\"\0\0"
     "1"s},
    {"DigitAfterAsciiIsUnchanged", "a0\xc3\xa9x1", "a0\xc3\xa9x1"},
    {"EucTwPrefixAtEndIsSplit", "\xf0\x9f\x8e\xa1", "\xf0\x9f\x8e\"\"\xa1"},
    {"EucTwPrefixBeforeAsciiIsSplit", "\x8e\xb0 x", "\x8e\"\"\xb0 x"},
    {"EucTwPrefixBeforeDigitIsSplitTwice",
     "\x8e\xa1"
     "7",
     "\x8e\"\"\xa1\"\"7"},
    {"EucTwPrefixBeforeLeadByteIsUnchanged", "\x8e\xa1\xc3", "\x8e\xa1\xc3"},
    {"EucTwOtherSecondByteIsUnchanged", "\x8e\xb1", "\x8e\xb1"},
};

class QuotingTest : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(QuotingTest, WritesTheExpectedBytes) {
  std::string written;
  {
    base::Output out(base::Output::StringSink(&written));
    WriteDoubleQuotedValue(GetParam().value, out);
  }
  EXPECT_EQ(written, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Values, QuotingTest, ::testing::ValuesIn(kQuotingCases),
                         quillet::testing::CaseName());

// Plain runs are skipped several bytes at a time: a byte that needs care is
// found at every offset of a long run, and digits and NULs in a run are
// copied.
TEST(QuotingRunsTest, SpecialByteAtEveryOffsetOfALongRun) {
  const std::pair<std::string, std::string> specials[] = {
      {"$", "\\$"},
      {"\\", "\\\\"},
      {"\"", "\\\""},
      {"`", "\\`"},
      {"\xe2\x82\xac"
       "0",
       "\xe2\x82\xac\"\"0"},
  };
  for (size_t at = 0; at < 20; ++at) {
    for (const auto& [special, written] : specials) {
      const std::string before = std::string(at, 'x') + "0\0"s;
      const std::string after(19 - at, 'y');
      std::string out;
      {
        base::Output output(base::Output::StringSink(&out));
        WriteDoubleQuotedValue(before + special + after, output);
      }
      EXPECT_EQ(out, before + written + after) << at << " " << special;
    }
  }
}

}  // namespace
}  // namespace quillet::cmd
