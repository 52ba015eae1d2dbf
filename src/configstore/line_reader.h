// Physical lines of a line-oriented configuration file (INI, Java properties,
// dotenv), blank trimming with a caller-chosen set of blanks, and the
// "LINE:COLUMN: what" fault text for a byte of a line. The line-based readers
// share these so that they split lines, count positions and word faults alike.
#ifndef QUILLET_CONFIGSTORE_LINE_READER_H_
#define QUILLET_CONFIGSTORE_LINE_READER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/position.h"

namespace quillet::configstore {

// Which byte sequences end a line. "\r\n" is always one line end, never two.
enum class LineEnds {
  kLineFeed,                  // "\n" and "\r\n"; a lone "\r" is part of the line
  kLineFeedOrCarriageReturn,  // "\n", "\r\n" and a lone "\r"
};

struct LineOptions {
  LineEnds ends = LineEnds::kLineFeed;
  // Skip a UTF-8 byte-order mark at the start of the source. It still counts
  // in the columns of line 1, as every byte does.
  bool skip_utf8_bom = false;
};

// One physical line.
struct SourceLine {
  std::string_view text;  // the line without its line end
  size_t offset = 0;      // where `text` begins in the source
  size_t start = 0;       // where the physical line begins (before a skipped BOM)
  size_t number = 0;      // counted from 1
  bool ended = false;     // a line end follows (false only for a last line without one)

  // The position of byte `index` of `text`; index == text.size() names the
  // place just after the line's last byte. Columns are bytes counted from 1
  // from the start of the physical line.
  base::TextPosition PositionAt(size_t index) const;
  // The fault "LINE:COLUMN: what" for byte `index` of `text`.
  std::string FaultAt(size_t index, std::string_view what) const;
};

// Reads the physical lines of `source` one at a time, in linear time for any
// mix of line ends. `source` must stay live while the reader is used; the
// lines it returns view into it.
class LineReader {
 public:
  LineReader(std::string_view source, LineOptions options = {});

  // Sets *line to the next line and returns true, or returns false when the
  // source is exhausted. A source that ends with a line end has no empty last
  // line after it; an empty source has no lines.
  bool Next(SourceLine* line);
  bool AtEnd() const { return next_ >= source_.size(); }
  // The number the next line will have (one past the lines read so far).
  size_t next_number() const { return number_ + 1; }

 private:
  size_t findLineEnd(size_t from);

  std::string_view source_;
  LineOptions options_;
  size_t next_ = 0;  // start of the next unread line
  size_t number_ = 0;
  // The first "\n" at or after next_, or source_.size(); kept between calls so
  // that a file of lone "\r" line ends is not rescanned for each line.
  size_t next_line_feed_ = 0;
  bool line_feed_known_ = false;
};

// A bound on the number of lines of `source`, for sizing a list of what
// they hold: line feeds plus carriage returns plus one, but at most one line
// per `min_line_bytes` bytes (plus one), so that a file of mostly empty lines
// does not reserve room for each. One quick pass over the bytes.
size_t LineCountBound(std::string_view source, size_t min_line_bytes);

// A logical line: physical lines joined at continuations (Java properties).
// Where a piece of the joined text came from, so that faults name the
// physical line.
class LogicalLine {
 public:
  std::string_view text() const { return text_; }
  bool copied() const { return !pieces_.empty(); }

  void Start(const SourceLine& line, std::string_view body) {
    text_ = body;
    first_ = line;
    pieces_.clear();
  }
  // Adds the physical line `line`, of which `body` is the part to join.
  void Join(const SourceLine& line, std::string_view body) {
    if (pieces_.empty()) {
      joined_.assign(text_);
      pieces_.push_back({0, first_, indexIn(first_, text_)});
    }
    pieces_.push_back({joined_.size(), line, indexIn(line, body)});
    joined_.append(body);
    text_ = joined_;
  }
  // Drops the continuation backslash at the end of the text.
  void DropLastByte() {
    if (pieces_.empty()) {
      text_.remove_suffix(1);
    } else {
      joined_.pop_back();
      text_ = joined_;
    }
  }

  std::string FaultAt(size_t index, std::string_view what) const {
    auto [line, in_line] = locate(index);
    return line->FaultAt(in_line, what);
  }
  base::TextPosition PositionAt(size_t index) const {
    auto [line, in_line] = locate(index);
    return {line->number, line->offset - line->start + in_line + 1};
  }

 private:
  struct Piece {
    size_t start;  // in the joined text
    SourceLine line;
    size_t index;  // where the piece starts in line.text
  };
  static size_t indexIn(const SourceLine& line, std::string_view part) {
    return static_cast<size_t>(part.data() - line.text.data());
  }
  // The physical line that byte `index` of the text is on, and its index there.
  std::pair<const SourceLine*, size_t> locate(size_t index) const {
    if (pieces_.empty()) return {&first_, indexIn(first_, text_) + index};
    auto after = std::upper_bound(pieces_.begin(), pieces_.end(), index,
                                  [](size_t i, const Piece& piece) { return i < piece.start; });
    const Piece& piece = *(after - 1);
    return {&piece.line, piece.index + index - piece.start};
  }

  std::string_view text_;
  SourceLine first_;
  std::string joined_;
  std::vector<Piece> pieces_;
};

// Blank sets for trimming.
inline constexpr std::string_view kSpaceAndTab = " \t";
// Space, tab and form feed: the blanks of Java properties files.
inline constexpr std::string_view kPropertiesBlanks = " \t\f";
// ASCII white space: space, tab, line feed, vertical tab, form feed, carriage return.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

// Whether `c` is one of the few bytes of `set`. The readers test each byte
// of a line against such sets; std::string_view::find_first_of would make a
// library call per byte.
inline bool OneOf(std::string_view set, char c) {
  for (char member : set) {
    if (member == c) return true;
  }
  return false;
}
// The first byte of `text` from `from` on that is in `set`, or npos.
inline size_t FindOneOf(std::string_view text, std::string_view set, size_t from = 0) {
  for (size_t at = from; at < text.size(); ++at) {
    if (OneOf(set, text[at])) return at;
  }
  return std::string_view::npos;
}

// `text` without leading, trailing or both leading and trailing bytes that are
// in `blanks`. Inline, as the readers trim every line and value: with a
// constant set the byte tests become a few comparisons in place.
inline std::string_view TrimLeadingBlanks(std::string_view text, std::string_view blanks) {
  size_t first = 0;
  while (first < text.size() && OneOf(blanks, text[first])) ++first;
  // An all-blank text gives the empty view at its end, so offsets stay meaningful.
  return {text.data() + first, text.size() - first};
}
inline std::string_view TrimTrailingBlanks(std::string_view text, std::string_view blanks) {
  size_t end = text.size();
  while (end > 0 && OneOf(blanks, text[end - 1])) --end;
  return {text.data(), end};
}
inline std::string_view TrimBlanks(std::string_view text, std::string_view blanks) {
  return TrimTrailingBlanks(TrimLeadingBlanks(text, blanks), blanks);
}

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_LINE_READER_H_
