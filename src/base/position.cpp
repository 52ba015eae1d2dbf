// Turning offsets and library positions into the shared fault text.
#include "base/position.h"

#include <algorithm>
#include <cstring>

namespace quillet::base {

TextPosition PositionOf(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  TextPosition at;
  size_t line_start = 0;
  // memchr finds line feeds far faster than a byte loop on large files.
  const char* begin = text.data();
  const char* end = begin + offset;
  for (const char* p = begin; p < end;) {
    const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (found == nullptr) break;
    p = static_cast<const char*>(found) + 1;
    ++at.line;
    line_start = static_cast<size_t>(p - begin);
  }
  at.column = offset - line_start + 1;
  return at;
}

TextPosition PositionFrom(size_t line, size_t column, CountsFrom origin) {
  size_t shift = origin == CountsFrom::kZero ? 1 : 0;
  return {std::max<size_t>(line + shift, 1), std::max<size_t>(column + shift, 1)};
}

std::string FaultAt(TextPosition at, std::string_view what) {
  return std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + std::string(what);
}

std::string FaultAt(std::string_view text, size_t offset, std::string_view what) {
  return FaultAt(PositionOf(text, offset), what);
}

}  // namespace quillet::base
