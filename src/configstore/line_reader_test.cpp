#include "configstore/line_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::configstore {
namespace {

// Every line as "NUMBER@OFFSET:TEXT", with "$" after lines that had a line end.
std::string lines(std::string_view source, LineOptions options) {
  LineReader reader(source, options);
  std::string out;
  SourceLine line;
  while (reader.Next(&line)) {
    // The offset has to lead back to the same bytes of the source, also after a skipped byte-order
    // mark or a two-byte line end.
    EXPECT_EQ(source.substr(line.offset, line.text.size()), line.text);
    out += std::to_string(line.number) + "@" + std::to_string(line.offset) + ":" +
           std::string(line.text) + (line.ended ? "$" : "") + " ";
  }
  EXPECT_TRUE(reader.AtEnd());
  return out;
}

constexpr LineOptions kLf = {.ends = LineEnds::kLineFeed};
constexpr LineOptions kLfOrCr = {.ends = LineEnds::kLineFeedOrCarriageReturn};

TEST(LineReaderTest, SplitsLines) {
  struct Case {
    const char* name;
    std::string source;
    LineOptions options;
    std::string expected;
  };
  // Offsets show how many bytes each line end took. In "a\rb\r\nc\nd" with lone "\r" as an end,
  // the lines begin at 0, 2, 5 and 7, since "\r\n" takes two bytes. With line feeds only, a "\r"
  // is dropped from the text only when "\n" follows it, so "a\r" keeps its last byte.
  const Case cases[] = {
      {"empty source has no lines", "", kLf, ""},
      {"last line without end", "a\nb", kLf, "1@0:a$ 2@2:b "},
      {"final line end adds no empty line", "a\n", kLf, "1@0:a$ "},
      {"empty lines count", "\n\na", kLf, "1@0:$ 2@1:$ 3@2:a "},
      {"crlf is one end", "a\r\nb\r\n", kLf, "1@0:a$ 2@3:b$ "},
      {"lone cr is text by default", "a\rb\n", kLf, "1@0:a\rb$ "},
      {"lone cr is text at the end", "a\r", kLf, "1@0:a\r "},
      {"lone cr ends a line when asked", "a\rb\r\nc\nd", kLfOrCr, "1@0:a$ 2@2:b$ 3@5:c$ 4@7:d "},
      {"cr at the very end", "a\r", kLfOrCr, "1@0:a$ "},
      {"cr then lf of the next line is crlf", "\r\n\r", kLfOrCr, "1@0:$ 2@2:$ "},
      {"only carriage returns", "a\r\rb", kLfOrCr, "1@0:a$ 2@2:$ 3@3:b "},
      {"bom kept unless skipped", "\xEF\xBB\xBFk", kLf, "1@0:\xEF\xBB\xBFk "},
      {"bom skipped", "\xEF\xBB\xBFk\nx", {.skip_utf8_bom = true}, "1@3:k$ 2@5:x "},
      {"bom alone", "\xEF\xBB\xBF", {.skip_utf8_bom = true}, ""},
      {"bom only at the start",
       "a\n\xEF\xBB\xBF",
       {.skip_utf8_bom = true},
       "1@0:a$ 2@2:\xEF\xBB\xBF "},
  };
  for (const Case& c : cases) EXPECT_EQ(lines(c.source, c.options), c.expected) << c.name;
}

TEST(LineReaderTest, ManyLoneCarriageReturnsAreReadInOnePass) {
  // A cached line-feed position keeps this linear; a rescan per line would
  // take minutes for this size.
  std::string source(2'000'000, '\r');
  source += "\nlast";
  LineReader reader(source, kLfOrCr);
  SourceLine line;
  size_t count = 0;
  while (reader.Next(&line)) ++count;
  // The last "\r" pairs with the "\n", so two million carriage returns give two million empty
  // lines, and "last" is one more. A Next that returns false leaves the line untouched, which is
  // why its text can still be read here.
  EXPECT_EQ(count, 2'000'001u);
  EXPECT_EQ(line.text, "last");
}

TEST(LineReaderTest, FaultsNameLineAndColumn) {
  LineReader reader("first\n  second\r\nthird", kLf);
  SourceLine line;
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line.FaultAt(0, "bad"), "1:1: bad");
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line.FaultAt(2, "bad"), "2:3: bad");
  // The text has 8 bytes without its "\r\n", so the index just past it is column 9.
  EXPECT_EQ(line.FaultAt(line.text.size(), "at end"), "2:9: at end");
  EXPECT_EQ(line.PositionAt(2).line, 2u);
  EXPECT_EQ(line.PositionAt(2).column, 3u);
  EXPECT_EQ(reader.next_number(), 3u);
}

