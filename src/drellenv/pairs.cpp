// Insertion-ordered pair map over the shared hash index, and the text pool.
#include "drellenv/pairs.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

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

std::string_view MadeValueText(const Node& value, std::string* scratch) {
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

void PairMap::Reserve(size_t count, size_t most) {
  pairs_.reserve(std::max(count, most));
  // Where the pairs there will surely be make up half of `most` or more, the
  // index is sized for `most`: growing it while it fills would hold its old
  // and new slots at once. Where most values are nested deeper, their keys
  // repeat more often, and the index grows only as far as it must.
  index_.Reserve(most <= 2 * count ? most : count);
}

void PairMap::Set(const configstore::Entry* pair, base::KeyHash hash) {
  const uint32_t at = index_.FindOrAdd(hash, keyAt(pair->key.text()));
  if (at != base::HashIndex::kNone) {
    pairs_[at] = pair;  // the keys are equal, so the later entry stands for both
  } else {
    pairs_.push_back(pair);
  }
}

void PairMap::SetAll(std::span<const configstore::Entry* const> pairs) {
  for (const configstore::Entry* pair : pairs) Set(pair);
}

void PairMap::SetAll(std::span<const configstore::Entry* const> pairs,
                     std::span<const base::KeyHash> hashes) {
  assert(pairs.size() == hashes.size());
  index_.FindOrAddAll(
      hashes, [&](size_t i, uint32_t at) { return pairs_[at]->key.text() == pairs[i]->key.text(); },
      [&](size_t i, uint32_t earlier) {
        if (earlier == base::HashIndex::kNone) {
          pairs_.push_back(pairs[i]);
        } else {
          pairs_[earlier] = pairs[i];  // the keys are equal: the later entry stands for both
        }
      });
}

void PairMap::Set(std::string_view key, std::string_view value) {
  Set(&owned_.emplace_back(
      configstore::Entry{configstore::Node::Text(key), configstore::Node::Text(value)}));
}

std::optional<std::string> PairMap::Find(std::string_view key) const {
  const uint32_t at = index_.Find(base::HashKey(key), keyAt(key));
  if (at == base::HashIndex::kNone) return std::nullopt;
  std::string scratch;
  return std::string(ValueText(pairs_[at]->value, &scratch));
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
