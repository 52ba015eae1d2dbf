// The YAML scalar resolver: plain-scalar rules in their fixed order, then the
// checks of explicit tags and the base64 decoder for !!binary.
#include "configstore/yaml_resolver.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/text.h"

namespace quillet::configstore {
namespace {

// TagFromName works on full tag names, so the short names in its table are compared only after
// this prefix has been matched and cut off.
constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// Compares against the ASCII range directly, so the outcome depends on no locale and bytes of a
// UTF-8 sequence are not taken for digits.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The match is exact, case included, which limits booleans and nulls to the spellings listed by
// the caller: "TRUE" matches, "tRUE" does not and ends as text.
bool isAny(std::string_view text, std::initializer_list<std::string_view> spellings) {
  for (std::string_view spelling : spellings) {
    if (text == spelling) return true;
  }
  return false;
}

// Reads 1 to `max` digits at text[*at]; false when there are none or more.
bool readDigits(std::string_view text, size_t* at, size_t min, size_t max, uint32_t* value) {
  size_t start = *at;
  uint32_t result = 0;
  while (*at < text.size() && isDigit(text[*at]) && *at - start < max) {
    // The largest `max` passed here is nine, and 999999999 fits 32 bits, so the sum does not wrap.
    result = result * 10 + static_cast<uint32_t>(text[(*at)++] - '0');
  }
  size_t count = *at - start;
  // The loop stops after `max` digits, so one more digit here means the field is too long: for a
  // year, "12024" stops after "1202", meets "4" and fails. *at has already moved by then, so a
  // caller that gets false has to give up its whole parse.
  if (count < min || (*at < text.size() && isDigit(text[*at]))) return false;
  *value = result;
  return true;
}

// Moves *at only on a match. readZone relies on that: after a failed look for "Z" it tests the
// same byte for a sign.
bool expect(std::string_view text, size_t* at, char c) {
  if (*at >= text.size() || text[*at] != c) return false;
  ++*at;
  return true;
}

// `month` must be 1 to 12 because it indexes the table; parseDateTime checks that before it calls.
int daysInMonth(int32_t year, uint32_t month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 and 2000 are leap years, 2023 and 1900 are not: a century counts only when 400 divides
  // it.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// H:M:S with one or two digits each and an optional fraction of up to nine.
bool readTime(std::string_view text, size_t* at, DateTime* out) {
  uint32_t hour = 0, minute = 0, second = 0;
  // The ranges are tested last, once all three fields have been read. A second of 60 is refused,
  // so a time written with a leap second stays text.
  if (!readDigits(text, at, 1, 2, &hour) || !expect(text, at, ':') ||
      !readDigits(text, at, 1, 2, &minute) || !expect(text, at, ':') ||
      !readDigits(text, at, 1, 2, &second) || hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  out->hour = static_cast<uint8_t>(hour);
  out->minute = static_cast<uint8_t>(minute);
  out->second = static_cast<uint8_t>(second);
  if (*at < text.size() && text[*at] == '.') {
    ++*at;
    size_t start = *at;
    uint32_t fraction = 0;
    if (!readDigits(text, at, 1, 9, &fraction)) return false;
    // Scales the digits to nanoseconds by the number written: ".5" reads as 5 with one digit, and
    // eight multiplications make it 500000000.
    for (size_t digits = *at - start; digits < 9; ++digits) fraction *= 10;
    out->nanosecond = fraction;
  }
  return true;
}

// "Z" or a signed H:MM offset.
bool readZone(std::string_view text, size_t* at, DateTime* out) {
  // "Z" leaves offset_minutes as it was.
  if (expect(text, at, 'Z')) return true;
  if (*at >= text.size() || (text[*at] != '+' && text[*at] != '-')) return false;
  bool negative = text[(*at)++] == '-';
  uint32_t hours = 0, minutes = 0;
  if (!readDigits(text, at, 1, 2, &hours) || !expect(text, at, ':') ||
      !readDigits(text, at, 2, 2, &minutes) || hours > 23 || minutes > 59) {
    return false;
  }
  // At most 23 * 60 + 59 = 1439, which fits int16_t with either sign. "-5:30" gives 330 and is
  // stored as -330.
  int total = static_cast<int>(hours * 60 + minutes);
  out->offset_minutes = static_cast<int16_t>(negative ? -total : total);
  return true;
}

// YYYY-M-D; YYYY-M-D[Tt]H:M:S[.F]ZONE; or YYYY-M-D H:M:S[.F] (UTC).
bool parseDateTime(std::string_view text, DateTime* out) {
  size_t at = 0;
  uint32_t year = 0, month = 0, day = 0;
  if (!readDigits(text, &at, 4, 4, &year) || !expect(text, &at, '-') ||
      !readDigits(text, &at, 1, 2, &month) || !expect(text, &at, '-') ||
      !readDigits(text, &at, 1, 2, &day)) {
    return false;
  }
  out->year = static_cast<int32_t>(year);
  // The month is tested before daysInMonth uses it as an index. "2023-02-29" fails here, as that
  // February has 28 days.
  if (month < 1 || month > 12 || day < 1 || static_cast<int>(day) > daysInMonth(out->year, month)) {
    return false;
  }
  out->month = static_cast<uint8_t>(month);
  out->day = static_cast<uint8_t>(day);
  out->has_offset = true;  // no zone written means UTC
  if (at == text.size()) return true;
  char separator = text[at++];
  if (separator == 'T' || separator == 't') {
    // After "T" or "t" a zone is required, so "2024-01-31T10:20:30" fails in readZone. Both forms
    // must also use up the whole text.
    return readTime(text, &at, out) && readZone(text, &at, out) && at == text.size();
  }
  // The form with a blank takes no zone: in "2024-01-31 10:20:30Z" the "Z" stays unread, `at`
  // falls short of the end and the scalar is text.
  return separator == ' ' && readTime(text, &at, out) && at == text.size();
}

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than any base in use, so one comparison with the base rejects both a foreign character
  // and a digit too large for that base.
  return 99;
}

// A whole number with optional sign in base 10, 16 (0x), 8 (0o or a leading
// 0) or 2 (0b); false when the text is none or does not fit 64 bits.
bool parseWhole(std::string_view text, Node* out) {
  bool negative = !text.empty() && text[0] == '-';
  // The sign goes first so that the base prefix is found behind it: "-0x1F" is read as "0x1F" and
  // then negated to -31.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  int base = 10;
  // Two characters are needed, so a lone "0" stays decimal.
  if (text.size() >= 2 && text[0] == '0') {
    char letter = text[1];
    if (letter == 'x' || letter == 'X') base = 16;
    if (letter == 'o' || letter == 'O') base = 8;
    if (letter == 'b' || letter == 'B') base = 2;
    // How much to drop depends on `base` still being 10 when no letter was found, so this must
    // come before the next line turns that case into octal. "0x1F" loses two characters, "0777"
    // loses one and is read as octal 777, which is 511.
    text.remove_prefix(base == 10 ? 1 : 2);
    if (base == 10) base = 8;
  }
  // Nothing is left of "+", "-" or "0x", which are not numbers.
  if (text.empty()) return false;
  uint64_t magnitude = 0;
  for (char c : text) {
    int digit = digitValue(c);
    // "09" counts as octal and fails here on the 9; resolveNumeric then tries it as floating-point
    // and gets 9.
    if (digit >= base) return false;
    auto b = static_cast<uint64_t>(base);
    // Tests for overflow before multiplying. With 1844674407370955161 read so far, a next digit of
    // 5 just fits (18446744073709551615), while a 6 lowers the limit to 1844674407370955160 and
    // fails.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(digit)) / b) {
      return false;
    }
    magnitude = magnitude * b + static_cast<uint64_t>(digit);
  }
  constexpr uint64_t kMaxInt = std::numeric_limits<int64_t>::max();
  if (negative) {
    // The negative side reaches one further than the positive. A magnitude of 9223372036854775808
    // has no positive int64_t to negate, so the minimum is given directly below.
    if (magnitude > kMaxInt + 1) return false;
    *out = Node::Int(magnitude == kMaxInt + 1 ? std::numeric_limits<int64_t>::min()
                                              : -static_cast<int64_t>(magnitude));
  } else {
    *out =
        magnitude <= kMaxInt ? Node::Int(static_cast<int64_t>(magnitude)) : Node::Uint64(magnitude);
  }
  return true;
}

// [+-]? ( "." D+ | D+ ("." D*)? ) ([eE] [+-]? D+)?
bool isFloatText(std::string_view text) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  size_t whole_start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  bool whole_digits = at > whole_start;
  if (at < text.size() && text[at] == '.') {
    size_t fraction_start = ++at;
    while (at < text.size() && isDigit(text[at])) ++at;
    // A point needs a digit on at least one side: "1." and ".5" pass, "." alone does not.
    if (!whole_digits && at == fraction_start) return false;
  } else if (!whole_digits) {
    return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t exponent_start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    // An exponent mark without digits, as in "1e", makes the whole text no number.
    if (at == exponent_start) return false;
  }
  return at == text.size();
}

// The nearest double to text that isFloatText accepted; overflow gives an
// infinity and underflow zero, with the sign kept.
double floatValue(std::string_view text) {
  // std::from_chars accepts a leading minus but no plus. The first byte can be read because
  // isFloatText accepts no empty text.
  if (text[0] == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  // std::from_chars leaves `value` untouched when the number is out of range, so without this
  // branch "1e400" would come out as 0 and not as infinity.
  if (code == std::errc::result_out_of_range) {
    // strtod rounds the same way and reports overflow as HUGE_VAL.
    std::string copy(text);
    // strtod needs a terminated string, which a view does not promise, hence the copy.
    value = std::strtod(copy.c_str(), nullptr);
  }
  return value;
}

// Drops underscores wherever they stand: "1__0_" becomes "10" and "0x_1F" becomes "0x1F".
std::string withoutUnderscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '_') out.push_back(c);
  }
  return out;
}

