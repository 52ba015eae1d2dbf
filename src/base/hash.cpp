// Seeded hashing of text for hash tables whose keys come from input files.
#include "base/hash.h"

#include <sys/random.h>

#include <cstring>

namespace quillet::base {
namespace {

__extension__ typedef unsigned __int128 uint128;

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

}  // namespace

uint64_t HashText(std::string_view key) {
  constexpr uint64_t kMul = 0xd6e8feb86659fd93ULL;
  uint64_t h = hashSeed() ^ key.size();
  const char* p = key.data();
  size_t n = key.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = foldMultiply(h ^ word, kMul);
  }
  uint64_t tail = 0;
  if (n > 0) std::memcpy(&tail, p, n);  // an empty view may have no data at all
  return foldMultiply(h ^ tail, kMul ^ 0x5851f42d4c957f2dULL);
}

}  // namespace quillet::base
