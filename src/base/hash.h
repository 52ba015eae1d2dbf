// HashText: a fast hash of text for the hash tables that index keys read
// from files. Its seed is random per process, so a crafted file cannot force
// collisions; tables must therefore never let iteration order depend on it.
#ifndef QUILLET_BASE_HASH_H_
#define QUILLET_BASE_HASH_H_

#include <cstdint>
#include <string_view>

namespace quillet::base {

uint64_t HashText(std::string_view text);

// HashText as a hasher for standard containers.
struct TextHash {
  size_t operator()(std::string_view text) const { return HashText(text); }
};

}  // namespace quillet::base

#endif  // QUILLET_BASE_HASH_H_
