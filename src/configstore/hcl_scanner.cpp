// HclScanner: tokens of HCL version 1 native syntax. Strings and heredocs
// that need no decoding stay views into the source.
#include "configstore/hcl_scanner.h"

#include <utf8proc.h>

#include <bit>
#include <cstring>

#include "base/byte_words.h"
#include "base/position.h"
#include "base/text.h"
#include "configstore/json_scanner.h"

namespace quillet::configstore {
namespace {

// The cast makes one comparison do for both bounds: a character below '0' gives a negative
// difference, which wraps to a large unsigned value. '/' gives 255, for example.
bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
// Setting bit 0x20 maps capitals onto small letters, so 'A' and 'a' both give 0. Bytes from 0x80
// up never fall in the range.
bool isAsciiLetter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Takes both cases and gives 0 to 15, so 'F' is 5 + 10 = 15. The -1 for other characters also
// serves as the end test in loops over digits.
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (static_cast<unsigned char>((c | 0x20) - 'a') < 6) return (c | 0x20) - 'a' + 10;
  return -1;
}

// The value of `count` hexadecimal digits at p, or -1.
int64_t hexDigits(const char* p, int count) {
  int64_t value = 0;
  for (int i = 0; i < count; ++i) {
    int digit = hexValue(p[i]);
    // Stops at the first character that is no digit, so a short escape such as "\x4" before a
    // quote is not read past that quote.
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The length of the character at p when it is a non-ASCII letter, or with
// `digits` also a decimal digit (identifiers hold both but begin with a
// letter), else 0. The text is valid UTF-8.
size_t unicodeWordChar(const char* p, const char* end, bool digits = true) {
  size_t length = 0;
  int32_t rune = base::DecodeRune(std::string_view(p, static_cast<size_t>(end - p)), &length);
  if (rune < 0) return 0;
  switch (utf8proc_category(rune)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return length;
    case UTF8PROC_CATEGORY_ND:
      // Lets "größe" followed by an Arabic-Indic digit be one identifier, while the same digit
      // cannot begin one.
      return digits ? length : 0;
    default:
      return 0;
  }
}

// The length of the identifier character at p, or 0.
size_t wordChar(const char* p, const char* end) {
  char c = *p;
  // Because "." and "-" count, a dotted name stays one token. scanNumber relies on this set too,
  // to refuse a number that runs straight into such a character.
  if (isAsciiLetter(c) || isDigit(c) || c == '_' || c == '-' || c == '.') return 1;
  return static_cast<unsigned char>(c) >= 0x80 ? unicodeWordChar(p, end) : 0;
}

enum class WholeText { kOk, kInvalid, kTooLarge };

// A whole number without its sign: decimal, 0x or 0X and hexadecimal, or 0
// and octal digits.
WholeText parseUnsigned(std::string_view text, bool negative, int64_t* out) {
  // A single "0" is decimal; a leading 0 selects another base only when more characters follow.
  unsigned base = 10;
  size_t at = 0;
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16, at = 2;
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8, at = 1;
  }
  // Catches "0x" without digits and a text that was empty or only a sign.
  if (at == text.size()) return WholeText::kInvalid;
  // The negative side reaches one further: 2^63 is allowed as a magnitude with a minus sign, but
  // only 2^63 - 1 without one.
  uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  bool too_large = false;
  for (; at < text.size(); ++at) {
    int digit = hexValue(text[at]);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return WholeText::kInvalid;
    // Tests for overflow before multiplying. For 9223372036854775808 the last step compares
    // 922337203685477580 with (2^63 - 1 - 8) / 10 = 922337203685477579 and finds it too large;
    // with a minus sign the bound is 922337203685477580 and the number fits. The loop goes on
    // after that, so a wrong digit further on is still reported as invalid rather than too large.
    if (magnitude > (limit - static_cast<unsigned>(digit)) / base) too_large = true;
    if (!too_large) magnitude = magnitude * base + static_cast<unsigned>(digit);
  }
  if (too_large) return WholeText::kTooLarge;
  *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return WholeText::kOk;
}

// Past the interpolation "${...}" at p, braces nested inside it included;
// nullptr when the text ends first.
const char* skipInterpolation(const char* p, const char* end) {
  // The caller must stand at "${": the first brace met raises the depth to 1, and the matching one
  // brings it back to 0. Braces inside quotes are counted like any other.
  int depth = 0;
  for (; p < end; ++p) {
    if (*p == '{') {
      ++depth;
    } else if (*p == '}' && --depth == 0) {
      return p + 1;
    }
  }
  return nullptr;
}

// The text of a "<<-" heredoc as HCL version 1 gives it: the blanks before
// the terminating anchor are removed from the start of every line, but only
// when every line begins with them (an empty line does not); otherwise the
// lines stay as written.
std::string stripTerminatorIndent(std::string_view lines, std::string_view indent) {
  auto lineAt = [&](size_t at) { return lines.substr(at, lines.find('\n', at) - at); };
  for (size_t at = 0; at < lines.size(); at += lineAt(at).size() + 1) {
    if (!lineAt(at).starts_with(indent)) return std::string(lines);
  }
  std::string out;
  out.reserve(lines.size());
  for (size_t at = 0; at < lines.size(); at += lineAt(at).size() + 1) {
    out.append(lineAt(at).substr(indent.size())).push_back('\n');
  }
  return out;
}

}  // namespace

bool CheckHclText(std::string_view text, std::string* fault) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    // Plain ASCII without zero bytes, eight bytes at a time.
    if constexpr (std::endian::native == std::endian::little) {
      if (end - p >= 8) {
        if (base::MarkZeroOrHigh(base::LoadWord(p)) == 0) {
          p += 8;
          continue;
        }
      }
    }
    if (*p == '\0') {
      *fault = base::FaultAt(text, static_cast<size_t>(p - text.data()), "zero byte in the text");
      return false;
    }
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    size_t length = 0;
    if (base::DecodeRune(std::string_view(p, static_cast<size_t>(end - p)), &length) < 0) {
      *fault = base::FaultAt(text, static_cast<size_t>(p - text.data()), "invalid UTF-8");
      return false;
    }
    p += length;
  }
  return true;
}