TEST(LineReaderTest, FaultColumnsCountASkippedBom) {
  LineReader reader("\xEF\xBB\xBF[x\na", {.skip_utf8_bom = true});
  SourceLine line;
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line.FaultAt(1, "what"), "1:5: what");
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line.FaultAt(0, "what"), "2:1: what");
}

TEST(LineReaderTest, FaultLinesFollowLoneCarriageReturns) {
  LineReader reader("a\rb\rc", kLfOrCr);
  SourceLine line;
  while (reader.Next(&line)) {
  }
  EXPECT_EQ(line.FaultAt(0, "x"), "3:1: x");
}

TEST(LineReaderTest, Trims) {
  EXPECT_EQ(TrimBlanks(" \t a b \t ", kSpaceAndTab), "a b");
  // A form feed is not in this set, so it stops the trimming at both ends and shields the space
  // behind it.
  EXPECT_EQ(TrimBlanks("\f a\f", kSpaceAndTab), "\f a\f");
  EXPECT_EQ(TrimBlanks("\f a\f", kPropertiesBlanks), "a");
  EXPECT_EQ(TrimBlanks("\r\v x \n", kAsciiSpace), "x");
  EXPECT_EQ(TrimLeadingBlanks("  a  ", kSpaceAndTab), "a  ");
  EXPECT_EQ(TrimTrailingBlanks("  a  ", kSpaceAndTab), "  a");
  EXPECT_EQ(TrimBlanks("", kSpaceAndTab), "");
  // An all-blank text trims to the empty view at its end, so pointer
  // arithmetic against the line still gives a column.
  std::string_view blank = "a   ";
  std::string_view rest = TrimLeadingBlanks(blank.substr(1), kSpaceAndTab);
  EXPECT_TRUE(rest.empty());
  EXPECT_EQ(rest.data(), blank.data() + blank.size());
}

TEST(LineReaderTest, LineCountBoundHoldsEveryLineWithinItsCap) {
  struct Case {
    std::string_view source;
    size_t min_line_bytes;
    size_t bound;
  };
  const Case cases[] = {
      {"", 8, 1},
      {"a=1", 1, 1},
      {"a=1\nb=2\n", 1, 3},
      {"a=1\r\nb=2\rc", 1, 4},     // "\r\n" counts twice: still a bound
      {"\n\n\n\n\n\n\n\n", 4, 3},  // capped at one line per 4 bytes, plus one
      {"x\n", 0, 2},               // a zero minimum is taken as one byte
  };
  // The cap can fall below the real number of lines: eight line feeds at 4 bytes per line give
  // min(8, 2) + 1 = 3, though there are eight empty lines. The result suits reserving room, not
  // limiting a loop.
  for (const Case& c : cases) {
    EXPECT_EQ(LineCountBound(c.source, c.min_line_bytes), c.bound) << c.source;
  }
}

// The count is kept per block of bytes in a byte-wide counter: blocks full of
// line ends, and line ends on both sides of a block's edge, must all count.
TEST(LineReaderTest, LineCountBoundCountsAcrossBlocksFullOfLineEnds) {
  for (size_t size : {239, 240, 241, 255, 256, 480, 1000, 4099}) {
    const std::string line_feeds(size, '\n');
    EXPECT_EQ(LineCountBound(line_feeds, 1), size + 1) << size;
    std::string mixed;
    for (size_t i = 0; i < size; ++i) mixed.push_back("\r\nx"[i % 3]);
    const size_t ends = size - size / 3;
    EXPECT_EQ(LineCountBound(mixed, 1), ends + 1) << size;
  }
}

}  // namespace
}  // namespace quillet::configstore
