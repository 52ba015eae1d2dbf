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

#include "base/hash_index.h"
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

// ValueText of a value that is not a text: the text that is made for it.
std::string_view MadeValueText(const configstore::Node& value, std::string* scratch);

// The text a pair's value node stands for: a text as it is, "true" or
// "false", a float as FormatFloat, a list as its elements' texts joined with
// "," (elements of other kinds give nothing). The view is into the node's
// tree or into *scratch, valid until either changes. Most values are texts,
// which cost no call.
inline std::string_view ValueText(const configstore::Node& value, std::string* scratch) {
  if (value.kind() == configstore::Kind::kText) return value.text();
  return MadeValueText(value, scratch);
}

class PairMap {
 public:
  // Sets the entry's key to its value; an existing key keeps its position
  // and takes the value. The entry must outlive the map; its key is a text
  // node, its value one of the kinds ValueText reads. One pointer per pair,
  // not one per node: a scope of millions of pairs keeps 8 bytes less each.
  void Set(const configstore::Entry* pair) { Set(pair, base::HashKey(pair->key.text())); }
  // The same for a key whose hash the caller has (Node::key_hashes).
  void Set(const configstore::Entry* pair, base::KeyHash hash);
  // The same for texts whose bytes outlive the map; the map keeps the entry.
  void Set(std::string_view key, std::string_view value);
  // Sets each pair in turn, as Set would one after another; `hashes`, when
  // given, holds each pair's KeyHash.
  void SetAll(std::span<const configstore::Entry* const> pairs);
  void SetAll(std::span<const configstore::Entry* const> pairs,
              std::span<const base::KeyHash> hashes);
  // Makes room for `count` pairs in all (the pairs there will surely be)
  // without growing the index, and for `most` (at least `count`) without
  // moving the pairs; the index too where `count` is half of `most` or more.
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
  auto keyAt(std::string_view key) const {
    return [this, key](uint32_t at) { return pairs_[at]->key.text() == key; };
  }

  std::vector<const configstore::Entry*, base::LargeArrayAllocator<const configstore::Entry*>>
      pairs_;
  base::HashIndex index_;                 // position i is pairs_[i]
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