bool ParseHclWhole(std::string_view text, int64_t* out) {
  bool negative = !text.empty() && text[0] == '-';
  // Drops one sign at most, so "+-5" is invalid. A leading "+" is accepted here although Next does
  // not begin a number with it. On failure *out is left as it was.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  return parseUnsigned(text, negative, out) == WholeText::kOk;
}

HclScanner::HclScanner(Tree* tree)
    : tree_(tree),
      begin_(tree->source().data()),
      end_(begin_ + tree->source().size()),
      p_(begin_),
      start_(begin_) {}

bool HclScanner::failAt(const char* at, std::string_view what) {
  // Keeps the first fault, so a later failure cannot replace the message closest to the cause.
  // Returning false lets callers write "return failAt(...)".
  if (fault_.empty()) {
    fault_ = base::FaultAt(std::string_view(begin_, static_cast<size_t>(end_ - begin_)),
                           static_cast<size_t>(at - begin_), what);
  }
  return false;
}

bool HclScanner::skipBlanksAndComments() {
  for (;;) {
    while (isBlank(*p_)) ++p_;
    if (*p_ == '#' || (p_[0] == '/' && p_[1] == '/')) {
      // Stops at the line feed without taking it; the next round skips it as a blank.
      const void* line_end = std::memchr(p_, '\n', static_cast<size_t>(end_ - p_));
      p_ = line_end == nullptr ? end_ : static_cast<const char*>(line_end);
    } else if (p_[0] == '/' && p_[1] == '*') {
      std::string_view rest(p_ + 2, static_cast<size_t>(end_ - p_ - 2));
      size_t close = rest.find("*/");
      if (close == std::string_view::npos) return failAt(p_, "unterminated comment");
      p_ = rest.data() + close + 2;
    } else {
      return true;
    }
  }
}

bool HclScanner::Next() {
  if (!skipBlanksAndComments()) return false;
  // Fail and written() depend on the token's start, so it is set after the blanks and before any
  // character of the token is taken.
  start_ = p_;
  value_ = Node();
  auto punctuation = [this](HclToken token) {
    token_ = token;
    ++p_;
    return true;
  };
  char c = *p_;
  switch (c) {
    case '=':
      return punctuation(HclToken::kAssign);
    case ',':
      return punctuation(HclToken::kComma);
    case '{':
      return punctuation(HclToken::kLeftBrace);
    case '}':
      return punctuation(HclToken::kRightBrace);
    case '[':
      return punctuation(HclToken::kLeftBracket);
    case ']':
      return punctuation(HclToken::kRightBracket);
    case '"':
      return scanString();
    case '<':
      return scanHeredoc();
    default:
      break;
  }
  // Tested after the switch, which means the byte at end_ is read first. The source must therefore
  // have a readable byte there, and one that is neither a blank nor one of the characters handled
  // above.
  if (p_ == end_) {
    token_ = HclToken::kEnd;
    return true;
  }
  // A "-" belongs to the number only when a digit follows directly, so "- 1" falls through to the
  // unexpected character.
  if (isDigit(c) || (c == '-' && isDigit(p_[1]))) return scanNumber();
  if (isAsciiLetter(c) || c == '_' ||
      (static_cast<unsigned char>(c) >= 0x80 && unicodeWordChar(p_, end_, false) != 0)) {
    return scanIdentifier();
  }
  // Only printable ASCII is quoted in the message; control characters and parts of longer
  // characters are left out of it.
  if (c > ' ' && c < 0x7F) return Fail(std::string("unexpected character '") + c + "'");
  return Fail("unexpected character");
}

