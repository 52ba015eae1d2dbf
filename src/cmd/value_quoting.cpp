// The double-quoting of listing values, and why it holds in legacy
// multibyte locales.
//
// A shell in such a locale splits its input into characters before it looks
// for quotes, backslashes, $ and `. Any byte the quoting depends on that it
// takes as part of a multibyte character loses its meaning: a backslash that
// escapes $ becomes the end of a character and the $ is live, a closing
// quote is swallowed and the next line's value runs as code. The structure of
// the encodings glibc offers:
//
//   encoding           first byte     later bytes
//   GBK, BIG5(-HKSCS)  0x81-0xFE      0x40-0x7E, 0x80-0xFE
//   Shift_JIS          0x81-0xFC      0x40-0x7E, 0x80-0xFC
//   JOHAB              0x84-0xF9      0x31-0x7E, 0x81-0xFE
//   EUC-KR, GB2312     0xA1-0xFE      0xA1-0xFE
//   EUC-JP             0x8E-0xFE      0xA1-0xFE, or after 0x8F two of them
//   GB18030            0x81-0xFE      0x40-0x7E, 0x80-0xFE, or three more:
//                                     0x30-0x39, 0x81-0xFE, 0x30-0x39
//   EUC-TW             0xA1-0xFE      0xA1-0xFE, or after 0x8E three more:
//                                     0xA1-0xB0, 0xA1-0xFE, 0xA1-0xFE
//
// glibc checks each later byte as it arrives, with one exception that bash
// (which splits each input line with mbrlen) makes fatal: in the four-byte
// forms it takes the third byte unchecked until the fourth is there, so after
// 0x81-0xFE + digit (GB18030) or 0x8E + 0xA1-0xB0 (EUC-TW) the next byte
// belongs to the character whatever it is ("€0" + closing quote is the
// GB18030 attack). The rule, with every byte of 0x80 or above taken as a
// possible first byte, since a reader may be out of step with the writer:
//  1. Such a byte is never directly followed by a digit or a backslash: the
//     quotes are closed and reopened ("") between them, before a digit, a
//     NUL and every escape. A second byte is then >= 0x80 or a value byte in
//     0x3A-0x7E that means nothing inside double quotes (which a character
//     may take harmlessly, and which starts no longer form); the quote 0x22,
//     0x0A, NUL and the blanks are no later byte anywhere and stand alone.
//  2. So no GB18030 four-byte form can start, and 0x8E + 0xA1-0xB0 is split
//     by "" unless a value byte of 0x80 or above follows: that one is the
//     unchecked third byte, and the fourth is checked on arrival.
// So no character a shell forms holds a quote, backslash, $, ` or line feed
// of the listing, nor the closing quote; each stands alone in every locale.
//  3. bash and dash drop NUL bytes while reading, which would join the bytes
//     around them; rule 1 puts the "" before the NUL, so dropping it leaves
//     the boundary in place. zsh keeps NULs, and 0x00 is no later byte.
// Values with no byte of 0x80 or above are left as they are.
#include "cmd/value_quoting.h"

#include <array>
#include <bit>
#include <cstdint>

#include "base/byte_words.h"

namespace quillet::cmd {
namespace {

// What writing a byte of a value involves. The table keeps the common path
// to one lookup per byte: runs of bytes below kEscaped go out in one piece.
enum class ByteClass : uint8_t {
  kCopy,     // written as it is
  kTrail,    // digits and NUL: written as they are, but never right after a kLead byte
  kEscaped,  // \ " $ `: written after a backslash, never right after a kLead byte
  kLead,     // 0x80-0xFF: may start a multibyte character
};

constexpr std::array<ByteClass, 256> makeByteClasses() {
  std::array<ByteClass, 256> classes{};
  for (int b = '0'; b <= '9'; ++b) classes[b] = ByteClass::kTrail;
  classes[0] = ByteClass::kTrail;
  for (unsigned char b : {'\\', '"', '$', '`'}) classes[b] = ByteClass::kEscaped;
  for (int b = 0x80; b <= 0xFF; ++b) classes[b] = ByteClass::kLead;
  return classes;
}

constexpr std::array<ByteClass, 256> kByteClasses = makeByteClasses();
static_assert(kByteClasses['a'] == ByteClass::kCopy && kByteClasses['\n'] == ByteClass::kCopy);

ByteClass classOf(char c) { return kByteClasses[static_cast<unsigned char>(c)]; }

constexpr std::string_view kBoundary = "\"\"";

// The end of the run of kCopy and kTrail bytes that starts at i: eight bytes
// at a time, the first that is an escape or a lead byte found within its
// word, so a value costs about one step per eight bytes it writes.
size_t endOfPlainRun(std::string_view value, size_t i) {
  // The lowest mark is the first byte only where the first byte is lowest.
  while (std::endian::native == std::endian::little && value.size() - i >= sizeof(uint64_t)) {
    const uint64_t word = base::LoadWord(value.data() + i);
    const uint64_t found = (word & base::kByteHighBits) | base::MarkBytes(word, '\\') |
                           base::MarkBytes(word, '"') | base::MarkBytes(word, '$') |
                           base::MarkBytes(word, '`');
    if (found != 0) return i + static_cast<size_t>(std::countr_zero(found) / 8);
    i += sizeof(word);
  }
  while (i < value.size() && classOf(value[i]) < ByteClass::kEscaped) ++i;
  return i;
}

// Whether value[i] is 0x8E starting EUC-TW's four-byte form whose third byte
// would be a byte of the listing rather than of the value (rule 2).
bool startsOpenEucTwPrefix(std::string_view value, size_t i) {
  if (static_cast<unsigned char>(value[i]) != 0x8E || i + 1 >= value.size()) return false;
  unsigned char second = static_cast<unsigned char>(value[i + 1]);
  if (second < 0xA1 || second > 0xB0) return false;
  return i + 2 == value.size() || classOf(value[i + 2]) != ByteClass::kLead;
}

// Writes value[*start, end of the run of kLead bytes at i) with the
// boundaries of rules 1 and 2; returns where the run ends. *start is what is
// left to write, which is then the byte after the run or a boundary's place.
size_t writeLeadRun(std::string_view value, size_t i, size_t* start, base::Output& out) {
  for (; i < value.size() && classOf(value[i]) == ByteClass::kLead; ++i) {
    if (startsOpenEucTwPrefix(value, i)) {
      out << value.substr(*start, i + 1 - *start) << kBoundary;
      *start = i + 1;
    }
  }
  if (i < value.size() && classOf(value[i]) != ByteClass::kCopy) {
    out << value.substr(*start, i - *start) << kBoundary;
    *start = i;
  }
  return i;
}

}  // namespace

void WriteDoubleQuotedValue(std::string_view value, base::Output& out) {
  size_t start = 0;  // value[start, i) is still to be written
  size_t i = 0;
  while (i < value.size()) {
    switch (classOf(value[i])) {
      case ByteClass::kCopy:
      case ByteClass::kTrail:
        i = endOfPlainRun(value, i + 1);
        break;
      case ByteClass::kEscaped:
        out << value.substr(start, i - start) << '\\';
        start = i++;  // the byte itself goes out with the next run
        break;
      case ByteClass::kLead:
        i = writeLeadRun(value, i, &start, out);
        break;
    }
  }
  out << value.substr(start);
}

}  // namespace quillet::cmd
