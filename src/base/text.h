// Text helpers shared by every layer: UTF-8 decoding, Unicode case mapping,
// Unicode white-space trimming and the double-quoted escape form used in
// messages. Invalid UTF-8 bytes are never dropped: case mapping keeps them as
// they are and quoting writes them as \x escapes.
#ifndef QUILLET_BASE_TEXT_H_
#define QUILLET_BASE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::base {

// Decodes the UTF-8 sequence at the start of `text` (which must not be empty).
// Returns the code point and sets *length to the bytes it used; an invalid or
// truncated sequence gives -1 with *length 1.
int32_t DecodeRune(std::string_view text, size_t* length);
// Appends the UTF-8 encoding of a valid code point.
void AppendRune(std::string* out, int32_t rune);

// Simple (one-to-one) Unicode case mapping, character by character.
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
// Whether ToLower(text) == text, without building the lowered copy.
bool IsLower(std::string_view text);

// Whether `c` may stand in a shell variable name: an ASCII letter, digit or
// underscore (a digit only after the first character).
constexpr bool IsVariableNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// White space in the Unicode sense (the White_Space property).
bool IsUnicodeSpace(int32_t rune);
std::string_view TrimUnicodeSpace(std::string_view text);

// `text` in double quotes with backslash escapes: \" and \\, \a \b \f \n \r \t
// \v, \xNN for other control bytes and invalid UTF-8, \uNNNN or \UNNNNNNNN for
// code points that are not printable. Printable characters stay as they are.
std::string Quote(std::string_view text);
// Whether a code point is printable: a letter, mark, number, punctuation,
// symbol or the ASCII space.
bool IsPrintable(int32_t rune);

}  // namespace quillet::base

#endif  // QUILLET_BASE_TEXT_H_
