// The names and text forms of values: a node's type name and the text it
// stands for in lookups.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "configstore/value.h"

namespace quillet::configstore {

// Both levels of the switch end in the same fallback: a kind or integer type that no case matches
// gives "<nil>", the same name as a null node. Each result is a string literal, so the view stays
// valid after the node is gone.
std::string_view TypeName(const Node& node) {
  switch (node.kind()) {
    case Kind::kNull:
      return "<nil>";
    case Kind::kText:
      return "string";
    case Kind::kBool:
      return "bool";
    case Kind::kFloat:
      return "float64";
    case Kind::kInt:
      switch (node.int_type()) {
        case IntType::kInt:
          return "int";
        case IntType::kInt64:
          return "int64";
        case IntType::kUint64:
          return "uint64";
      }
      // Leaves the outer switch when no integer type matched; without it control would fall into
      // the date-time case.
      break;
    case Kind::kDateTime:
      return "datetime";
    case Kind::kLocalDate:
      return "date";
    case Kind::kLocalTime:
      return "time";
    case Kind::kLocalDateTime:
      return "localdatetime";
    case Kind::kList:
      return "[]any";
    case Kind::kMap:
      return "map";
    case Kind::kMapList:
      return "[]map";
  }
  return "<nil>";
}

namespace {

// The shortest digits that read back as `value`, written without exponent:
// 1e23 gives a 1 and 23 zeros (the exact value's digits would differ).
std::string floatText(double value) {
  // NaN and infinities must return here, because the parsing below relies on an 'e' in the text.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buffer[32];  // "-d.dddddddddddddddde-308"
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  std::string out;
  if (text[0] == '-') out.push_back('-'), text.remove_prefix(1);
  size_t e = text.find('e');
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so a '+' is skipped and a '-' is kept.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the decimal point
  const int count = static_cast<int>(digits.size());
  // The exponent places the decimal point among the bare digits. 1.5e-03 has digits "15" and
  // exponent -3, so two zeros go after "0." and the result is 0.0015.
  if (exponent < 0) {
    out.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(digits);
  } else if (exponent + 1 >= count) {
    // A whole number gets no decimal point: 1.5e+03 pads "15" with two zeros to 1500, and zero
    // stays "0".
    out.append(digits).append(static_cast<size_t>(exponent + 1 - count), '0');
  } else {
    // The point falls inside the digits: 1.2345e+03 splits after four of them, giving 1234.5.
    out.append(digits, 0, static_cast<size_t>(exponent + 1))
        .append(".")
        .append(digits, static_cast<size_t>(exponent + 1));
  }
  return out;
}

std::string dateText(const DateTime& v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(v.year),
                static_cast<unsigned>(v.month), static_cast<unsigned>(v.day));
  return buffer;
}

std::string timeText(const DateTime& v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", static_cast<unsigned>(v.hour),
                static_cast<unsigned>(v.minute), static_cast<unsigned>(v.second));
  std::string text = buffer;
  // Nine padded digits keep the leading zeros of the fraction, then trailing zeros go: 50000000
  // becomes ".05". The trimming loop stops before the dot because a nonzero value has a nonzero
  // digit.
  if (v.nanosecond != 0) {
    std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(v.nanosecond));
    std::string fraction = buffer;
    while (fraction.back() == '0') fraction.pop_back();
    text += fraction;
  }
  return text;
}

std::string zoneText(const DateTime& v) {
  if (!v.has_offset) return "";
  if (v.offset_minutes == 0) return "Z";
  // The sign is written separately, since dividing -30 by 60 gives 0 and would lose it; -30
  // becomes "-00:30".
  int minutes = v.offset_minutes < 0 ? -v.offset_minutes : v.offset_minutes;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", v.offset_minutes < 0 ? '-' : '+',
                minutes / 60, minutes % 60);
  return buffer;
}

}  // namespace

// The YAML composer compares non-text keys by this form when merging, so changing it changes which
// keys count as equal. Integer 1 and float 1 both give "1"; the composer's kind prefix keeps them
// apart.
std::string TextForm(const Node& node) {
  switch (node.kind()) {
    case Kind::kText:
      return std::string(node.text());
    case Kind::kBool:
      return node.boolean() ? "true" : "false";
    case Kind::kFloat:
      return floatText(node.number());
    case Kind::kInt:
      return node.int_type() == IntType::kUint64 ? std::to_string(node.whole_unsigned())
                                                 : std::to_string(node.whole());
    case Kind::kDateTime:
      return dateText(node.date_time()) + "T" + timeText(node.date_time()) +
             zoneText(node.date_time());
    case Kind::kLocalDate:
      return dateText(node.date_time());
    case Kind::kLocalTime:
      return timeText(node.date_time());
    case Kind::kLocalDateTime:
      return dateText(node.date_time()) + "T" + timeText(node.date_time());
    // Nulls, lists and maps give an empty string, which a caller can't tell from an empty text
    // node without checking the kind.
    default:
      return "";
  }
}
}  // namespace quillet::configstore