// A number or date-time by the rules for plain scalars that begin with a
// digit, "+" or "-", else text.
Node resolveNumeric(Tree* tree, std::string_view text) {
  DateTime date_time;
  // Dates are tried on the text as written, so an underscore rules them out. A failed parse may
  // leave date_time half filled, but it is then not used.
  if (parseDateTime(text, &date_time)) return tree->NewDateTime(Kind::kDateTime, date_time);
  std::string cleaned;
  std::string_view number = text;
  // `number` views the bytes of `cleaned`, which therefore lives in the outer scope. The text
  // result below uses `text` and not this local copy, because a text node only views its bytes.
  if (text.find('_') != std::string_view::npos) number = cleaned = withoutUnderscores(text);
  Node whole;
  // Whole numbers come before floats because isFloatText accepts "8080" too; the order is what
  // makes it an int. Decimal digits beyond 64 bits fail here and become floats.
  if (parseWhole(number, &whole)) return whole;
  if (isFloatText(number)) return Node::Float(floatValue(number));
  return Node::Text(text);
}

// The rules in their order, entered by the first byte: most plain scalars are
// text that begins with a letter no other kind begins with, and leave after
// that one look.
Node resolvePlain(Tree* tree, std::string_view text) {
  // An empty plain scalar is null; an empty quoted one without a tag does not come here and stays
  // text.
  if (text.empty()) return Node();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  switch (text[0]) {
    case 't':
    case 'T':
      return isAny(text, {"true", "True", "TRUE"}) ? Node::Bool(true) : Node::Text(text);
    case 'f':
    case 'F':
      return isAny(text, {"false", "False", "FALSE"}) ? Node::Bool(false) : Node::Text(text);
    case 'n':
    case 'N':
      return isAny(text, {"null", "Null", "NULL"}) ? Node() : Node::Text(text);
    case '~':
      return text.size() == 1 ? Node() : Node::Text(text);
    case '.':
      if (isAny(text, {".inf", ".Inf", ".INF"})) return Node::Float(kInf);
      if (isAny(text, {".nan", ".NaN", ".NAN"})) {
        return Node::Float(std::numeric_limits<double>::quiet_NaN());
      }
      // No date or whole number begins with a point, so only the float form is tried, on the text
      // as written: "._5" stays text.
      return isFloatText(text) ? Node::Float(floatValue(text)) : Node::Text(text);
    case '+':
      if (isAny(text, {"+.inf", "+.Inf", "+.INF"})) return Node::Float(kInf);
      return resolveNumeric(tree, text);
    case '-':
      // The infinities must be matched by spelling, as isFloatText knows digits only. "-.nan" is
      // not listed, so it falls through resolveNumeric and ends as text.
      if (isAny(text, {"-.inf", "-.Inf", "-.INF"})) return Node::Float(-kInf);
      return resolveNumeric(tree, text);
    default:
      return isDigit(text[0]) ? resolveNumeric(tree, text) : Node::Text(text);
  }
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (isDigit(c)) return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // "=" is among the rejected characters, so padding passes only in the positions that
  // decodeBase64 skips.
  return -1;
}

