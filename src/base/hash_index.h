// HashIndex: the one hash table of the program. It finds the position of a
// key among a caller's keys (a map's entries, a scope's pairs, the members of
// an open map) by the key's hash; the caller keeps the keys and tells,
// through a callback, whether the key at a position is the one sought.
//
// Positions are handed out in order, 0, 1, 2 ..., one per Add. The index keeps
// each position's KeyHash, so a key is hashed once: growing never reads or
// hashes a key again, and the hashes travel on with the keys (a map built
// from gathered members takes over the index that found their repeats; a
// scope reads a map's hashes instead of hashing its keys). Flat open
// addressing with linear probing over 4-byte slots; while there are fewer
// than 2^24 positions a slot keeps 8 bits of the hash as a tag beside the
// position, so a probe past other keys rarely reads one of them.
#ifndef QUILLET_BASE_HASH_INDEX_H_
#define QUILLET_BASE_HASH_INDEX_H_

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/hash.h"
#include "base/large_array.h"

namespace quillet::base {

// The hash a key carries from the reader that first hashed it to every index
// it enters: 32 bits of HashText, so random per process (tables must never let
// an order depend on it).
struct KeyHash {
  uint32_t bits = 0;
  bool operator==(const KeyHash&) const = default;
};

inline KeyHash HashKey(std::string_view key) {
  return KeyHash{static_cast<uint32_t>(HashText(key) >> 32)};
}
// The KeyHash of a key whose HashText is `hash`.
inline KeyHash KeyHashOf(uint64_t hash) { return KeyHash{static_cast<uint32_t>(hash >> 32)}; }

class HashIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Empties the index, with room for `expected` positions before it grows.
  void Reset(size_t expected = 0);
  // Makes room for `count` positions in all before it grows.
  void Reserve(size_t count);
  size_t size() const { return hashes_.size(); }
  // The hash of each position, in order.
  std::span<const KeyHash> hashes() const { return hashes_; }

  // The first position whose hash is `hash` and for which matches(position)
  // is true, or kNone.
  template <typename Matches>
  uint32_t Find(KeyHash hash, const Matches& matches) const {
    if (slots_.empty()) return kNone;
    for (size_t at = hash.bits & mask_;; at = (at + 1) & mask_) {
      const uint32_t held = slots_[at];
      if (held == 0) return kNone;
      const uint32_t position = candidate(held, hash);
      if (position != kNone && matches(position)) return position;
    }
  }
  // Find; when nothing matches, adds `hash` as the next position and returns
  // kNone.
  template <typename Matches>
  uint32_t FindOrAdd(KeyHash hash, const Matches& matches) {
    growFor(1);
    size_t at = hash.bits & mask_;
    for (;; at = (at + 1) & mask_) {
      const uint32_t held = slots_[at];
      if (held == 0) break;
      const uint32_t position = candidate(held, hash);
      if (position != kNone && matches(position)) return position;
    }
    enter(at, hash);
    return kNone;
  }
  // Adds `hash` as the next position without looking for a match. A key
  // added twice is found at its first position.
  void Add(KeyHash hash) {
    growFor(1);
    size_t at = hash.bits & mask_;
    while (slots_[at] != 0) at = (at + 1) & mask_;
    enter(at, hash);
  }
  // Adds a position that no key finds (for a caller whose positions include
  // keys it never looks up); matches() must be false for it.
  void AddUnfindable() { Add(KeyHash{static_cast<uint32_t>(size()) * 0x9E3779B1u}); }
  // Takes back the last position added.
  void RemoveLast();

  // FindOrAdd for each of `hashes` in turn, as if called one after another,
  // calling done(i, earlier) after each with its result (kNone: added as the
  // next position), where matches(i, position) tells whether the i-th key
  // is the key at a position. The slots of kBatch keys are fetched before
  // any is looked up, so that a large index's cache misses overlap instead
  // of following one another. done may Add to the index.
  static constexpr size_t kBatch = 16;
  template <typename Matches, typename Done>
  void FindOrAddAll(std::span<const KeyHash> hashes, const Matches& matches, const Done& done) {
    for (size_t start = 0; start < hashes.size(); start += kBatch) {
      const size_t count = std::min(kBatch, hashes.size() - start);
      growFor(count);  // first: growing would move the slots fetched
      for (size_t i = start; i < start + count; ++i) Prefetch(hashes[i]);
      for (size_t i = start; i < start + count; ++i) {
        done(i, FindOrAdd(hashes[i], [&](uint32_t p) { return matches(i, p); }));
      }
    }
  }
  // Add for each of `hashes`, the slots fetched a batch ahead as above.
  void AddAll(std::span<const KeyHash> hashes);
  // Starts loading the slot where `hash` is looked for first, so that a Find
  // or Add soon after finds it in the cache. Changes nothing.
  void Prefetch(KeyHash hash) const {
    if (slots_.empty()) return;
    // A probe runs on past its first slot about as often as not when the
    // index is well filled, so the slot's neighbours come along.
    const size_t at = hash.bits & mask_;
    __builtin_prefetch(&slots_[at]);
    __builtin_prefetch(&slots_[std::min(at + 8, mask_)]);
  }

 private:
  friend struct HashIndexTestPeer;  // switches the tags off in a small index
  static constexpr uint32_t kPositionBits = 0xFFFFFF;
  static constexpr uint32_t kTagBits = ~kPositionBits;

  // The position a slot holds if its tag agrees with `hash`, else kNone.
  uint32_t candidate(uint32_t held, KeyHash hash) const {
    if (!tagged_) return held - 1;
    return (held & kTagBits) == (hash.bits & kTagBits) ? (held & kPositionBits) - 1 : kNone;
  }
  void enter(size_t at, KeyHash hash) {
    // Positions are kept in 32 bits; four billion keys would not fit in memory.
    assert(hashes_.size() < kNone - 1);
    const auto position = static_cast<uint32_t>(hashes_.size());
    slots_[at] = tagged_ ? (hash.bits & kTagBits) | (position + 1) : position + 1;
    hashes_.push_back(hash);
  }
  // Makes room for `more` positions beyond those held.
  void growFor(size_t more) {
    if (hashes_.size() + more > room_) grow(hashes_.size() + more);
  }
  void grow(size_t count);
  void rehash(size_t slot_count);
  void setRoom();

  // The index of a map or scope of millions of keys is probed at random: in
  // small pages nearly every probe would also miss the address translation
  // cache.
  // From one huge page on, as a page fault costs more than the rounding.
  std::vector<KeyHash, LargeArrayAllocator<KeyHash, kHugePage>> hashes_;   // per position
  std::vector<uint32_t, LargeArrayAllocator<uint32_t, kHugePage>> slots_;  // position + 1, with tag
  size_t mask_ = 0;
  size_t room_ = 0;  // positions it holds before it must grow: 3/4 of the slots
  bool tagged_ = true;
};

}  // namespace quillet::base

#endif  // QUILLET_BASE_HASH_INDEX_H_
