/*
 * Checks that byte offsets and library positions both end up as the same 1-based line and column,
 * and that the fault text carries them.
 */
#include "base/position.h"

#include <gtest/gtest.h>

namespace quillet::base {
namespace {

TEST(PositionTest, OffsetsBecomeLinesAndColumns) {
  const struct {
    std::string_view text;
    size_t offset;
    size_t line, column;
  } cases[] = {
      {"", 0, 1, 1},      {"abc", 0, 1, 1},       {"abc", 2, 1, 3},     {"abc", 3, 1, 4},
      {"abc", 99, 1, 4},  {"a\nb", 2, 2, 1},      {"a\nbc\n", 4, 2, 3}, {"a\nbc\n", 5, 3, 1},
      {"\r\nx", 2, 2, 1}, {"\xC3\xA9x", 2, 1, 3},  // columns count bytes
  };
  for (const auto& c : cases) {
    TextPosition at = PositionOf(c.text, c.offset);
    EXPECT_EQ(at.line, c.line) << c.text << " @" << c.offset;
    EXPECT_EQ(at.column, c.column) << c.text << " @" << c.offset;
  }
}

TEST(PositionTest, LibraryPositionsSayWhereTheyCountFrom) {
  TextPosition zero = PositionFrom(0, 4, CountsFrom::kZero);
  TextPosition one = PositionFrom(1, 5, CountsFrom::kOne);
  EXPECT_EQ(FaultAt(zero, "x"), "1:5: x");
  EXPECT_EQ(FaultAt(one, "x"), "1:5: x");
  // A library that has no position says 0 where it counts from 1.
  EXPECT_EQ(FaultAt(PositionFrom(0, 0, CountsFrom::kOne), "x"), "1:1: x");
}

TEST(PositionTest, FaultTextNamesLineAndColumn) {
  EXPECT_EQ(FaultAt("{\n  \"a\": ?", 9, "unexpected character"), "2:8: unexpected character");
}

}  // namespace
}  // namespace quillet::base
