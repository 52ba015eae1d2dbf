// KeyIndex sizing: resetting for an expected count and doubling when half full.
#include "configstore/key_index.h"

#include <algorithm>
#include <utility>

namespace quillet::configstore {
namespace {

constexpr size_t kMinSlots = 16;

// The smallest power of two, at least kMinSlots, that holds `count` keys at
// most half full.
size_t slotsFor(size_t count) {
  size_t slots = kMinSlots;
  while (slots < 2 * count) slots *= 2;
  return slots;
}

}  // namespace

void KeyIndex::Reset(size_t expected) {
  const size_t slots = slotsFor(expected);
  if (slots_.size() < slots) {
    slots_.assign(slots, Slot{});  // one pass over new memory, not two
  } else {
    std::fill_n(slots_.begin(), slots, Slot{});
  }
  mask_ = slots - 1;
  count_ = 0;
}

void KeyIndex::grow() {
  const size_t old_slots = slots_.empty() ? 0 : mask_ + 1;
  std::vector<Slot> old(slots_.begin(), slots_.begin() + static_cast<ptrdiff_t>(old_slots));
  const size_t slots = std::max(kMinSlots, 2 * old_slots);
  if (slots_.size() < slots) slots_.resize(slots);
  std::fill_n(slots_.begin(), slots, Slot{});
  mask_ = slots - 1;
  for (const Slot& slot : old) {
    if (slot.position == kNone) continue;
    size_t at = slot.hash & mask_;
    while (slots_[at].position != kNone) at = (at + 1) & mask_;
    slots_[at] = slot;
  }
}

}  // namespace quillet::configstore
