// KeyIndex: the position of each text key in a caller's list of keys, for
// the readers and key folding, whose positions they choose themselves. A thin
// layer over base::HashIndex, the one hash table, that keeps the caller's
// position beside each of the index's own.
#ifndef QUILLET_CONFIGSTORE_KEY_INDEX_H_
#define QUILLET_CONFIGSTORE_KEY_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/hash.h"
#include "base/hash_index.h"

namespace quillet::configstore {

class KeyIndex {
 public:
  static constexpr uint32_t kNone = base::HashIndex::kNone;

  // Empties the index, with room for `expected` keys before it grows.
  void Reset(size_t expected = 0) {
    index_.Reset(expected);
    positions_.clear();
  }
  size_t size() const { return positions_.size(); }

  // Starts loading the slot where a key of HashText `hash` is looked for
  // first (no effect on what Find and FindOrAdd return).
  void Prefetch(uint64_t hash) const { index_.Prefetch(base::KeyHashOf(hash)); }

  // The position of `key`, whose HashText is `hash`, or kNone. `key_at(p)`
  // must give the key recorded at position p.
  template <typename KeyAt>
  uint32_t Find(std::string_view key, uint64_t hash, const KeyAt& key_at) const {
    const uint32_t at = index_.Find(base::KeyHashOf(hash), matching(key, key_at));
    return at == kNone ? kNone : positions_[at];
  }

  // The position of `key` if recorded; else records `position` for it and
  // returns kNone. Positions must be below kNone.
  template <typename KeyAt>
  uint32_t FindOrAdd(std::string_view key, uint64_t hash, uint32_t position, const KeyAt& key_at) {
    const uint32_t at = index_.FindOrAdd(base::KeyHashOf(hash), matching(key, key_at));
    if (at != kNone) return positions_[at];
    positions_.push_back(position);
    return kNone;
  }

 private:
  template <typename KeyAt>
  auto matching(std::string_view key, const KeyAt& key_at) const {
    return [this, key, &key_at](uint32_t at) { return key_at(positions_[at]) == key; };
  }

  base::HashIndex index_;
  std::vector<uint32_t> positions_;  // the caller's position of each of the index's
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_KEY_INDEX_H_