bool HclScanner::scanIdentifier() {
  while (size_t length = wordChar(p_, end_)) p_ += length;
  std::string_view word = written();
  // Only the whole word counts: "true.x" is an ordinary identifier, since the dot was taken with
  // it.
  if (word == "true" || word == "false") {
    token_ = HclToken::kBool;
    value_ = Node::Bool(word == "true");
  } else {
    token_ = HclToken::kIdentifier;
    value_ = tree_->TextView(word);
  }
  return true;
}

bool HclScanner::scanNumber() {
  const char* p = start_;
  bool negative = *p == '-';
  if (negative) ++p;
  const char* digits = p;
  bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  bool fraction = false;
  if (hex) {
    p += 2;
    while (hexValue(*p) >= 0) ++p;
  } else {
    while (isDigit(*p)) ++p;
    // A dot without a digit after it is left unread, and the wordChar test below then refuses "1."
    // as an invalid number.
    if (*p == '.' && isDigit(p[1])) {
      fraction = true;
      for (++p; isDigit(*p);) ++p;
    }
    if (*p == 'e' || *p == 'E') {
      fraction = true;
      if (*++p == '+' || *p == '-') ++p;
      if (!isDigit(*p)) return failAt(p, "invalid number: no digit in the exponent");
      while (isDigit(*p)) ++p;
    }
  }
  p_ = p;
  // Refuses "12abc", "0xG" and the second dot of "1.2.3" instead of splitting them into two
  // tokens. p_ has already moved past the digits, but the fault is still placed at the start of
  // the number.
  if (wordChar(p, end_) != 0) return Fail("invalid number");
  if (fraction) {
    double value = 0;
    if (!DecimalToDouble(written(), &value)) return Fail("number too large");
    token_ = HclToken::kFloat;
    value_ = Node::Float(value);
    return true;
  }
  int64_t value = 0;
  switch (
      parseUnsigned(std::string_view(digits, static_cast<size_t>(p - digits)), negative, &value)) {
    case WholeText::kOk:
      token_ = HclToken::kWhole;
      value_ = Node::Int(value);
      return true;
    case WholeText::kInvalid:
      // Without "0x" only digits can reach this point, so the cause is an 8 or 9 after a leading
      // 0, as in "09".
      return Fail(hex ? "invalid hexadecimal number" : "invalid octal number");
    case WholeText::kTooLarge:
      break;
  }
  return Fail("whole number out of the 64-bit range");
}

// At the opening quote. Text without escapes stays a view; "${...}" is
// kept as written, quotes and line breaks inside it included.
bool HclScanner::scanString() {
  token_ = HclToken::kString;
  const char* text = start_ + 1;
  for (const char* p = text;; ++p) {
    char c = *p;
    if (c == '"') {
      value_ = tree_->TextView(std::string_view(text, static_cast<size_t>(p - text)));
      p_ = p + 1;
      return true;
    }
    if (c == '\\') return scanStringCopy(p);
    // A bare line feed ends the attempt at once, so the fault names the opening quote rather than
    // some later quote in the file.
    if (c == '\n' || p == end_) return Fail("unterminated string");
    if (c == '$' && p[1] == '{') {
      p = skipInterpolation(p, end_);
      if (p == nullptr) return Fail("unterminated string");
      // Steps back one byte because the loop's ++p moves on again; otherwise the character after
      // the closing brace, perhaps the ending quote, would be missed.
      --p;
    }
  }
}

// The slow path from `from`, the first byte that needs decoding.
bool HclScanner::scanStringCopy(const char* from) {
  const char* p = from;
  // Takes over everything before "from" as it stands, since scanString has already passed it. The
  // assignment also clears what an earlier string left in the buffer.
  decoded_.assign(start_ + 1, p);
  for (;;) {
    char c = *p;
    if (c == '"') break;
    if (c == '\n' || p == end_) return Fail("unterminated string");
    if (c == '\\') {
      if (!decodeEscape(&p)) return false;
    } else if (c == '$' && p[1] == '{') {
      const char* after = skipInterpolation(p, end_);
      if (after == nullptr) return Fail("unterminated string");
      // Copied with its backslashes, so "${a\tb}" is the same text here as in a string without
      // escapes.
      decoded_.append(p, after);
      p = after;
    } else {
      decoded_.push_back(c);
      ++p;
    }
  }
  value_ = tree_->NewText(decoded_);
  p_ = p + 1;
  return true;
}

