// Tests of the double-quoting of listing values: the escapes, and where the
// quotes are closed and reopened so that no byte of the quoting can become
// part of a multibyte character.
#include "cmd/value_quoting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The contract written out one byte at a time, with no runs, words or
// pieces: the reference the fast writer is checked against.
std::string quoteByteByByte(std::string_view value) {
  auto lead = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  auto escaped = [](char c) { return c == '\\' || c == '"' || c == '$' || c == '`'; };
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (escaped(c)) out += '\\';
    out += c;
    if (!lead(c) || i + 1 == value.size()) continue;
    const char next = value[i + 1];
    const unsigned char second = static_cast<unsigned char>(next);
    const bool open_euc_tw = static_cast<unsigned char>(c) == 0x8E && second >= 0xA1 &&
                             second <= 0xB0 && (i + 2 == value.size() || !lead(value[i + 2]));
    if ((next >= '0' && next <= '9') || next == '\0' || escaped(next) || open_euc_tw) out += "\"\"";
  }
  return out;
}

// Values of many lengths, short ones and ones around the pieces the writer
// takes at a time, made of the bytes whose neighbours matter: each is
// written as the byte-by-byte reference writes it.
TEST(QuotingRunsTest, AgreesWithByteByByteReference) {
  const std::string alphabet = "a0\0$\\\"` \x81\x8e\xa1\xb0\xc3z"s;
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  for (size_t n = 4088; n <= 4104; ++n) lengths.push_back(n);
  lengths.push_back(3 * 4096 + 5);
  for (size_t length : lengths) {
    for (int round = 0; round < 20; ++round) {
      std::string value(length, 'x');
      // Mostly plain bytes, so that runs of every length come up.
      for (char& c : value) {
        if (next() % 3 == 0) c = alphabet[next() % alphabet.size()];
      }
      std::string written;
      {
        base::Output out(base::Output::StringSink(&written));
        WriteDoubleQuotedValue(value, out);
      }
      ASSERT_EQ(written, quoteByteByByte(value)) << "length " << length << " round " << round;
    }
  }
}

}  // namespace
}  // namespace quillet::cmd
