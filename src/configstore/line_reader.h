// Physical lines of a line-oriented configuration file (INI, Java properties,
// dotenv), blank trimming with a caller-chosen set of blanks, and the
// "LINE:COLUMN: what" fault text for a byte of a line. The line-based readers
// share these so that they split lines, count positions and word faults alike.
#ifndef QUILLET_CONFIGSTORE_LINE_READER_H_
#define QUILLET_CONFIGSTORE_LINE_READER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
  // Where the next line begins in the source, and where its columns count
  // from (the source's start for line 1, so that a skipped BOM still counts).
  size_t next_offset() const { return next_; }
  size_t next_start() const { return number_ == 0 ? 0 : next_; }
  // For a caller that scanned the next line itself: counts it as read and
  // continues at `after`, which must be just past that line's line end (or
  // the end of the source). The caller is responsible for finding the same
  // line end that Next would have found.
  void SkipLine(size_t after) {
    next_ = after;
    ++number_;
  }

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

// The fast scans of plain lines: a reader gives every byte a set of class
// bits, and a scan runs until (or while) a byte has one of the classes asked
// for. One table lookup per byte, with no branch per class.
class ByteClasses {
 public:
  constexpr explicit ByteClasses(const std::array<uint8_t, 256>& classes) : classes_(classes) {}

  uint8_t Of(char c) const { return classes_[static_cast<uint8_t>(c)]; }
  // The first byte in [p, end) with a class in `stop`, or end.
  const char* SkipUntil(const char* p, const char* end, uint8_t stop) const {
    while (p < end && (Of(*p) & stop) == 0) ++p;
    return p;
  }
  // The first byte in [p, end) with none of `classes`, or end.
  const char* SkipWhile(const char* p, const char* end, uint8_t classes) const {
    while (p < end && (Of(*p) & classes) != 0) ++p;
    return p;
  }

 private:
  std::array<uint8_t, 256> classes_;
};

// Blank sets for trimming.
inline constexpr std::string_view kSpaceAndTab = " \t";
// Space, tab and form feed: the blanks of Java properties files.
inline constexpr std::string_view kPropertiesBlanks = " \t\f";
// ASCII white space: space, tab, line feed, vertical tab, form feed, carriage return.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

// `text` without leading, trailing or both leading and trailing bytes that are
// in `blanks`.
std::string_view TrimLeadingBlanks(std::string_view text, std::string_view blanks);
std::string_view TrimTrailingBlanks(std::string_view text, std::string_view blanks);
std::string_view TrimBlanks(std::string_view text, std::string_view blanks);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_LINE_READER_H_
