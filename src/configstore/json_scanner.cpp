// JsonScanner: blanks, strings, numbers and literals of JSON text. Strings
// without escapes or invalid UTF-8 stay views into the source.
#include "configstore/json_scanner.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstring>
#include <string>

#include "base/byte_words.h"
#include "base/hash.h"
#include "base/position.h"
#include "base/text.h"

namespace quillet::configstore {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  char lower = static_cast<char>(c | 0x20);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// The four hex digits at p as a number, or -1.
int32_t hex4(const char* p) {
  int32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = hexValue(p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The first byte at or after p that ends a plain run inside a string: a quote,
// a backslash, a control byte or a non-ASCII byte. Eight bytes at a time; the
// lowest flagged byte of a word is exact (borrows only carry upwards).
const char* skipPlain(const char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    for (;; p += 8) {
      const uint64_t word = base::LoadWord(p);
      // A byte below 0x20 borrows into its high bit, as a zero byte does.
      const uint64_t flagged = base::MarkBytes(word, '"') | base::MarkBytes(word, '\\') |
                               ((word - base::kByteOnes * 0x20) & base::kByteHighBits) |
                               (word & base::kByteHighBits);
      if (flagged != 0) return p + std::countr_zero(flagged) / 8;
    }
  }
  while (true) {
    auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
    ++p;
  }
}

// Whether a number that does not fit a double is too large (rather than too
// small): the place value of its first significant digit plus its exponent.
bool tooLarge(const char* p, const char* end) {
  if (*p == '-') ++p;
  const char* int_start = p;
  while (p < end && isDigit(*p)) ++p;
  long long place = 0;
  bool found = false;
  for (const char* q = int_start; q < p && !found; ++q) {
    if (*q != '0') place = p - q - 1, found = true;
  }
  if (p < end && *p == '.') {
    const char* frac = ++p;
    while (p < end && isDigit(*p)) ++p;
    for (const char* q = frac; q < p && !found; ++q) {
      if (*q != '0') place = -(q - frac) - 1, found = true;
    }
  }
  long long exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    for (; p < end; ++p) {
      if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return place + exponent >= 0;
}

}  // namespace

bool DecimalToDouble(std::string_view number, double* out) {
  const char* end = number.data() + number.size();
  auto [stop, code] = std::from_chars(number.data(), end, *out);
  assert(code == std::errc::result_out_of_range || (code == std::errc() && stop == end));
  (void)stop;
  if (code == std::errc::result_out_of_range) {
    if (tooLarge(number.data(), end)) return false;
    *out = number.front() == '-' ? -0.0 : 0.0;
  }
  return true;
}

JsonScanner::JsonScanner(Tree* tree, JsonNumbers numbers)
    : tree_(tree),
      numbers_(numbers),
      begin_(tree->source().data()),
      end_(begin_ + tree->source().size()),
      p_(begin_) {}

bool JsonScanner::LooksAt(std::string_view word) const {
  return std::memcmp(p_, word.data(), word.size()) == 0;
}

bool JsonScanner::FailAt(const char* at, std::string_view what) {
  if (fault_.empty()) fault_ = base::FaultAt(positionOf(at), what);
  return false;
}

// Lines before counted_ were counted before their bytes were released; the
// rest of the source is still there to count.
base::TextPosition JsonScanner::positionOf(const char* at) const {
  size_t offset = static_cast<size_t>(at - begin_);
  assert(offset >= counted_);
  std::string_view rest(begin_ + counted_, static_cast<size_t>(end_ - begin_) - counted_);
  base::TextPosition position = base::PositionOf(rest, offset - counted_);
  if (position.line == 1) position.column += counted_ - counted_line_start_;
  position.line += counted_lines_;
  return position;
}

void JsonScanner::CopyTextAndRelease(size_t step) {
  release_step_ = std::max<size_t>(step, 1);
  next_release_ = p_ + release_step_;
  names_.assign(kNameCache, CachedName());
}

bool JsonScanner::ScanMemberName(Node* out) {
  naming_ = !names_.empty();
  bool scanned = ScanString(out);
  naming_ = false;
  return scanned;
}

// A copy of `text` in the tree; member names come from the cache of recent
// names when one matches, so a name repeated in every map is stored once. A
// name that was matched since it was cached survives one miss in its slot
// (a second chance), so names that are all different do not push out those
// that repeat.
Node JsonScanner::keep(std::string_view text) {
  if (!naming_) return tree_->NewText(text);
  const uint64_t hash = base::HashText(text);
  CachedName& cached = names_[hash & (kNameCache - 1)];
  const auto check = static_cast<uint32_t>(hash >> 32);
  if (cached.check == check && cached.text == text) {
    cached.matched = true;
    return Node::Text(cached.text);
  }
  if (cached.matched) {
    cached.matched = false;
    return tree_->NewText(text);
  }
  cached.text = tree_->CopyText(text);
  cached.check = check;
  return Node::Text(cached.text);
}

// Counts the lines of the bytes about to go, then releases them. Called at
// the start of a token, so no fault is reported before this point later.
void JsonScanner::releaseBehind() {
  const char* upto = p_;
  for (const char* p = begin_ + counted_; p < upto;) {
    const void* found = std::memchr(p, '\n', static_cast<size_t>(upto - p));
    if (found == nullptr) break;
    p = static_cast<const char*>(found) + 1;
    ++counted_lines_;
    counted_line_start_ = static_cast<size_t>(p - begin_);
  }
  counted_ = static_cast<size_t>(upto - begin_);
  tree_->ReleaseSource(counted_);
  next_release_ = p_ + release_step_;
}

void JsonScanner::skipBlanks() {
  ++p_;
  // Indentation comes in runs of blanks: pass them eight at a time.
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kBlanks = 0x2020202020202020ULL;
    for (;;) {
      uint64_t word;
      std::memcpy(&word, p_, 8);
      uint64_t other = word ^ kBlanks;
      if (other != 0) {
        p_ += std::countr_zero(other) / 8;
        break;
      }
      p_ += 8;
    }
  }
  while (isSpace(*p_)) ++p_;
}

bool JsonScanner::ScanScalar(Node* out) {
  switch (*p_) {
    case '"':
      return ScanString(out);
    case 't':
      return scanLiteral("true", Node::Bool(true), out);
    case 'f':
      return scanLiteral("false", Node::Bool(false), out);
    case 'n':
      return scanLiteral("null", Node(), out);
    default:
      break;
  }
  if (*p_ == '-' || isDigit(*p_)) return ScanNumber(out);
  if (p_ == end_) return FailAt(p_, "unexpected end of input");
  return FailAt(p_, "unexpected character where a value should be");
}

bool JsonScanner::scanLiteral(std::string_view word, Node node, Node* out) {
  if (std::memcmp(p_, word.data(), word.size()) != 0) {
    return FailAt(p_, "invalid literal");
  }
  p_ += word.size();
  *out = node;
  return true;
}

bool JsonScanner::ScanNumber(Node* out) {
  const char* start = p_;
  const char* p = p_;
  bool negative = *p == '-';
  if (negative) ++p;
  uint64_t whole = 0;
  const char* digits = p;
  if (*p == '0') {
    ++p;
  } else if (isDigit(*p)) {
    do whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
    while (isDigit(*p));
  } else {
    return FailAt(p, "invalid number");
  }
  bool plain = true;
  if (*p == '.') {
    plain = false;
    if (!isDigit(*++p)) return FailAt(p, "invalid number: no digit after the decimal point");
    while (isDigit(*p)) ++p;
  }
  if (*p == 'e' || *p == 'E') {
    plain = false;
    if (*++p == '+' || *p == '-') ++p;
    if (!isDigit(*p)) return FailAt(p, "invalid number: no digit in the exponent");
    while (isDigit(*p)) ++p;
  }
  p_ = p;
  if (plain && numbers_ == JsonNumbers::kWholeAsInt) return wholeNumber(digits, p, negative, out);
  // Up to 15 digits every whole number is exact as a double.
  if (plain && p - digits <= 15) {
    auto value = static_cast<double>(whole);
    *out = Node::Float(negative ? -value : value);
    return true;
  }
  double value = 0;
  if (!DecimalToDouble(std::string_view(start, static_cast<size_t>(p - start)), &value)) {
    return FailAt(start, "number too large");
  }
  *out = Node::Float(value);
  return true;
}

// The digits from `start` to `end` (with a sign before them) as a whole number.
bool JsonScanner::wholeNumber(const char* start, const char* end, bool negative, Node* out) {
  uint64_t magnitude = 0;
  for (const char* p = start; p < end; ++p) {
    auto digit = static_cast<unsigned>(*p - '0');
    if (magnitude > (UINT64_MAX - digit) / 10)
      magnitude = UINT64_MAX;
    else
      magnitude = magnitude * 10 + digit;
  }
  uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (magnitude > limit)
    return FailAt(negative ? start - 1 : start, "whole number out of the 64-bit range");
  *out =
      Node::Int(negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude));
  return true;
}

