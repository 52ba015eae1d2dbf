// Seeded hashing of text for hash tables whose keys come from input files.
//
// The text is mixed in eight-byte words from its start and its length only
// at the end, so the state after the first words of a text is the state of
// every longer text that begins with them: PrefixHasher hashes all leading
// parts of a key in one pass.
#include "base/hash.h"

#include <sys/random.h>

#include <cassert>
#include <cstring>

namespace quillet::base {
namespace {

__extension__ typedef unsigned __int128 uint128;

constexpr uint64_t kMul = 0xd6e8feb86659fd93ULL;

uint64_t foldMultiply(uint64_t a, uint64_t b) {
  uint128 product = static_cast<uint128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// A per-process random seed keeps crafted files from forcing collisions; the
// index only speeds lookups, so output does not depend on it.
uint64_t hashSeed() {
  static const uint64_t seed = [] {
    uint64_t value = 0x9e3779b97f4a7c15ULL;
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) == sizeof random) value ^= random;
    return value;
  }();
  return seed;
}

uint64_t mixWord(uint64_t state, const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return foldMultiply(state ^ word, kMul);
}

// The last `n` (< 8) bytes and the length. The tail fills at most the low
// seven bytes; the length is rotated so that its low bits, which tell texts
// with the same whole words apart, land in the top byte.
uint64_t finish(uint64_t state, const char* p, size_t n, size_t size) {
  uint64_t tail = 0;
  if (n > 0) std::memcpy(&tail, p, n);  // an empty view may have no data at all
  uint64_t length = static_cast<uint64_t>(size);
  return foldMultiply(state ^ tail ^ (length << 56 | length >> 8), kMul ^ 0x5851f42d4c957f2dULL);
}

}  // namespace

uint64_t HashText(std::string_view key) {
  uint64_t h = hashSeed();
  const char* p = key.data();
  size_t n = key.size();
  for (; n >= 8; p += 8, n -= 8) h = mixWord(h, p);
  return finish(h, p, n, key.size());
}

PrefixHasher::PrefixHasher(std::string_view text) : text_(text), state_(hashSeed()) {}

uint64_t PrefixHasher::Hash(size_t length) {
  assert(length >= consumed_ && length <= text_.size());
  for (; length - consumed_ >= 8; consumed_ += 8) {
    state_ = mixWord(state_, text_.data() + consumed_);
  }
  return finish(state_, text_.data() + consumed_, length - consumed_, length);
}

}  // namespace quillet::base
