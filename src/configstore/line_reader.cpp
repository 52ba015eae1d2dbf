// Line splitting for the line-based readers. memchr finds line feeds far
// faster than a byte loop; the position of the next line feed is remembered so
// that every byte is searched for it once, whatever the line ends are.
#include "configstore/line_reader.h"

#include <algorithm>
#include <cstring>

namespace quillet::configstore {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The first `c` in source[from, to), or `to`.
size_t find(std::string_view source, char c, size_t from, size_t to) {
  if (from >= to) return to;
  const void* found = std::memchr(source.data() + from, c, to - from);
  return found == nullptr ? to
                          : static_cast<size_t>(static_cast<const char*>(found) - source.data());
}

}  // namespace

base::TextPosition SourceLine::PositionAt(size_t index) const {
  return {number, offset - start + index + 1};
}

std::string SourceLine::FaultAt(size_t index, std::string_view what) const {
  return base::FaultAt(PositionAt(index), what);
}

LineReader::LineReader(std::string_view source, LineOptions options)
    : source_(source), options_(options) {
  if (options_.skip_utf8_bom && source_.starts_with(kUtf8Bom)) next_ = kUtf8Bom.size();
}

size_t LineReader::findLineEnd(size_t from) {
  if (!line_feed_known_ || next_line_feed_ < from) {
    next_line_feed_ = find(source_, '\n', from, source_.size());
    line_feed_known_ = true;
  }
  if (options_.ends == LineEnds::kLineFeed) return next_line_feed_;
  return find(source_, '\r', from, next_line_feed_);
}

bool LineReader::Next(SourceLine* line) {
  if (AtEnd()) return false;
  const size_t begin = next_;
  const size_t end = findLineEnd(begin);
  size_t text_end = end;
  if (end == source_.size()) {
    next_ = end;
  } else if (source_[end] == '\r' && end + 1 < source_.size() && source_[end + 1] == '\n') {
    next_ = end + 2;
  } else {
    next_ = end + 1;
    // "\r\n" seen from its line feed, in the mode where a lone "\r" is text.
    if (source_[end] == '\n' && end > begin && source_[end - 1] == '\r') --text_end;
  }
  ++number_;
  line->text = source_.substr(begin, text_end - begin);
  line->offset = begin;
  line->start = number_ == 1 ? 0 : begin;
  line->number = number_;
  line->ended = end < source_.size();
  return true;
}

size_t LineCountBound(std::string_view source, size_t min_line_bytes) {
  // Counted in blocks into a byte-wide count, which the compiler turns into
  // vector code over byte lanes; a count as wide as the result would widen
  // every byte first, at several times the cost. A block holds at most 255
  // line ends (a byte is at most one) and a whole number of vectors.
  constexpr size_t kBlock = 240;
  size_t ends = 0;
  for (size_t block = 0; block < source.size(); block += kBlock) {
    const std::string_view bytes = source.substr(block, kBlock);
    uint8_t block_ends = 0;
    for (char c : bytes) block_ends += static_cast<uint8_t>((c == '\n') | (c == '\r'));
    ends += block_ends;
  }
  return std::min(ends, source.size() / std::max<size_t>(min_line_bytes, 1)) + 1;
}

}  // namespace quillet::configstore
