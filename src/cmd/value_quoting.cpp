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

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/byte_words.h"

namespace quillet::cmd {
namespace {

// What writing a byte of a value involves. The table keeps the common path
// to one lookup per byte: runs of bytes below kEscaped go out in one copy.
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

// The most bytes one byte of a value becomes: a lead byte followed by its
// boundary, or an escaped byte after its backslash.
constexpr size_t kMostPerByte = 3;
// A word stored at the last byte written may reach this far past it.
constexpr size_t kWordSlack = sizeof(uint64_t);
// Values go out in pieces of at most this many bytes, so the room claimed
// from the output stays small whatever a value's size.
constexpr size_t kPiece = 4096;

// Marks the bytes of `word` that end a run of kCopy and kTrail bytes, under
// MarkBytes's terms: the lowest mark is exact on a little-endian machine.
uint64_t marksNotPlain(uint64_t word) {
  return (word & base::kByteHighBits) | base::MarkBytes(word, '\\') | base::MarkBytes(word, '"') |
         base::MarkBytes(word, '$') | base::MarkBytes(word, '`');
}

// Copies the run of kCopy and kTrail bytes from value[i] (stopping at `end`)
// to *out and returns where it ends. Each word is stored whole before its
// marks are tested, so finding a run's end and copying it are one pass of
// about one step per eight bytes. The bytes stored past the run's end are
// written over or left uncommitted; they need the word of room that *out
// has beyond kMostPerByte per byte.
size_t copyPlainRun(std::string_view value, size_t i, size_t end, char** out) {
  char* at = *out;
  // The lowest mark is the first byte only where the first byte is lowest.
  while (std::endian::native == std::endian::little && end - i >= sizeof(uint64_t)) {
    const uint64_t word = base::LoadWord(value.data() + i);
    std::memcpy(at, &word, sizeof(word));
    const uint64_t found = marksNotPlain(word);
    if (found != 0) {
      const size_t plain = static_cast<size_t>(std::countr_zero(found) / 8);
      *out = at + plain;
      return i + plain;
    }
    i += sizeof(word);
    at += sizeof(word);
  }
  // Fewer than eight bytes are left: the word that ends with them, shifted
  // down past the bytes already written, where the value is that long.
  if (std::endian::native == std::endian::little && i < end && end >= sizeof(uint64_t)) {
    const size_t left = end - i;
    const uint64_t word =
        base::LoadWord(value.data() + end - sizeof(uint64_t)) >> (8 * (sizeof(uint64_t) - left));
    std::memcpy(at, &word, sizeof(word));
    const uint64_t found = marksNotPlain(word);
    const size_t plain = std::min(left, static_cast<size_t>(std::countr_zero(found) / 8));
    *out = at + plain;
    return i + plain;
  }
  while (i < end && classOf(value[i]) < ByteClass::kEscaped) *at++ = value[i++];
  *out = at;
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

// Whether the lead byte value[i] takes a boundary after it (rules 1 and 2).
bool needsBoundaryAfter(std::string_view value, size_t i) {
  if (i + 1 < value.size()) {
    const ByteClass next = classOf(value[i + 1]);
    if (next == ByteClass::kTrail || next == ByteClass::kEscaped) return true;
  }
  return startsOpenEucTwPrefix(value, i);
}

// Writes value[i, end) quoted from `out`, which has room for kMostPerByte
// bytes per byte and kWordSlack more; returns the end of what it wrote. Bytes past `end` are
// looked at, never written: they decide the boundaries.
char* quotePiece(std::string_view value, size_t i, size_t end, char* out) {
  while (i < end) {
    i = copyPlainRun(value, i, end, &out);
    if (i == end) break;
    const char c = value[i];
    if (classOf(c) == ByteClass::kEscaped) {
      *out++ = '\\';
      *out++ = c;
    } else {
      *out++ = c;
      if (needsBoundaryAfter(value, i)) out = std::copy(kBoundary.begin(), kBoundary.end(), out);
    }
    ++i;
  }
  return out;
}

}  // namespace

void WriteDoubleQuotedValue(std::string_view value, base::Output& out) {
  for (size_t i = 0; i < value.size(); i += kPiece) {
    const size_t end = std::min(value.size(), i + kPiece);
    char* room = out.Claim(kMostPerByte * (end - i) + kWordSlack);
    out.Commit(quotePiece(value, i, end, room));
  }
}

}  // namespace quillet::cmd
