// Scanning of Java properties text. Each byte of a line is classed by one
// table lookup, so a line costs a few instructions per byte and no library
// call; only lines with a backslash take the joining and decoding path,
// which works on the logical line as a whole so that an escape may span a
// continuation.
#include "configstore/properties_scanner.h"

#include <algorithm>

#include "base/text.h"
#include "configstore/store.h"

namespace quillet::configstore {
namespace {

// Byte classes, as bits: a byte may end a key, a value and a line at once.
constexpr uint8_t kBlank = 1;
constexpr uint8_t kEndsKey = 2;    // blanks, "=", ":", backslash, line ends
constexpr uint8_t kEndsValue = 4;  // backslash, line ends, "$" (a reference may begin)
constexpr uint8_t kLineEnd = 8;
constexpr uint8_t kDelimiter = 16;  // the key delimiter, when one byte

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

uint8_t byteOf(char c) { return static_cast<uint8_t>(c); }

// The first byte of `text` at or after `at` whose class in `table` is one
// of `classes`, or text.size(). Four bytes a round: one test of the end for
// each four.
inline size_t firstOfClass(const uint8_t* table, std::string_view text, size_t at,
                           uint8_t classes) {
  const size_t size = text.size();
  for (; size - at >= 4; at += 4) {
    if ((table[byteOf(text[at])] & classes) != 0) return at;
    if ((table[byteOf(text[at + 1])] & classes) != 0) return at + 1;
    if ((table[byteOf(text[at + 2])] & classes) != 0) return at + 2;
    if ((table[byteOf(text[at + 3])] & classes) != 0) return at + 3;
  }
  while (at < size && (table[byteOf(text[at])] & classes) == 0) ++at;
  return at;
}

// Whether `text` ends with an odd number of backslashes: a line continuation.
bool continues(std::string_view text) {
  size_t last = text.find_last_not_of('\\');
  size_t backslashes = text.size() - (last == std::string_view::npos ? 0 : last + 1);
  return backslashes % 2 == 1;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the \u escape at text[at] ("\uXXXX"), or -1 if malformed.
int32_t unicodeEscape(std::string_view text, size_t at) {
  if (text.size() - at < 6) return -1;
  int32_t unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    int digit = hexDigit(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

char unescape(char escaped) {
  switch (escaped) {
    case 't':
      return '\t';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 'f':
      return '\f';
    default:
      return escaped;
  }
}

}  // namespace

PropertiesScanner::PropertiesScanner(Tree* tree, std::string_view key_delimiter)
    : tree_(tree), source_(tree->source()), delimiter_(key_delimiter) {
  for (char c : kPropertiesBlanks) classes_[byteOf(c)] |= kBlank | kEndsKey;
  classes_[byteOf('=')] |= kEndsKey;
  classes_[byteOf(':')] |= kEndsKey;
  classes_[byteOf('\\')] |= kEndsKey | kEndsValue;
  classes_[byteOf('\n')] |= kEndsKey | kEndsValue | kLineEnd;
  classes_[byteOf('\r')] |= kEndsKey | kEndsValue | kLineEnd;
  classes_[byteOf('$')] |= kEndsValue;
  // A delimiter that ends a key never stands inside one without an escape.
  if (delimiter_.size() == 1 && (classes_[byteOf(delimiter_[0])] & kEndsKey) == 0) {
    classes_[byteOf(delimiter_[0])] |= kDelimiter;
  }
  // A UTF-8 byte-order mark would otherwise become part of the first key.
  if (source_.starts_with(kUtf8Bom)) next_ = kUtf8Bom.size();
}

bool PropertiesScanner::Next(PropertiesRecord* record) {
  while (next_ < source_.size()) {
    bool found = false;
    if (!scanLine(record, &found)) return false;
    if (found) return true;
  }
  return false;
}

// Reads the physical line at next_ and those it continues; *found says
// whether they held a record (they are not blank or a comment).
bool PropertiesScanner::scanLine(PropertiesRecord* record, bool* found) {
  line_start_ = next_;
  ++number_;
  const size_t body = skipBlanks(line_start_);
  *found = body < source_.size() && (classes_[byteOf(source_[body])] & kLineEnd) == 0 &&
           source_[body] != '#' && source_[body] != '!';
  if (!*found) {
    next_ = pastLineEnd(lineEnd(body));
    return true;
  }
  return scanPlain(body, record) || scanEscaped(body, record);
}

size_t PropertiesScanner::findClass(size_t at, uint8_t classes) const {
  return firstOfClass(classes_.data(), source_, at, classes);
}

// ---- Lines without a backslash

// The record of the line whose key begins at `body`, if the line has no
// backslash; false, with nothing consumed, if it has one.
bool PropertiesScanner::scanPlain(size_t body, PropertiesRecord* record) {
  const size_t key_end = scanPlainKey(body);
  if (key_end < source_.size() && source_[key_end] == '\\') return false;
  const size_t value_start = separatorEnd(key_end);
  size_t value_end = 0;
  if (!scanPlainValue(value_start, &value_end, &record->refers)) return false;
  record->key = source_.substr(body, key_end - body);
  record->value = source_.substr(value_start, value_end - value_start);
  if (delimiter_.size() != 1) SplitKeyInto(record->key, delimiter_, &path_);
  record->path = &path_;
  record->at = positionAt(body);
  next_ = pastLineEnd(value_end);
  return true;
}

// Where the key from `at` ends; splits it into path_ on a one-byte delimiter
// as it goes.
size_t PropertiesScanner::scanPlainKey(size_t at) {
  path_.clear();
  // Locals, which the stores into path_ cannot change.
  const uint8_t* table = classes_.data();
  const std::string_view text = source_;
  size_t element = at;
  for (;;) {
    at = firstOfClass(table, text, at, kEndsKey | kDelimiter);
    if (at == text.size() || (table[byteOf(text[at])] & kEndsKey) != 0) break;
    path_.emplace_back(text.data() + element, at - element);
    element = ++at;
  }
  path_.emplace_back(text.data() + element, at - element);
  return at;
}

// Sets *end to where the value from `at` ends, at its line end, and
// *refers to whether it holds "${"; false if a backslash comes first.
bool PropertiesScanner::scanPlainValue(size_t at, size_t* end, bool* refers) {
  *refers = false;
  for (;; ++at) {
    at = findClass(at, kEndsValue);
    if (at == source_.size() || source_[at] != '$') break;
    if (at + 1 < source_.size() && source_[at + 1] == '{') *refers = true;
  }
  *end = at;
  return at == source_.size() || source_[at] != '\\';
}

// Past the blanks, at most one "=" or ":", and the blanks again after a key.
size_t PropertiesScanner::separatorEnd(size_t at) const {
  at = skipBlanks(at);
  if (at < source_.size() && (source_[at] == '=' || source_[at] == ':')) ++at;
  return skipBlanks(at);
}

size_t PropertiesScanner::skipBlanks(size_t at) const {
  while (at < source_.size() && (classes_[byteOf(source_[at])] & kBlank) != 0) ++at;
  return at;
}

// The first line end at or after `at`, or the end of the source.
size_t PropertiesScanner::lineEnd(size_t at) const { return findClass(at, kLineEnd); }

// Where the next line begins after the line end at `end`; "\r\n" is one.
size_t PropertiesScanner::pastLineEnd(size_t end) const {
  if (end == source_.size()) return end;
  if (source_[end] == '\r' && end + 1 < source_.size() && source_[end + 1] == '\n') return end + 2;
  return end + 1;
}

// Columns count bytes from the start of the physical line; a skipped
// byte-order mark counts in line 1.
base::TextPosition PropertiesScanner::positionAt(size_t at) const {
  const size_t line_begins = number_ == 1 ? 0 : line_start_;
  return {number_, at - line_begins + 1};
}

// ---- Lines with a backslash

// The record of the logical line that begins on the current physical line,
// whose key begins at `body`.
bool PropertiesScanner::scanEscaped(size_t body, PropertiesRecord* record) {
  const size_t end = lineEnd(body);
  SourceLine line;
  line.text = source_.substr(line_start_, end - line_start_);
  line.offset = line_start_;
  line.start = number_ == 1 ? 0 : line_start_;
  line.number = number_;
  line.ended = end < source_.size();
  next_ = pastLineEnd(end);
  logical_.Start(line, source_.substr(body, end - body));
  return joinContinuations(line) && parseLogicalLine(record);
}

// The physical line at next_, as the current line.
bool PropertiesScanner::nextLine(SourceLine* line) {
  if (next_ >= source_.size()) return false;
  line_start_ = next_;
  ++number_;
  const size_t end = lineEnd(next_);
  line->text = source_.substr(line_start_, end - line_start_);
  line->offset = line_start_;
  line->start = line_start_;  // never line 1, which a logical line starts
  line->number = number_;
  line->ended = end < source_.size();
  next_ = pastLineEnd(end);
  return true;
}

// Joins the lines that continue the logical line begun on `line`.
bool PropertiesScanner::joinContinuations(SourceLine line) {
  while (continues(logical_.text())) {
    if (!line.ended) {
      fault_ = logical_.FaultAt(logical_.text().size() - 1, "backslash at the end of the file");
      return false;
    }
    logical_.DropLastByte();
    // A continuation into the end of the file, or into an empty line, ends
    // the logical line.
    if (!nextLine(&line)) return true;
    std::string_view body = TrimLeadingBlanks(line.text, kPropertiesBlanks);
    if (body.empty()) return true;
    logical_.Join(line, body);
  }
  return true;
}

bool PropertiesScanner::parseLogicalLine(PropertiesRecord* record) {
  std::string_view text = logical_.text();
  size_t key_end = 0;
  while (key_end < text.size()) {
    char c = text[key_end];
    if (c == '\\') {
      key_end += 2;  // the escaped byte is part of the key whatever it is
      continue;
    }
    if ((classes_[byteOf(c)] & kEndsKey) != 0) break;
    ++key_end;
  }
  key_end = std::min(key_end, text.size());
  size_t value_start = key_end;
  while (value_start < text.size() && OneOf(kPropertiesBlanks, text[value_start])) ++value_start;
  if (value_start < text.size() && (text[value_start] == '=' || text[value_start] == ':')) {
    ++value_start;
  }
  while (value_start < text.size() && OneOf(kPropertiesBlanks, text[value_start])) ++value_start;

  if (!decode(0, key_end, &record->key)) return false;
  if (!decode(value_start, text.size(), &record->value)) return false;
  record->refers = record->value.find("${") != std::string_view::npos;
  SplitKeyInto(record->key, delimiter_, &path_);
  record->path = &path_;
  record->at = logical_.PositionAt(0);
  return true;
}

// Decodes logical_.text()[begin, end) into *out, which then views into
// the source or into the tree's memory.
bool PropertiesScanner::decode(size_t begin, size_t end, std::string_view* out) {
  std::string_view text = logical_.text().substr(0, end);
  std::string_view part = text.substr(begin);
  if (part.find('\\') == std::string_view::npos) {
    *out = logical_.copied() ? tree_->CopyText(part) : part;
    return true;
  }
  decoded_.clear();
  int32_t high_surrogate = -1;  // a \u high surrogate waiting for its pair
  for (size_t i = begin; i < end; ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 == end) {
      flushSurrogate(&high_surrogate);
      decoded_.push_back(c);
      continue;
    }
    char escaped = text[++i];
    if (escaped != 'u') {
      flushSurrogate(&high_surrogate);
      decoded_.push_back(unescape(escaped));
      continue;
    }
    int32_t unit = unicodeEscape(text, i - 1);
    if (unit < 0) {
      fault_ = logical_.FaultAt(i - 1, "malformed \\uXXXX escape");
      return false;
    }
    i += 4;
    appendUnit(unit, &high_surrogate);
  }
  flushSurrogate(&high_surrogate);
  *out = tree_->CopyText(decoded_);
  return true;
}

// Appends one UTF-16 code unit from a \u escape: a surrogate pair becomes
// one character, a surrogate without its pair U+FFFD.
void PropertiesScanner::appendUnit(int32_t unit, int32_t* high_surrogate) {
  if (unit >= 0xDC00 && unit <= 0xDFFF && *high_surrogate >= 0) {
    base::AppendRune(&decoded_, 0x10000 + ((*high_surrogate - 0xD800) << 10) + (unit - 0xDC00));
    *high_surrogate = -1;
    return;
  }
  flushSurrogate(high_surrogate);
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    *high_surrogate = unit;
  } else {
    base::AppendRune(&decoded_, unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
}

void PropertiesScanner::flushSurrogate(int32_t* high_surrogate) {
  if (*high_surrogate < 0) return;
  base::AppendRune(&decoded_, 0xFFFD);
  *high_surrogate = -1;
}

}  // namespace quillet::configstore
