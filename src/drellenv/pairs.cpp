// Insertion-ordered pair map with an open-addressing index, and the text pool.
#include "drellenv/pairs.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/hash.h"

namespace quillet::drellenv {

using configstore::Kind;
using configstore::Node;

std::string FormatFloat(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // Below 2^62 the rounded value is a whole number that int64_t holds
  // exactly, and nearbyint rounds the exact binary value half to even, as
  // printf does (the default rounding mode is never changed): a fraction of
  // printf's time, the common case in configuration files.
  constexpr double kExactWhole = 4611686018427387904.0;  // 2^62
  if (std::fabs(value) < kExactWhole) {
    const double rounded = std::nearbyint(value);
    if (rounded == 0 && std::signbit(value)) return "-0";
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(rounded)).ptr;
    return std::string(digits, end);
  }
  // Beyond, the C library prints the exact binary value rounded half to even, which
  // is the contract; the largest double has 309 digits.
  char buffer[400];
  int n = std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return std::string(buffer, static_cast<size_t>(n));
}

namespace {

std::string_view scalarText(const Node& value, std::string* scratch) {
  switch (value.kind()) {
    case Kind::kText:
      return value.text();
    case Kind::kBool:
      return value.boolean() ? "true" : "false";
    case Kind::kFloat:
      *scratch = FormatFloat(value.number());
      return *scratch;
    default:
      return {};
  }
}

}  // namespace

std::string_view ValueText(const Node& value, std::string* scratch) {
  if (value.kind() != Kind::kList) return scalarText(value, scratch);
  scratch->clear();
  std::string element;
  bool first = true;
  for (const Node& item : value.items()) {
    if (!first) scratch->push_back(',');
    first = false;
    scratch->append(scalarText(item, &element));
  }
  return *scratch;
}

namespace {

uint32_t hash32(std::string_view key) { return static_cast<uint32_t>(base::HashText(key) >> 32); }

}  // namespace

uint32_t PairMap::slotValue(size_t position, uint32_t hash) const {
  auto value = static_cast<uint32_t>(position + 1);
  return tagged_ ? value | (hash & ~kPositionBits) : value;
}

size_t PairMap::positionIn(uint32_t held) const {
  return (tagged_ ? held & kPositionBits : held) - 1;
}

size_t PairMap::slotOf(std::string_view key, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    uint32_t held = slots_[slot];
    if (held == 0) return slot;
    if (tagged_ && (held & ~kPositionBits) != (hash & ~kPositionBits)) continue;
    size_t position = positionIn(held);
    if (hashes_[position] == hash && pairs_[position]->key.text() == key) return slot;
  }
}

void PairMap::rehash(size_t slot_count) {
  slots_.assign(slot_count, 0);
  const size_t mask = slot_count - 1;
  // Every key is distinct, so each only needs an empty slot; the kept hashes
  // spare reading the keys again.
  for (size_t i = 0; i < hashes_.size(); ++i) {
    size_t slot = hashes_[i] & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = slotValue(i, hashes_[i]);
  }
}

void PairMap::Reserve(size_t count, size_t most) {
  pairs_.reserve(std::max(count, most));
  hashes_.reserve(std::max(count, most));
  if (count > pairs_.size()) growFor(count - pairs_.size());
}

void PairMap::growFor(size_t more) {
  const size_t count = pairs_.size() + more;
  // At most seven eighths of the slots in use: a probe past other keys
  // compares four-byte slots that lie side by side (their hash bits) and
  // rarely leaves a cache line or two, so a full index costs little time and
  // half the memory of one kept under half full.
  if (count * 8 > slots_.size() * 7) {
    size_t slot_count = slots_.empty() ? 16 : slots_.size() * 2;
    while (count * 8 > slot_count * 7) slot_count *= 2;
    rehash(slot_count);
  }
  if (tagged_ && count > kPositionBits) {
    tagged_ = false;  // positions need all 32 bits from now on
    rehash(slots_.size());
  }
}

void PairMap::setHashed(const configstore::Entry* pair, uint32_t hash) {
  size_t slot = slotOf(pair->key.text(), hash);
  if (slots_[slot] != 0) {
    // The keys are equal, so the later entry stands for both.
    pairs_[positionIn(slots_[slot])] = pair;
    return;
  }
  // Positions are kept in 32 bits; four billion pairs would not fit in memory.
  assert(pairs_.size() < UINT32_MAX - 1);
  slots_[slot] = slotValue(pairs_.size(), hash);
  pairs_.push_back(pair);
  hashes_.push_back(hash);
}

void PairMap::Set(const configstore::Entry* pair) {
  growFor(1);
  setHashed(pair, hash32(pair->key.text()));
}

void PairMap::SetAll(std::span<const configstore::Entry* const> pairs) {
  // Enough lookups in flight to cover a miss's latency, few enough that
  // their slots stay cached until they are set.
  constexpr size_t kAhead = 16;
  uint32_t hashes[kAhead];
  while (!pairs.empty()) {
    const size_t count = std::min(pairs.size(), kAhead);
    // Grown first: a later rehash would move the slots looked up.
    growFor(count);
    const size_t mask = slots_.size() - 1;
    for (size_t i = 0; i < count; ++i) {
      hashes[i] = hash32(pairs[i]->key.text());
      __builtin_prefetch(&slots_[hashes[i] & mask]);
    }
    for (size_t i = 0; i < count; ++i) setHashed(pairs[i], hashes[i]);
    pairs = pairs.subspan(count);
  }
}

void PairMap::Set(std::string_view key, std::string_view value) {
  Set(&owned_.emplace_back(
      configstore::Entry{configstore::Node::Text(key), configstore::Node::Text(value)}));
}

std::optional<std::string> PairMap::Find(std::string_view key) const {
  if (slots_.empty()) return std::nullopt;
  size_t slot = slotOf(key, hash32(key));
  if (slots_[slot] == 0) return std::nullopt;
  std::string scratch;
  return std::string(ValueText(pairs_[positionIn(slots_[slot])]->value, &scratch));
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

const configstore::Entry* TextPool::StoreEntry(std::string_view key, configstore::Node value) {
  return &entries_.emplace_back(configstore::Entry{configstore::Node::Text(Store(key)), value});
}

}  // namespace quillet::drellenv