// Standard padded base64, white space ignored; false when invalid.
bool decodeBase64(std::string_view text, std::string* out) {
  std::string symbols;
  symbols.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') symbols.push_back(c);
  }
  // "aGVsbG8" has seven symbols and fails here. Empty text passes and decodes to no bytes.
  if (symbols.size() % 4 != 0) return false;
  out->clear();
  out->reserve(symbols.size() / 4 * 3);
  for (size_t at = 0; at < symbols.size(); at += 4) {
    bool last = at + 4 == symbols.size();
    size_t padding = 0;
    // Padding counts in the last group only, so the first "=" in "aGk=aGk=" is looked up as a
    // symbol and rejected.
    if (last && symbols[at + 3] == '=') padding = symbols[at + 2] == '=' ? 2 : 1;
    uint32_t group = 0;
    for (size_t i = 0; i < 4; ++i) {
      // Padded places add zero bits. At most two count as padding, so in "a===" the second symbol
      // is looked up, gives -1 and fails.
      int value = i < 4 - padding ? base64Value(symbols[at + i]) : 0;
      if (value < 0) return false;
      group = group << 6 | static_cast<uint32_t>(value);
    }
    // Four symbols of 6 bits make 24 bits, cut into up to three bytes. "aGk=" gives 26, 6, 36 and
    // a padded 0, or 0x686900: bytes 0x68 and 0x69 ("hi") go out and the third is left off.
    out->push_back(static_cast<char>(group >> 16));
    if (padding < 2) out->push_back(static_cast<char>(group >> 8 & 0xFF));
    if (padding < 1) out->push_back(static_cast<char>(group & 0xFF));
  }
  return true;
}

