// HashIndex sizing and removal: the index grows when three quarters of its
// slots are in use, rebuilt from the kept hashes alone.
#include "base/hash_index.h"

#include <algorithm>

namespace quillet::base {
namespace {

constexpr size_t kMinSlots = 16;

// The smallest power of two, at least kMinSlots, that holds `count`
// positions at most three quarters full.
size_t slotsFor(size_t count) {
  size_t slots = kMinSlots;
  while (slots * 3 < count * 4) slots *= 2;
  return slots;
}

}  // namespace

void HashIndex::Reset(size_t expected) {
  hashes_.clear();
  hashes_.reserve(expected);
  tagged_ = expected <= kPositionBits;
  const size_t slots = slotsFor(expected);
  if (slots_.size() == slots) {
    std::fill(slots_.begin(), slots_.end(), 0);
  } else {
    // Fresh memory in one pass; a large index does not stay behind a small map.
    slots_.assign(slots, 0);
  }
  mask_ = slots - 1;
  setRoom();
}

void HashIndex::setRoom() {
  room_ = slots_.size() / 4 * 3;
  if (tagged_) room_ = std::min<size_t>(room_, kPositionBits);
}

void HashIndex::Reserve(size_t count) {
  hashes_.reserve(count);
  if (count > hashes_.size()) growFor(count - hashes_.size());
}

void HashIndex::grow(size_t count) {
  if (count > kPositionBits) tagged_ = false;  // positions need all 32 bits from now on
  rehash(std::max(slotsFor(count), slots_.size()));
}

void HashIndex::rehash(size_t slot_count) {
  slots_.assign(slot_count, 0);
  mask_ = slot_count - 1;
  setRoom();
  // Positions are entered in order, so a key added twice is still found
  // first at its first position.
  for (size_t position = 0; position < hashes_.size(); ++position) {
    const KeyHash hash = hashes_[position];
    size_t at = hash.bits & mask_;
    while (slots_[at] != 0) at = (at + 1) & mask_;
    const auto held = static_cast<uint32_t>(position + 1);
    slots_[at] = tagged_ ? (hash.bits & kTagBits) | held : held;
  }
}

void HashIndex::AddAll(std::span<const KeyHash> hashes) {
  for (size_t start = 0; start < hashes.size(); start += kBatch) {
    const size_t count = std::min(kBatch, hashes.size() - start);
    growFor(count);
    for (size_t i = start; i < start + count; ++i) Prefetch(hashes[i]);
    for (size_t i = start; i < start + count; ++i) Add(hashes[i]);
  }
}

void HashIndex::RemoveLast() {
  assert(!hashes_.empty());
  const auto last = static_cast<uint32_t>(hashes_.size() - 1);
  auto positionIn = [this](uint32_t held) { return (tagged_ ? held & kPositionBits : held) - 1; };
  size_t hole = hashes_[last].bits & mask_;
  while (positionIn(slots_[hole]) != last) hole = (hole + 1) & mask_;
  // Backward-shift deletion: every later slot of the run whose home is not
  // between the hole and itself moves into the hole, so no probe that passed
  // the removed slot stops short of its key.
  for (size_t at = (hole + 1) & mask_; slots_[at] != 0; at = (at + 1) & mask_) {
    const size_t home = hashes_[positionIn(slots_[at])].bits & mask_;
    const bool stays = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
    if (stays) continue;
    slots_[hole] = slots_[at];
    hole = at;
  }
  slots_[hole] = 0;
  hashes_.pop_back();
}

}  // namespace quillet::base
