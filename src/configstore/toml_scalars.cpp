// TomlScanner: numbers, dates and times. Each is read as a token of
// the bytes such values are made of, checked against TOML 1.0's grammar for
// its kind and then converted, floats exactly through std::from_chars.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "configstore/toml_scanner.h"

namespace quillet::configstore {
namespace {

using namespace toml_bytes;

// The month must be 1 to 12, as it indexes the table; scanDateTime checks it before calling. By
// the century rule 1900 has 28 days in February and 2000 has 29, and year 0 counts as a leap year.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The number written by the `count` digits at `text`, which must be digits.
int fixedNumber(std::string_view text, size_t at, size_t count) {
  // Nothing is checked here, so callers run allDigits over the same range first. The fields read
  // are two or four digits long and fit an int easily.
  int value = 0;
  for (size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// The length test comes first, so a position beyond a short token gives false instead of a read
// past its end. Callers lean on this to probe tokens of unknown length.
bool allDigits(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return false;
  for (size_t i = at; i < at + count; ++i) {
    if (!isDigit(text[i])) return false;
  }
  return true;
}

// Advances *i over a run of digits in which "_" stands only between two
// digits. False when the run is empty or an underscore is misplaced. The
// digit class is a template argument so that the test is inlined: numbers
// are most of what many files hold.
template <bool (*kDigit)(char)>
bool digitRun(std::string_view text, size_t* i) {
  // Remembering the start keeps the look back at text[*i - 1] inside the run and rejects an
  // underscore in first place.
  size_t start = *i;
  while (*i < text.size()) {
    char c = text[*i];
    if (kDigit(c)) {
      ++*i;
    } else if (c == '_' && *i > start && kDigit(text[*i - 1]) && *i + 1 < text.size() &&
               kDigit(text[*i + 1])) {
      ++*i;
    } else {
      break;
    }
  }
  // An underscore out of place after a digit merely ends the run: "1__0" returns true with *i at
  // 1. Callers must therefore also look at where the run stopped.
  return *i > start;
}

bool digitRunInBase(std::string_view text, size_t* i, int base) {
  switch (base) {
    case 16:
      return digitRun<isHexDigit>(text, i);
    case 8:
      return digitRun<isOctalDigit>(text, i);
    case 2:
      return digitRun<isBinaryDigit>(text, i);
    default:
      return digitRun<isDigit>(text, i);
  }
}

// Whether a decimal number's text has a fraction or an exponent.
bool hasFloatPart(std::string_view body) {
  // Meant for decimal text only, since "e" is an ordinary digit in base 16; scanNumber deals with
  // the 0x prefix before asking.
  for (char c : body) {
    if (c == '.' || c == 'e' || c == 'E') return true;
  }
  return false;
}

}  // namespace

// Tries the short path for plain integers, then cuts out a whole token and picks the grammar by
// its shape: four digits and '-' make a date, two digits and ':' a time, anything else a number.
bool TomlScanner::scanToken(Node* value) {
  if (scanShortDecimal(value)) return true;
  // scanShortDecimal leaves pos_ alone when it declines, so this is still the first byte of the
  // value. The loops below have no length test and rely on a readable byte after the text that is
  // not a token byte.
  size_t start = pos_;
  while (isTokenByte(text_[pos_])) ++pos_;
  // A date, a blank and a time are one local or offset date-time.
  if (pos_ - start == 10 && text_[start + 4] == '-' && text_[pos_] == ' ' &&
      isDigit(text_[pos_ + 1]) && isDigit(text_[pos_ + 2]) && text_[pos_ + 3] == ':') {
    // Steps over the blank only when two digits and a colon follow it, so a date followed by a
    // blank and a comment stays a plain date.
    ++pos_;
    while (isTokenByte(text_[pos_])) ++pos_;
  }
  std::string_view token(text_ + start, pos_ - start);
  if (allDigits(token, 0, 4) && token.size() > 4 && token[4] == '-') {
    return scanDateTime(token, start, value);
  }
  if (allDigits(token, 0, 2) && token.size() > 2 && token[2] == ':') {
    return scanDateTime(token, start, value);
  }
  return scanNumber(token, start, value);
}

// Returning false means "not handled" and reports no error; pos_ and the value are then unchanged.
bool TomlScanner::scanShortDecimal(Node* value) {
  // At most 18 digits cannot overflow, and any other byte of a token (an
  // underscore, a point, an exponent, a date's or time's separator) sends
  // the token to the full grammar, which then reads it from its start.
  static constexpr size_t kMaxDigits = 18;
  size_t i = pos_;
  const bool negative = text_[i] == '-';
  if (negative || text_[i] == '+') ++i;
  const size_t first = i;
  uint64_t magnitude = 0;
  while (isDigit(text_[i]) && i - first < kMaxDigits) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(text_[i] - '0');
    ++i;
  }
  const size_t digits = i - first;
  // A 19th digit is a token byte too, so longer numbers are declined here. A single 0 passes, but
  // 012 is left to scanNumber, which has the message for leading zeros.
  if (digits == 0 || isTokenByte(text_[i]) || (digits > 1 && text_[first] == '0')) return false;
  const auto number = static_cast<int64_t>(magnitude);
  *value = Node::Int(negative ? -number : number, IntType::kInt64);
  pos_ = i;
  return true;
}

// The order of the tests matters: inf and nan first, then base prefixes, then fraction or
// exponent, and decimal integers last. The token's start is passed along so that each error is
// reported there.
bool TomlScanner::scanNumber(std::string_view token, size_t at, Node* value) {
  bool sign = !token.empty() && (token[0] == '+' || token[0] == '-');
  bool negative = sign && token[0] == '-';
  std::string_view body = token.substr(sign ? 1 : 0);
  if (!body.empty() && (body[0] == 'i' || body[0] == 'n') && (body == "inf" || body == "nan")) {
    double number = body == "inf" ? std::numeric_limits<double>::infinity()
                                  : std::numeric_limits<double>::quiet_NaN();
    *value = Node::Float(negative ? -number : number);
    return true;
  }
  // Must come before hasFloatPart, which would take the "e" of 0xDEAD_beef for an exponent.
  if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
    if (sign) return Fail(at, "a sign may not stand before 0x, 0o or 0b");
    int base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
    return scanInteger(body.substr(2), base, false, at, value);
  }
  if (hasFloatPart(body)) return scanFloat(token, at, value);
  if (body.size() > 1 && body[0] == '0')
    return Fail(at, "leading zeros are not allowed in numbers");
  return scanInteger(body, 10, negative, at, value);
}

// Expects the digits without sign or prefix. An empty run, as left by a bare "0x", fails as an
// invalid number.
bool TomlScanner::scanInteger(std::string_view digits, int base, bool negative, size_t at,
                              Node* value) {
  size_t i = 0;
  if (!digitRunInBase(digits, &i, base) || i != digits.size()) {
    // Tells a misplaced underscore from a wrong digit by the byte at which the run stopped: "1_"
    // stops at the underscore, "12x" at the x.
    if (digits.find("_") != std::string_view::npos && i < digits.size() && digits[i] == '_') {
      return Fail(at, "'_' may only stand between two digits");
    }
    return Fail(at, "invalid number");
  }
  // The negative side reaches one further, so 9223372036854775808 is accepted only after a minus
  // sign.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  for (char c : digits) {
    if (c == '_') continue;
    // Overflow flags rather than a division per digit.
    if (__builtin_mul_overflow(magnitude, static_cast<uint64_t>(base), &magnitude) ||
        __builtin_add_overflow(magnitude, static_cast<uint64_t>(hexValue(c)), &magnitude) ||
        magnitude > limit) {
      return Fail(at, "integer outside the signed 64-bit range");
    }
  }
  // Negating as unsigned lets a magnitude of 2^63 become the smallest int64, whereas negating it
  // as a signed number would overflow.
  int64_t number = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  *value = Node::Int(number, IntType::kInt64);
  return true;
}

