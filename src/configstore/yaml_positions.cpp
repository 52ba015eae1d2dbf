// The YAML reader's positions: counting the lines of released source, a
// word at a time, and placing library marks and faults in what is kept.
#include "configstore/yaml_positions.h"

#include <cstdint>

#include "base/byte_words.h"
#include "base/position.h"
#include "base/text.h"

namespace quillet::configstore {
namespace {

// The byte offset of a library position: line and column counted from 1,
// the column in characters; lines end at "\n", "\r\n" or "\r".
size_t offsetOf(std::string_view text, int line, int column) {
  size_t at = 0;
  for (int current = 1; current < line && at < text.size();) {
    char c = text[at++];
    if (c == '\r' && at < text.size() && text[at] == '\n') ++at;
    if (c == '\n' || c == '\r') ++current;
  }
  for (int current = 1; current < column && at < text.size(); ++current) {
    if (text[at] == '\n' || text[at] == '\r') break;
    size_t length = 1;
    base::DecodeRune(text.substr(at), &length);
    at += length;
  }
  return at;
}

// How many bytes of `text` are "\n", eight at a time: a run of released
// lines is counted this way, all of a large file in all.
size_t countLineFeeds(std::string_view text) {
  size_t count = 0;
  size_t at = 0;
  for (; text.size() - at >= sizeof(uint64_t); at += sizeof(uint64_t)) {
    const uint64_t word = base::LoadWord(text.data() + at);
    const uint64_t diff = word ^ (base::kByteOnes * '\n');
    // Exact per byte: the high bit of each byte of diff is cleared first,
    // so no subtraction borrows from its neighbour.
    const uint64_t zero =
        ~(((diff & ~base::kByteHighBits) + ~base::kByteHighBits) | diff) & base::kByteHighBits;
    // Each byte of zero >> 7 is 0 or 1; the product sums them in its top
    // byte. A popcount would be a library call in a build for any amd64.
    count += static_cast<size_t>(((zero >> 7) * base::kByteOnes) >> 56);
  }
  for (; at < text.size(); ++at) count += text[at] == '\n' ? 1 : 0;
  return count;
}

// Line breaks that are a "\r" alone, which the library counts as lines.
size_t loneReturns(std::string_view text) {
  size_t count = 0;
  for (size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1)) {
    if (at + 1 == text.size() || text[at + 1] != '\n') ++count;
  }
  return count;
}

}  // namespace

void SourcePositions::releaseLinesBefore(size_t offset) {
  next_release_ = offset + step_;
  std::string_view behind = source_.substr(counted_, offset - step_ - counted_);
  size_t last_break = behind.rfind('\n');
  if (last_break == std::string_view::npos) return;
  behind = behind.substr(0, last_break + 1);
  size_t breaks = countLineFeeds(behind);
  line_feeds_ += breaks;
  library_lines_ += breaks + loneReturns(behind);
  counted_ += behind.size();
  tree_->ReleaseSource(counted_);
}

size_t SourcePositions::OffsetOf(int line, int column) const {
  if (line <= 0 || static_cast<size_t>(line) <= library_lines_) return counted_;
  int line_in_kept = line - static_cast<int>(library_lines_);
  return counted_ + offsetOf(source_.substr(counted_), line_in_kept, column);
}

std::string SourcePositions::FaultAt(size_t offset, std::string_view what) const {
  std::string_view kept = source_.substr(counted_);
  base::TextPosition at = base::PositionOf(kept, offset < counted_ ? 0 : offset - counted_);
  at.line += line_feeds_;
  return base::FaultAt(at, what);
}

}  // namespace quillet::configstore