// Called through misfit alone, with the tags that can refuse a value, so the default stands for
// kBinary.
std::string_view tagName(YamlTag tag) {
  switch (tag) {
    case YamlTag::kInt:
      return "!!int";
    case YamlTag::kFloat:
      return "!!float";
    case YamlTag::kBool:
      return "!!bool";
    case YamlTag::kNull:
      return "!!null";
    case YamlTag::kTimestamp:
      return "!!timestamp";
    default:
      return "!!binary";
  }
}

// Always returns false, so that a caller can set the fault and fail in one statement. Only the
// first 40 bytes are quoted, which keeps the message short for a long block of base64.
bool misfit(std::string_view text, YamlTag tag, std::string* fault) {
  constexpr size_t kShown = 40;
  std::string shown = base::Quote(text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  *fault = shown + " is not a valid " + std::string(tagName(tag)) + " value";
  return false;
}

// One-line single-quoted text: each doubled quote becomes one, the runs
// between them go out in one copy each.
std::string_view dropDoubledQuotes(std::string_view raw, std::string* out) {
  // Every quote in `raw` must be doubled. "it''s" finds the quote at 2, copies "it'" and goes on
  // at 4, past the second quote.
  for (size_t at = 0; at < raw.size();) {
    size_t quote = raw.find('\'', at);
    // With no quote left, the last byte takes its place: the copy then runs to the end and `at`
    // moves past it, which ends the loop.
    if (quote == std::string_view::npos) quote = raw.size() - 1;
    out->append(raw, at, quote + 1 - at);  // the run with one quote
    at = quote + 2;
  }
  return *out;
}

}  // namespace

// The result views either `raw` or *scratch, so the caller has to keep both unchanged while it
// uses the text.
std::string_view DecodeSingleQuoted(std::string_view raw, std::string* scratch) {
  auto holds = [raw](char c) { return std::memchr(raw.data(), c, raw.size()) != nullptr; };
  const bool one_line = !holds('\n') && !holds('\r');
  if (one_line && !holds('\'')) return raw;
  std::string& out = *scratch;
  out.clear();
  out.reserve(raw.size());
  if (one_line) return dropDoubledQuotes(raw, &out);
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
  for (size_t at = 0; at < raw.size();) {
    char c = raw[at];
    if (c == '\'') {
      out.push_back('\'');
      at += 2;  // the source holds the quote twice
    } else if (isBreak(c)) {
      while (!out.empty() && isBlank(out.back())) out.pop_back();
      size_t breaks = 0;
      while (at < raw.size() && isBreak(raw[at])) {
        // "\r\n" counts as one break, a lone "\r" or "\n" as one each. Blanks after a break are
        // skipped inside this loop, so a line of blanks does not end the row of breaks.
        at += raw.compare(at, 2, "\r\n") == 0 ? 2 : 1;
        ++breaks;
        while (at < raw.size() && isBlank(raw[at])) ++at;
      }
      if (breaks == 1) {
        out.push_back(' ');
      } else {
        // Three breaks in a row, for example, leave two line feeds.
        out.append(breaks - 1, '\n');
      }
    } else {
      // A run up to the next quote or break goes out in one copy.
      size_t end = at + 1;
      while (end < raw.size() && raw[end] != '\'' && !isBreak(raw[end])) ++end;
      out.append(raw, at, end - at);
      at = end;
    }
  }
  return out;
}

