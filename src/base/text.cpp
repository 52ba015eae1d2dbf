// UTF-8, case mapping, white space and quoting.
#include "base/text.h"

#include <utf8proc.h>

#include <array>

namespace quillet::base {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Rebuilds the text rune by rune through `map_rune`, which receives plain ASCII values as well as
// decoded code points. A mapped rune may encode to a different number of bytes, so the reserved
// size is only a hint.
template <typename MapRune>
std::string mapRunes(std::string_view text, MapRune map_rune) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(map_rune(c)));
      text.remove_prefix(1);
      continue;
    }
    size_t length = 0;
    int32_t rune = DecodeRune(text, &length);
    if (rune < 0) {
      out.append(text.substr(0, length));  // invalid bytes pass through
    } else {
      AppendRune(&out, map_rune(rune));
    }
    text.remove_prefix(length);
  }
  return out;
}

int32_t lowerRune(int32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + ('a' - 'A') : r;
  return utf8proc_tolower(r);
}

int32_t upperRune(int32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - ('a' - 'A') : r;
  // utf8proc maps sharp s to U+1E9E, which the simple mapping does not: the
  // character has no one-to-one upper case.
  if (r == 0xDF) return r;
  return utf8proc_toupper(r);
}

// Writes exactly `digits` lower-case hex digits, highest first: 0xA0 with 4 digits shifts by 12,
// 8, 4 and 0 and gives "00a0".
void appendHex(std::string* out, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out->push_back(kHex[(value >> shift) & 0xF]);
}

// Quote handles the double quote, backslash and printable runes before calling this, so they have
// no case here.
void appendEscapedRune(std::string* out, int32_t rune) {
  switch (rune) {
    case '\a':
      *out += "\\a";
      return;
    case '\b':
      *out += "\\b";
      return;
    case '\f':
      *out += "\\f";
      return;
    case '\n':
      *out += "\\n";
      return;
    case '\r':
      *out += "\\r";
      return;
    case '\t':
      *out += "\\t";
      return;
    case '\v':
      *out += "\\v";
      return;
    default:
      break;
  }
  if (rune < ' ' || rune == 0x7F) {
    *out += "\\x";
    appendHex(out, static_cast<uint32_t>(rune), 2);
  } else if (rune < 0x10000) {
    *out += "\\u";
    appendHex(out, static_cast<uint32_t>(rune), 4);
  } else {
    *out += "\\U";
    appendHex(out, static_cast<uint32_t>(rune), 8);
  }
}

}  // namespace

// The length is set to 1 up front, so every failing return lets the caller's loop step over one
// bad byte and try again at the next. Reading text[0] is why the text must not be empty.
int32_t DecodeRune(std::string_view text, size_t* length) {
  *length = 1;
  auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return b0;
  size_t need;
  int32_t rune;
  int32_t min;
  // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 only values
  // past U+10FFFF, so they fall through to -1 together with stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2, rune = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3, rune = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4, rune = b0 & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  if (text.size() < need) return -1;
  for (size_t i = 1; i < need; ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (!isContinuation(b)) return -1;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    rune = (rune << 6) | (b & 0x3F);
  }
  // `min` catches overlong forms that the lead byte alone does not: E0 80 AF decodes to 0x2F,
  // below 0x800. Surrogates are refused as well.
  if (rune < min || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return -1;
  *length = need;
  return rune;
}

// Does not check its argument; the value alone picks one to four bytes. U+00E9 becomes 0xC0 | 3
// and 0x80 | 0x29, that is C3 A9.
void AppendRune(std::string* out, int32_t rune) {
  auto r = static_cast<uint32_t>(rune);
  if (r < 0x80) {
    out->push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (r >> 6)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (r >> 12)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (r >> 18)));
    out->push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

std::string ToLower(std::string_view text) { return mapRunes(text, lowerRune); }
std::string ToUpper(std::string_view text) { return mapRunes(text, upperRune); }

// Stops at the first character that lowering would change. Invalid bytes are skipped because
// ToLower copies them unchanged, so the two functions must keep treating them alike.
bool IsLower(std::string_view text) {
  while (!text.empty()) {
    auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') return false;
      text.remove_prefix(1);
      continue;
    }
    size_t length = 0;
    int32_t rune = DecodeRune(text, &length);
    if (rune >= 0 && lowerRune(rune) != rune) return false;
    text.remove_prefix(length);
  }
  return true;
}

bool IsUnicodeSpace(int32_t r) {
  if (r <= 0xFF) return (r >= 0x09 && r <= 0x0D) || r == 0x20 || r == 0x85 || r == 0xA0;
  return r == 0x1680 || (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F ||
         r == 0x205F || r == 0x3000;
}

// Returns a view into the caller's bytes, so it is valid only as long as they are. An invalid byte
// ends the trimming on its side.
std::string_view TrimUnicodeSpace(std::string_view text) {
  while (!text.empty()) {
    size_t length = 0;
    int32_t rune = DecodeRune(text, &length);
    if (rune < 0 || !IsUnicodeSpace(rune)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Step back to the start of the last UTF-8 sequence (at most 4 bytes).
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           isContinuation(static_cast<unsigned char>(text[start])))
      --start;
    size_t length = 0;
    int32_t rune = DecodeRune(text.substr(start), &length);
    // The sequence must reach the very end. In " \x80" the step back lands on the space, which
    // decodes with length 1; without this check the stray byte would be cut off as if it were
    // white space.
    if (rune < 0 || start + length != text.size() || !IsUnicodeSpace(rune)) break;
    text.remove_suffix(length);
  }
  return text;
}

bool IsPrintable(int32_t rune) {
  if (rune < 0x80) return rune >= 0x20 && rune < 0x7F;
  utf8proc_category_t category = utf8proc_category(rune);
  // Relies on the order of utf8proc's category enum: letters, marks, numbers, punctuation and
  // symbols lie between LU and SO, with unassigned before them and separators, controls, format
  // and private use after.
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_SO;
}

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  while (!text.empty()) {
    size_t length = 0;
    int32_t rune = DecodeRune(text, &length);
    if (rune < 0) {
      out += "\\x";
      // One byte is escaped per round, so the truncated pair E2 82 comes out as \xe2\x82.
      appendHex(&out, static_cast<unsigned char>(text[0]), 2);
    } else if (rune == '"' || rune == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(rune));
    } else if (IsPrintable(rune)) {
      out.append(text.substr(0, length));
    } else {
      appendEscapedRune(&out, rune);
    }
    text.remove_prefix(length);
  }
  out.push_back('"');
  return out;
}

}  // namespace quillet::base
