// HashText: a fast hash of text for the hash tables that index keys read
// from files. Its seed is random per process, so a crafted file cannot force
// collisions; tables must therefore never let iteration order depend on it.
#ifndef QUILLET_BASE_HASH_H_
#define QUILLET_BASE_HASH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet::base {

uint64_t HashText(std::string_view text);

// HashText as a hasher for standard containers.
struct TextHash {
  size_t operator()(std::string_view text) const { return HashText(text); }
};

// HashText of the leading parts of one text, shortest first, reading each
// byte once over all calls: Hash(n) == HashText(text.substr(0, n)). Each call
// must ask for a length no shorter than the one before and no longer than
// the text, which must outlive the hasher.
class PrefixHasher {
 public:
  explicit PrefixHasher(std::string_view text);
  uint64_t Hash(size_t length);

 private:
  std::string_view text_;
  size_t consumed_ = 0;  // bytes mixed in so far, whole words only
  uint64_t state_;
};

}  // namespace quillet::base

#endif  // QUILLET_BASE_HASH_H_