// At a backslash: appends what the escape stands for and moves past it.
// \x and octal escapes give one byte; \u and \U a code point in UTF-8.
bool HclScanner::decodeEscape(const char** at) {
  const char* p = *at;
  static constexpr std::string_view kNamed = "abfnrtv\\\"";
  static constexpr std::string_view kMeaning = "\a\b\f\n\r\t\v\\\"";
  // The two tables run in parallel: the place of the letter in kNamed is the place of its byte in
  // kMeaning, so 'n' at index 3 gives the line feed. A new escape needs an entry at the same index
  // in both.
  size_t named = kNamed.find(p[1]);
  if (p[1] != '\0' && named != std::string_view::npos) {
    decoded_.push_back(kMeaning[named]);
    *at = p + 2;
    return true;
  }
  int64_t value = -1;
  size_t length = 0;
  if (p[1] >= '0' && p[1] <= '7') {
    length = 4;
    value = 0;
    // Takes exactly three digits: "\101" is 1*64 + 0*8 + 1 = 65, the letter A, while "\18" fails
    // at the 8. Three digits can reach 511, hence the check against one byte after the loop, which
    // refuses "\400" = 256.
    for (int i = 1; i < 4; ++i) {
      if (p[i] < '0' || p[i] > '7') return failAt(p, "invalid octal escape");
      value = value * 8 + (p[i] - '0');
    }
    if (value > 0xFF) return failAt(p, "invalid octal escape");
  } else if (p[1] == 'x') {
    length = 4, value = hexDigits(p + 2, 2);
  } else if (p[1] == 'u') {
    length = 6, value = hexDigits(p + 2, 4);
  } else if (p[1] == 'U') {
    length = 10, value = hexDigits(p + 2, 8);
  } else {
    return failAt(p, p + 1 == end_ || p[1] == '\n' ? "unterminated string" : "invalid escape");
  }
  if (value < 0) return failAt(p, "invalid escape: too few hexadecimal digits");
  if (p[1] == 'u' || p[1] == 'U') {
    // Surrogates and values above the last code point have no UTF-8 form. Eight hexadecimal digits
    // fit easily in 64 bits, so a large value cannot wrap round to look valid or negative.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return failAt(p, "invalid escape: not a Unicode character");
    }
    base::AppendRune(&decoded_, static_cast<int32_t>(value));
  } else {
    decoded_.push_back(static_cast<char>(value));
  }
  *at = p + length;
  return true;
}

// At "<<": a heredoc. Its anchor ends the line; the text is every line up
// to one that holds only the anchor (blanks before it and carriage returns
// after it allowed), or the end of the input in its place.
bool HclScanner::scanHeredoc() {
  if (start_[1] != '<') return Fail("unexpected character '<'");
  token_ = HclToken::kHeredoc;
  bool indented = start_[2] == '-';
  const char* anchor_start = start_ + (indented ? 3 : 2);
  const char* p = anchor_start;
  while (isAsciiLetter(*p) || isDigit(*p) || *p == '_') ++p;
  std::string_view anchor(anchor_start, static_cast<size_t>(p - anchor_start));
  if (anchor.empty()) return Fail("heredoc without an anchor");
  if (*p == '\r') ++p;
  if (*p != '\n') return failAt(p, "invalid character after the heredoc anchor");
  const char* text = p + 1;
  for (const char* line = text; line < end_;) {
    const void* newline = std::memchr(line, '\n', static_cast<size_t>(end_ - line));
    const char* line_end = newline == nullptr ? end_ : static_cast<const char*>(newline);
    const char* anchor_at = line;
    while (anchor_at < line_end && (*anchor_at == ' ' || *anchor_at == '\t')) ++anchor_at;
    const char* q = anchor_at;
    if (static_cast<size_t>(line_end - q) >= anchor.size() &&
        std::memcmp(q, anchor.data(), anchor.size()) == 0) {
      q += anchor.size();
      while (q < line_end && *q == '\r') ++q;
      if (q == line_end) {
        std::string_view lines(text, static_cast<size_t>(line - text));
        std::string_view indent(line, static_cast<size_t>(anchor_at - line));
        // As in HCL version 1, "<<" keeps the blanks before an indented
        // anchor, and "<<-" takes them as the indentation to remove.
        value_ =
            indented
                ? tree_->NewText(stripTerminatorIndent(lines, indent))
                : tree_->TextView(std::string_view(text, static_cast<size_t>(anchor_at - text)));
        p_ = line_end;
        return true;
      }
    }
    line = line_end + 1;
  }
  return Fail("unterminated heredoc");
}

}  // namespace quillet::configstore
