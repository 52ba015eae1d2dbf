// PairMap: the name/value pairs of one scope. Pairs keep the position in which
// their key was first set; setting a key again replaces its value in place, so
// a scope prints in a fixed order. A pair refers to one entry, usually a map
// entry of a configuration tree, so filling a scope from a large section
// copies no text: the value's text is made when it is read. The caller keeps
// the entries, or for plain texts the bytes, alive for as long as the map is
// used.
#ifndef QUILLET_DRELLENV_PAIRS_H_
#define QUILLET_DRELLENV_PAIRS_H_

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/large_array.h"
#include "configstore/value.h"

namespace quillet::drellenv {

// One pair as it is read back.
struct Pair {
  std::string_view key;
  std::string_view value;
};

// The number as C's "%0.0f" writes it: exact digits rounded half to even, no
// fraction, "-0" for negative values that round to zero; "+Inf", "-Inf" and
// "NaN" for the special values.
std::string FormatFloat(double value);

// The text a pair's value node stands for: a text as it is, "true" or
// "false", a float as FormatFloat, a list as its elements' texts joined with
// "," (elements of other kinds give nothing). The view is into the node's
// tree or into *scratch, valid until either changes.
std::string_view ValueText(const configstore::Node& value, std::string* scratch);

class PairMap {
 public:
  // Sets the entry's key to its value; an existing key keeps its position
  // and takes the value. The entry must outlive the map; its key is a text
  // node, its value one of the kinds ValueText reads. One pointer per pair,
  // not one per node: a scope of millions of pairs keeps 8 bytes less each.
  void Set(const configstore::Entry* pair);
  // The same for texts whose bytes outlive the map; the map keeps the entry.
  void Set(std::string_view key, std::string_view value);
  // Sets each pair in turn, as Set would one after another. The index slots
  // of a few pairs are looked up before any of them is set, so that a large
  // index's cache misses overlap instead of following one another.
  void SetAll(std::span<const configstore::Entry* const> pairs);
  // Makes room for `count` pairs in all without rebuilding the index, and
  // for `most` (at least `count`) without moving the pairs.
  void Reserve(size_t count, size_t most);
  // The value's text under key, or nothing.
  std::optional<std::string> Find(std::string_view key) const;

  size_t size() const { return pairs_.size(); }
  bool empty() const { return pairs_.empty(); }

  // Visits the pairs in first-set order, each as a Pair whose value view
  // lasts until the iterator moves on.
  class Iterator {
   public:
    explicit Iterator(const configstore::Entry* const* at) : at_(at) {}
    Pair operator*() const { return {(*at_)->key.text(), ValueText((*at_)->value, &scratch_)}; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    const configstore::Entry* const* at_;
    mutable std::string scratch_;
  };
  Iterator begin() const { return Iterator(pairs_.data()); }
  Iterator end() const { return Iterator(pairs_.data() + pairs_.size()); }

 private:
  // A slot holds a pair's position plus one; 0 is empty. While there are
  // fewer than 2^24 pairs the top 8 bits of the key's hash sit above the
  // position, so most probes of other keys end at the slot. Probes then
  // compare the pair's kept 32-bit hash, so they read key bytes only for a
  // key that is most likely equal, and growing reads no keys at all.
  static constexpr uint32_t kPositionBits = 0xFFFFFF;
  uint32_t slotValue(size_t position, uint32_t hash) const;
  size_t positionIn(uint32_t held) const;
  size_t slotOf(std::string_view key, uint32_t hash) const;
  void rehash(size_t slot_count);
  // Makes room in the index for `more` pairs beyond those set.
  void growFor(size_t more);
  void setHashed(const configstore::Entry* pair, uint32_t hash);

  // The index of a scope with millions of pairs is probed at random: with
  // small pages nearly every probe would also miss the address translation
  // cache.
  std::vector<const configstore::Entry*, base::LargeArrayAllocator<const configstore::Entry*>>
      pairs_;
  std::vector<uint32_t, base::LargeArrayAllocator<uint32_t>>
      hashes_;  // per pair, in the same order
  std::vector<uint32_t, base::LargeArrayAllocator<uint32_t>> slots_;
  bool tagged_ = true;
  std::deque<configstore::Entry> owned_;  // entries made by Set(text, text)
};

// TextPool: owned copies of text that pairs point to (formatted numbers,
// joined lists, copied keys), each also as a text node. Views and nodes
// handed out stay valid for the pool's lifetime.
class TextPool {
 public:
  std::string_view Store(std::string_view text);
  // An entry whose key is a text node over a stored copy of `key`, with
  // `value` as its value (copied as a node: what it refers to must stay
  // alive as long as the pool).
  const configstore::Entry* StoreEntry(std::string_view key, configstore::Node value);

 private:
  static constexpr size_t kBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> large_;
  std::deque<configstore::Entry> entries_;
  size_t used_ = kBlock;  // bytes used in the last block
};

}  // namespace quillet::drellenv

#endif  // QUILLET_DRELLENV_PAIRS_H_
