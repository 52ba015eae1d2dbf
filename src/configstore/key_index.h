// KeyIndex: the position of each text key in a caller's list of keys, found
// by hash. The readers and key folding use it to find repeated keys among
// hundreds of thousands without a node per key: a flat open-addressing table
// of 8-byte slots, each holding 32 bits of the key's seeded hash beside the
// key's position, so a probe rarely reads a key that does not match and
// growing never hashes a key again.
#ifndef QUILLET_CONFIGSTORE_KEY_INDEX_H_
#define QUILLET_CONFIGSTORE_KEY_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/hash.h"

namespace quillet::configstore {

class KeyIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Empties the index, with room for `expected` keys before it grows. Takes
  // time in proportion to `expected`, not to the largest size ever held, so
  // one index serves a large map and then many small ones.
  void Reset(size_t expected = 0);
  size_t size() const { return count_; }

  // Starts loading the slot where a key of hash `hash` is looked for first, so
  // that a Find or FindOrAdd soon after finds it in the cache (no effect on
  // what they return, even if the index grows in between).
  void Prefetch(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hashPart(hash) & mask_]);
  }

  // The position of `key`, whose HashText is `hash`, or kNone. `key_at(p)`
  // must give the key recorded at position p.
  template <typename KeyAt>
  uint32_t Find(std::string_view key, uint64_t hash, const KeyAt& key_at) const {
    if (count_ == 0) return kNone;
    const uint32_t part = hashPart(hash);
    for (size_t at = part & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.position == kNone) return kNone;
      if (slot.hash == part && key_at(slot.position) == key) return slot.position;
    }
  }

  // The position of `key` if recorded; else records `position` for it and
  // returns kNone. Positions must be below kNone.
  template <typename KeyAt>
  uint32_t FindOrAdd(std::string_view key, uint64_t hash, uint32_t position, const KeyAt& key_at) {
    if (2 * (count_ + 1) > mask_ + 1) grow();
    const uint32_t part = hashPart(hash);
    for (size_t at = part & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.position == kNone) {
        slot = Slot{part, position};
        ++count_;
        return kNone;
      }
      if (slot.hash == part && key_at(slot.position) == key) return slot.position;
    }
  }

 private:
  struct Slot {
    uint32_t hash = 0;  // the high half of the key's hash
    uint32_t position = kNone;
  };

  // The slot number comes from the high half of the hash as well, so growing
  // moves slots by their stored half alone.
  static uint32_t hashPart(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
  void grow();

  std::vector<Slot> slots_;  // the first mask_ + 1 are in use
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_KEY_INDEX_H_