namespace {

// The code point of `digits` hexadecimal digits at raw[at], or -1.
int32_t hexEscape(std::string_view raw, size_t at, size_t digits) {
  // `at` must not lie beyond the end, or the unsigned difference would wrap.
  // DecodeDoubleQuotedLine calls only after it has seen the escape letter, so `at` is at most
  // raw.size().
  if (raw.size() - at < digits) return -1;
  int32_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    int digit = digitValue(raw[at + i]);
    if (digit > 15) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The character an escape letter stands for, or -1 for \x, \u, \U and
// letters that are no escape.
int32_t namedEscape(char letter) {
  // A backslash may also stand before a real tab or space, which then counts as itself. "0" is not
  // listed, so "\0" gives -1.
  static constexpr std::pair<char, int32_t> kEscapes[] = {
      {'a', 0x07},  {'b', 0x08}, {'t', 0x09}, {'\t', 0x09},  {'n', 0x0A},   {'v', 0x0B},
      {'f', 0x0C},  {'r', 0x0D}, {'e', 0x1B}, {' ', ' '},    {'"', '"'},    {'/', '/'},
      {'\\', '\\'}, {'N', 0x85}, {'_', 0xA0}, {'L', 0x2028}, {'P', 0x2029},
  };
  for (const auto& [known, rune] : kEscapes) {
    if (known == letter) return rune;
  }
  return -1;
}

}  // namespace

bool DecodeDoubleQuotedLine(std::string_view raw, std::string* out) {
  out->clear();
  size_t at = 0;
  while (at < raw.size()) {
    size_t escape = raw.find('\\', at);
    if (escape == std::string_view::npos) escape = raw.size();
    out->append(raw.substr(at, escape - at));
    // Ends the loop in two cases: no backslash was left, which is success, or the backslash is the
    // last byte and has no letter, which is failure.
    if (escape + 1 >= raw.size()) return escape == raw.size();
    char letter = raw[escape + 1];
    size_t digits = letter == 'x' ? 2 : letter == 'u' ? 4 : letter == 'U' ? 8 : 0;
    int32_t rune = digits > 0 ? hexEscape(raw, escape + 2, digits) : namedEscape(letter);
    // Catches the -1 of both helpers together with NUL, surrogates and values beyond Unicode. On
    // failure *out keeps the part decoded so far, which the caller must not use.
    if (rune <= 0 || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return false;
    base::AppendRune(out, rune);
    at = escape + 2 + digits;
  }
  return true;
}

namespace {

enum class Chomping { kClip, kStrip, kKeep, kUnknown };

// The chomping of a block header that ends its line as "|", "|-" or "|+".
Chomping literalChomping(std::string_view header) {
  while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) {
    header.remove_suffix(1);
  }
  // A "#" anywhere in the header gives up, even inside a key, since a comment is not told apart
  // from other uses here.
  if (header.find('#') != std::string_view::npos || header.empty()) return Chomping::kUnknown;
  if (header.back() == '|') return Chomping::kClip;
  if (header.size() < 2 || header[header.size() - 2] != '|') return Chomping::kUnknown;
  if (header.back() == '-') return Chomping::kStrip;
  return header.back() == '+' ? Chomping::kKeep : Chomping::kUnknown;
}

}  // namespace

bool DecodeLiteralBlock(std::string_view header, std::string_view raw, std::string* out) {
  const Chomping chomping = literalChomping(header);
  // The library's end of the block is where the next token begins: after the
  // indentation of the line that follows, which is less than the block's.
  const size_t last_break = raw.find_last_not_of(' ');
  // When `raw` is nothing but spaces the tail is taken as 0, and the test for a last line break
  // below then refuses it.
  const size_t tail = last_break == std::string_view::npos ? 0 : raw.size() - last_break - 1;
  raw.remove_suffix(tail);
  if (chomping == Chomping::kUnknown || raw.empty() || raw.back() != '\n' ||
      raw.find('\r') != std::string_view::npos) {
    return false;
  }
  const size_t indent = raw.find_first_not_of(' ');
  // The first line sets the indentation. A tail at least that wide would belong to the block as
  // content, so it is refused too.
  if (indent == 0 || raw[indent] == '\n' || tail >= indent) return false;
  out->clear();
  size_t empty_lines = 0;  // since the last content line
  bool first = true;
  for (size_t at = 0; at < raw.size();) {
    // Always finds a break, because `raw` was checked above to end with one.
    const size_t end = raw.find('\n', at);
    std::string_view line = raw.substr(at, end - at);
    at = end + 1;
    size_t spaces = 0;
    while (spaces < line.size() && spaces <= indent && line[spaces] == ' ') ++spaces;
    if (spaces == line.size()) {
      if (spaces > indent) return false;  // spaces that would be content
      // Empty lines are only counted here: they are written once another content line follows, and
      // otherwise left to the chomping at the end.
      ++empty_lines;
      continue;
    }
    if (spaces < indent) return false;
    // The break goes before each line but the first, so the break after the last line is still
    // open for the chomping. "  w" after "   z" and one empty line adds "\n", "\n" and "w".
    if (!first) out->push_back('\n');
    out->append(empty_lines, '\n');
    out->append(line.substr(indent));
    empty_lines = 0;
    first = false;
  }
  if (chomping != Chomping::kStrip) out->push_back('\n');
  // For "  y\n\n" under "|+" the text "y" gets its own break and then one for the empty line:
  // "y\n\n".
  if (chomping == Chomping::kKeep) out->append(empty_lines, '\n');
  return true;
}

YamlTag TagFromName(std::string_view name) {
  if (name.empty()) return YamlTag::kNone;
  // substr stops at the end of a shorter name, so any length can be compared.
  if (name.substr(0, kCoreTagPrefix.size()) != kCoreTagPrefix) return YamlTag::kOther;
  std::string_view suffix = name.substr(kCoreTagPrefix.size());
  static constexpr std::pair<std::string_view, YamlTag> kKnown[] = {
      {"str", YamlTag::kStr},       {"int", YamlTag::kInt},     {"float", YamlTag::kFloat},
      {"bool", YamlTag::kBool},     {"null", YamlTag::kNull},   {"timestamp", YamlTag::kTimestamp},
      {"binary", YamlTag::kBinary}, {"merge", YamlTag::kMerge},
  };
  for (const auto& [known, tag] : kKnown) {
    if (suffix == known) return tag;
  }
  return YamlTag::kOther;
}

bool ResolveScalar(Tree* tree, std::string_view text, bool plain, YamlTag tag, Node* out,
                   std::string* fault) {
  switch (tag) {
    case YamlTag::kNone:
      *out = plain ? resolvePlain(tree, text) : Node::Text(text);
      return true;
    case YamlTag::kStr:
    case YamlTag::kMerge:
    case YamlTag::kOther:
      *out = Node::Text(text);
      return true;
    case YamlTag::kBinary: {
      std::string bytes;
      // The bytes are decoded into a local string, so the node has to be made by the tree and
      // cannot be a view like the other text results.
      if (!decodeBase64(text, &bytes)) return misfit(text, tag, fault);
      *out = tree->NewText(bytes);
      return true;
    }
    default:
      break;
  }
  // The remaining tags go through the plain rules whatever the style, so a quoted "0x1F" under
  // !!int is 31.
  Node node = resolvePlain(tree, text);
  // This must come before the check of kinds below, or !!float would refuse "1". Values above the
  // signed range are read through whole_unsigned.
  if (tag == YamlTag::kFloat && node.kind() == Kind::kInt) {
    node =
        Node::Float(node.int_type() == IntType::kUint64 ? static_cast<double>(node.whole_unsigned())
                                                        : static_cast<double>(node.whole()));
  }
  static constexpr std::pair<YamlTag, Kind> kDemands[] = {
      {YamlTag::kInt, Kind::kInt},
      {YamlTag::kFloat, Kind::kFloat},
      {YamlTag::kBool, Kind::kBool},
      {YamlTag::kNull, Kind::kNull},
      {YamlTag::kTimestamp, Kind::kDateTime},
  };
  for (const auto& [demanding, kind] : kDemands) {
    // Any other kind is a misfit, text included: "yes" under !!bool resolves to text and fails.
    // *out is not written in that case.
    if (demanding == tag && node.kind() != kind) return misfit(text, tag, fault);
  }
  *out = node;
  return true;
}

}  // namespace quillet::configstore
