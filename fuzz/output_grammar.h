// Grammars of what quillet writes for a shell to read, checked by the
// whole-run fuzz targets: a listing that `eval` applies, and the answer to a
// completion request.
#ifndef QUILLET_FUZZ_OUTPUT_GRAMMAR_H_
#define QUILLET_FUZZ_OUTPUT_GRAMMAR_H_

#include <cstddef>
#include <string_view>

namespace quillet::fuzzing {

inline bool isNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool isNameByte(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

inline bool isLeadByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Whether the byte at p, inside quotes, could take a byte the quoting
// depends on into a multibyte character of a legacy locale: a byte of 0x80
// or above right before a digit, a NUL or a backslash, or EUC-TW's 0x8E
// 0xA1-0xB0 before a byte below 0x80.
inline bool mayJoinQuoting(std::string_view text, size_t p) {
  if (!isLeadByte(text[p]) || p + 1 >= text.size()) return false;
  char next = text[p + 1];
  if ((next >= '0' && next <= '9') || next == '\0' || next == '\\') return true;
  auto second = static_cast<unsigned char>(next);
  return static_cast<unsigned char>(text[p]) == 0x8E && second >= 0xA1 && second <= 0xB0 &&
         p + 2 < text.size() && !isLeadByte(text[p + 2]);
}

// At a double quote: moves past one quoted segment, in which exactly \, ",
// $ and ` are escaped and nothing else is, and no byte may join the quoting
// into a multibyte character. False when the segment is bad.
inline bool skipQuoted(std::string_view text, size_t* at) {
  size_t p = *at + 1;
  while (p < text.size()) {
    char c = text[p];
    if (mayJoinQuoting(text, p)) return false;
    if (c == '"') {
      *at = p + 1;
      return true;
    }
    if (c == '$' || c == '`') return false;
    if (c == '\\') {
      if (p + 1 >= text.size()) return false;
      char next = text[p + 1];
      if (next != '\\' && next != '"' && next != '$' && next != '`') return false;
      ++p;
    }
    ++p;
  }
  return false;
}

// Whether `text` is a listing: lines that are comments ("#" up to a line
// feed) or exports: export NAME= then one or more adjacent double-quoted
// segments (a value may span lines inside its quotes) and a line feed.
inline bool IsListing(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '#') {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos) return false;
      at = end + 1;
      continue;
    }
    if (text.substr(at, 7) != "export ") return false;
    at += 7;
    if (at >= text.size() || !isNameStart(text[at])) return false;
    while (at < text.size() && isNameByte(text[at])) ++at;
    if (at >= text.size() || text[at] != '=') return false;
    ++at;
    if (at >= text.size() || text[at] != '"') return false;
    while (at < text.size() && text[at] == '"') {
      if (!skipQuoted(text, &at)) return false;
    }
    if (at >= text.size() || text[at] != '\n') return false;
    ++at;
  }
  return true;
}

// Whether `text` answers a completion request: candidate lines without
// control characters other than the tab before a description, then ":N".
inline bool IsCompletionAnswer(std::string_view text) {
  if (text.empty() || text.back() != '\n') return false;
  size_t last_start = text.rfind('\n', text.size() - 2);
  last_start = last_start == std::string_view::npos ? 0 : last_start + 1;
  std::string_view directive = text.substr(last_start, text.size() - 1 - last_start);
  if (directive.size() < 2 || directive[0] != ':') return false;
  for (char c : directive.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  for (char c : text.substr(0, last_start)) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace quillet::fuzzing

#endif  // QUILLET_FUZZ_OUTPUT_GRAMMAR_H_