// The grammar is checked by hand before converting because from_chars is more lenient; it would
// take "1." as a number, for one.
bool TomlScanner::scanFloat(std::string_view token, size_t at, Node* value) {
  size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
  size_t int_start = i;
  bool valid = digitRun<isDigit>(token, &i);
  // Allows the single zero of 0.5 and refuses 00.5. The exponent has no such check, so 1e06 is
  // valid.
  if (valid && token[int_start] == '0' && i - int_start > 1) {
    return Fail(at, "leading zeros are not allowed in numbers");
  }
  bool fraction = false, exponent = false;
  if (valid && i < token.size() && token[i] == '.') {
    ++i;
    valid = digitRun<isDigit>(token, &i);
    fraction = true;
  }
  if (valid && i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    valid = digitRun<isDigit>(token, &i);
    exponent = true;
  }
  if (!valid || i != token.size() || !(fraction || exponent)) return Fail(at, "invalid number");
  // from_chars takes neither a '+' nor underscores; the text is copied only
  // where it has underscores to drop.
  std::string_view text = token.substr(token[0] == '+' ? 1 : 0);
  if (text.find('_') != std::string_view::npos) {
    // The view now points into scratch_, which must stay unchanged until the conversion below is
    // done.
    scratch_.clear();
    for (char c : text) {
      if (c != '_') scratch_.push_back(c);
    }
    text = scratch_;
  }
  double number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars reports too large and too small alike and leaves the number untouched, so strtod
  // has to tell them apart: 1e400 gives infinity and is refused, 1e-400 gives zero and is kept.
  if (error == std::errc::result_out_of_range) {
    // Too small gives zero or a subnormal number; too large is an error.
    number = std::strtod(std::string(text).c_str(), nullptr);
    if (std::isinf(number)) return Fail(at, "float outside the range of a 64-bit float");
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return Fail(at, "invalid number");
  }
  *value = Node::Float(number);
  return true;
}

