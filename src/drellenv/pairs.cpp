// Insertion-ordered pair map with an open-addressing index.
#include "drellenv/pairs.h"

#include <cstring>

#include "base/hash.h"

namespace quillet::drellenv {

size_t PairMap::slotOf(std::string_view key) const {
  size_t mask = slots_.size() - 1;
  size_t slot = base::HashText(key) & mask;
  while (slots_[slot] != kEmpty && pairs_[slots_[slot]].key != key) slot = (slot + 1) & mask;
  return slot;
}

void PairMap::grow() {
  slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, kEmpty);
  for (uint32_t i = 0; i < pairs_.size(); ++i) slots_[slotOf(pairs_[i].key)] = i;
}

void PairMap::Set(std::string_view key, std::string_view value) {
  // Keep the load factor at or below one half so probes stay short.
  if ((pairs_.size() + 1) * 2 > slots_.size()) grow();
  size_t slot = slotOf(key);
  if (slots_[slot] != kEmpty) {
    pairs_[slots_[slot]].value = value;
    return;
  }
  slots_[slot] = static_cast<uint32_t>(pairs_.size());
  pairs_.push_back({key, value});
}

const std::string_view* PairMap::Find(std::string_view key) const {
  if (slots_.empty()) return nullptr;
  size_t slot = slotOf(key);
  return slots_[slot] == kEmpty ? nullptr : &pairs_[slots_[slot]].value;
}

std::string_view TextPool::Store(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > kBlock / 4) {
    // Large texts get a block of their own so the shared blocks are not wasted.
    large_.push_back(std::make_unique<char[]>(text.size()));
    std::memcpy(large_.back().get(), text.data(), text.size());
    return {large_.back().get(), text.size()};
  }
  if (used_ + text.size() > kBlock) {
    blocks_.push_back(std::make_unique<char[]>(kBlock));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return {at, text.size()};
}

}  // namespace quillet::drellenv
