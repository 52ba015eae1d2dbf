// Positions in text for error messages. Every reader reports a fault as
// "LINE:COLUMN: what", lines and columns counted from 1 and columns in
// bytes; the store puts the file name in front. Libraries that count from 0
// or from 1 hand their numbers over as they come and say which.
#ifndef QUILLET_BASE_POSITION_H_
#define QUILLET_BASE_POSITION_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::base {

// A line and a column, both counted from 1; the column in bytes.
struct TextPosition {
  size_t line = 1;
  size_t column = 1;
};

// Where byte `offset` of `text` stands. Lines end at "\n"; an offset at or
// past the end names the place just after the last byte.
TextPosition PositionOf(std::string_view text, size_t offset);

// How a library counts its lines and columns.
enum class CountsFrom { kZero, kOne };

// A library's line and column, turned into a TextPosition.
TextPosition PositionFrom(size_t line, size_t column, CountsFrom origin);

// The reader message for a fault: "LINE:COLUMN: what".
std::string FaultAt(TextPosition at, std::string_view what);
// The same for byte `offset` of `text`.
std::string FaultAt(std::string_view text, size_t offset, std::string_view what);

}  // namespace quillet::base

#endif  // QUILLET_BASE_POSITION_H_