// At the opening quote of a string.
bool JsonScanner::ScanString(Node* out) {
  if (next_release_ != nullptr && p_ >= next_release_) releaseBehind();
  const char* start = ++p_;
  const char* p = start;
  for (;;) {
    p = skipPlain(p);
    auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      std::string_view text(start, static_cast<size_t>(p - start));
      *out = release_step_ == 0 ? tree_->TextView(text) : keep(text);
      p_ = p + 1;
      return true;
    }
    if (c >= 0x80) {
      size_t length = 0;
      if (base::DecodeRune(std::string_view(p, static_cast<size_t>(end_ - p)), &length) >= 0) {
        p += length;
        continue;
      }
    } else if (c != '\\') {
      return failInString(p);
    }
    return scanStringCopy(start, p, out);
  }
}

bool JsonScanner::failInString(const char* p) {
  return FailAt(p, p == end_ ? "unterminated string" : "control character in a string");
}

// The slow path for a string with escapes or invalid UTF-8: the decoded
// text is built in decoded_ and copied into the tree. `p` is the first byte
// that needs decoding.
bool JsonScanner::scanStringCopy(const char* start, const char* p, Node* out) {
  decoded_.assign(start, p);
  for (;;) {
    const char* plain_end = skipPlain(p);
    decoded_.append(p, plain_end);
    p = plain_end;
    auto c = static_cast<unsigned char>(*p);
    if (c == '"') break;
    if (c == '\\') {
      if (!decodeEscape(&p)) return false;
    } else if (c < 0x20) {
      return failInString(p);
    } else {
      size_t length = 0;
      int32_t rune = base::DecodeRune(std::string_view(p, static_cast<size_t>(end_ - p)), &length);
      decoded_.append(rune < 0 ? kReplacement : std::string_view(p, length));
      p += length;
    }
  }
  *out = keep(decoded_);
  p_ = p + 1;
  return true;
}