// Reads the token from left to right with i as the position: an optional date, a time, a fraction,
// an offset. scanToken has already seen the leading digits and their separator, so the year's
// digits are not tested again.
bool TomlScanner::scanDateTime(std::string_view token, size_t at, Node* value) {
  DateTime out;
  size_t i = 0;
  bool has_date = token.size() > 4 && token[4] == '-';
  if (has_date) {
    if (token.size() < 10 || !allDigits(token, 5, 2) || token[7] != '-' ||
        !allDigits(token, 8, 2)) {
      return Fail(at, "invalid date, expected YYYY-MM-DD");
    }
    out.year = fixedNumber(token, 0, 4);
    int month = fixedNumber(token, 5, 2), day = fixedNumber(token, 8, 2);
    if (month < 1 || month > 12) return Fail(at, "month out of range in a date");
    // Relies on the month check just above, since daysInMonth uses the month as an index.
    if (day < 1 || day > daysInMonth(out.year, month)) {
      return Fail(at, "day out of range for its month in a date");
    }
    out.month = static_cast<uint8_t>(month);
    out.day = static_cast<uint8_t>(day);
    if (token.size() == 10) {
      *value = tree_->NewDateTime(Kind::kLocalDate, out);
      return true;
    }
    if (token[10] != 'T' && token[10] != 't' && token[10] != ' ') {
      return Fail(at, "invalid date-time, expected 'T' or a blank after the date");
    }
    // Past the ten bytes of the date and the separator; a time alone starts at 0, so the same code
    // below serves both.
    i = 11;
  }
  // The size test stands before the colons are read, which keeps those reads inside the token.
  if (!allDigits(token, i, 2) || token.size() < i + 8 || token[i + 2] != ':' ||
      !allDigits(token, i + 3, 2) || token[i + 5] != ':' || !allDigits(token, i + 6, 2)) {
    return Fail(at, "invalid time, expected HH:MM:SS");
  }
  int hour = fixedNumber(token, i, 2), minute = fixedNumber(token, i + 3, 2),
      second = fixedNumber(token, i + 6, 2);
  if (hour > 23) return Fail(at, "hour out of range in a time");
  if (minute > 59) return Fail(at, "minute out of range in a time");
  if (second > 59) return Fail(at, "second out of range in a time");
  out.hour = static_cast<uint8_t>(hour);
  out.minute = static_cast<uint8_t>(minute);
  out.second = static_cast<uint8_t>(second);
  i += 8;
  if (i < token.size() && token[i] == '.') {
    size_t digits = 0;
    // Counts each digit but stores only the first nine, cutting the rest off without rounding.
    for (++i; i < token.size() && isDigit(token[i]); ++i, ++digits) {
      if (digits < 9) out.nanosecond = out.nanosecond * 10 + static_cast<uint32_t>(token[i] - '0');
    }
    if (digits == 0) return Fail(at, "invalid time, expected digits after '.'");
    // Scales a short fraction to nanoseconds: ".5" is stored as 5 and multiplied by ten eight
    // times, giving 500000000.
    for (; digits < 9; ++digits) out.nanosecond *= 10;
  }
  if (i == token.size()) {
    *value = tree_->NewDateTime(has_date ? Kind::kLocalDateTime : Kind::kLocalTime, out);
    return true;
  }
  if (!has_date) return Fail(at, "invalid time: a time without a date takes no offset");
  if ((token[i] == 'Z' || token[i] == 'z') && i + 1 == token.size()) {
    // Z sets only the flag and leaves offset_minutes as DateTime initialises it; the flag is what
    // separates this from a local date-time.
    out.has_offset = true;
  } else if ((token[i] == '+' || token[i] == '-') && token.size() == i + 6 &&
             allDigits(token, i + 1, 2) && token[i + 3] == ':' && allDigits(token, i + 4, 2)) {
    int hours = fixedNumber(token, i + 1, 2), minutes = fixedNumber(token, i + 4, 2);
    if (hours > 23 || minutes > 59) return Fail(at, "time offset out of range");
    out.has_offset = true;
    // The sign applies to hours and minutes together: -07:30 is -(7*60 + 30) = -450. The largest
    // value, 23:59, is 1439 and fits an int16_t.
    int offset = hours * 60 + minutes;
    out.offset_minutes = static_cast<int16_t>(token[i] == '-' ? -offset : offset);
  } else {
    return Fail(at, "invalid date-time, expected 'Z' or an offset such as +01:00");
  }
  *value = tree_->NewDateTime(Kind::kDateTime, out);
  return true;
}

}  // namespace quillet::configstore
