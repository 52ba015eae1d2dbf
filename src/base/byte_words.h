// Eight bytes at a time: the word load and byte tests with which scanners
// skip runs of ordinary bytes in one step per word rather than per byte.
#ifndef QUILLET_BASE_BYTE_WORDS_H_
#define QUILLET_BASE_BYTE_WORDS_H_

#include <cstdint>
#include <cstring>

namespace quillet::base {

inline constexpr uint64_t kByteOnes = 0x0101010101010101ull;
inline constexpr uint64_t kByteHighBits = 0x80 * kByteOnes;

// The eight bytes from `at`, as one word in memory order.
inline uint64_t LoadWord(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof(word));
  return word;
}

// The high bit of each byte of `word` that is `c`. A byte above a match may
// be marked too (the borrow runs upwards), never one below it: whether any
// byte is marked, and the lowest mark on a little-endian machine, are exact.
inline uint64_t MarkBytes(uint64_t word, unsigned char c) {
  const uint64_t x = word ^ (kByteOnes * c);
  return (x - kByteOnes) & ~x & kByteHighBits;
}

// The high bit of each byte of `word` that is zero or 0x80 and above, under
// MarkBytes's terms: a word without a mark is plain, non-zero ASCII.
inline uint64_t MarkZeroOrHigh(uint64_t word) {
  return (word & kByteHighBits) | MarkBytes(word, 0);
}

}  // namespace quillet::base

#endif  // QUILLET_BASE_BYTE_WORDS_H_