// At a backslash: appends what the escape stands for and moves past it.
bool JsonScanner::decodeEscape(const char** at) {
  const char* p = *at;
  char simple = 0;
  switch (p[1]) {
    case '"':
      simple = '"';
      break;
    case '\\':
      simple = '\\';
      break;
    case '/':
      simple = '/';
      break;
    case 'b':
      simple = '\b';
      break;
    case 'f':
      simple = '\f';
      break;
    case 'n':
      simple = '\n';
      break;
    case 'r':
      simple = '\r';
      break;
    case 't':
      simple = '\t';
      break;
    case 'u':
      break;
    default:
      return FailAt(p, p + 1 >= end_ ? "unterminated string" : "invalid escape");
  }
  if (simple != 0) {
    decoded_.push_back(simple);
    *at = p + 2;
    return true;
  }
  int32_t rune = hex4(p + 2);
  if (rune < 0) return FailAt(p, "invalid \\u escape: four hex digits expected");
  p += 6;
  if (rune >= 0xD800 && rune <= 0xDBFF && p[0] == '\\' && p[1] == 'u') {
    int32_t low = hex4(p + 2);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      rune = 0x10000 + ((rune - 0xD800) << 10) + (low - 0xDC00);
      p += 6;
    }
  }
  // A surrogate left over here has no partner.
  if (rune >= 0xD800 && rune <= 0xDFFF) {
    decoded_.append(kReplacement);
  } else {
    base::AppendRune(&decoded_, rune);
  }
  *at = p;
  return true;
}

}  // namespace quillet::configstore
