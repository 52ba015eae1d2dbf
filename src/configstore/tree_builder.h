// TreeBuilder: the one place where every reader turns what it scans into a
// value tree. A reader reports events in document order (open a map, a list
// or a list of maps; a key; a value; close) and the builder keeps the open
// containers on an explicit stack, gathers each container's elements in
// scratch memory and copies them into the tree at their exact size when the
// container closes. It applies the depth limit that all readers share, the
// reader's rule for repeated keys and, when asked, key folding, so no reader
// recurses on the depth of its input or repeats these rules.
#ifndef QUILLET_CONFIGSTORE_TREE_BUILDER_H_
#define QUILLET_CONFIGSTORE_TREE_BUILDER_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/hash_index.h"
#include "base/large_array.h"
#include "configstore/fold.h"
#include "configstore/value.h"

namespace quillet::configstore {

// Containers may nest this deep, the top-level map counting as level 1; one
// more level is an error in every format.
inline constexpr size_t kMaxDepth = 10000;

// What a map does with a text key it already holds.
enum class RepeatedKeys {
  kLaterWinsInPlace,  // the key keeps its first position and takes the later value
  kLaterWinsAtEnd,    // the key moves to the end with the later value
  kFail,              // the repeat is an error, reported at the second key
  kUnique,            // the reader guarantees no text key repeats: nothing is checked
};

struct BuildOptions {
  RepeatedKeys repeated_keys = RepeatedKeys::kLaterWinsInPlace;
  // Fold keys while building, with the result FoldKeys(..., kListsToo) would
  // give on the finished tree (repeats are settled before folding).
  bool fold_keys = false;
  // Under kLaterWinsInPlace: the values of a repeated key that are lists of
  // maps are joined, in order, into one list of maps that stands in for the
  // last of them before the later value wins. So a key whose values are all
  // lists of maps keeps every map instead of only the last list.
  bool append_map_lists = false;
  // Containers nest at most this deep, the top-level map counting as one. A
  // format that bounds kinds of nesting separately (YAML: block and flow
  // collections, kMaxDepth each) passes the sum and checks its own bounds.
  size_t max_depth = kMaxDepth;
};

class TreeBuilder {
 public:
  // `*tree` must outlive the builder; the result goes to tree->root().
  TreeBuilder(Tree* tree, BuildOptions options);
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  // Opens a container as the next value; the first call opens the top-level
  // map. False when the container would be nested deeper than max_depth.
  bool BeginMap() { return begin(Kind::kMap); }
  bool BeginList() { return begin(Kind::kList); }
  bool BeginMapList() { return begin(Kind::kMapList); }
  // Before the first Begin: the value about to be built is not a tree's
  // top level but a value that `open_levels` containers hold, which count
  // toward the depth limit; its first container may be of any kind, and End
  // on it returns the finished value (Finish is not called). Requires no
  // container open. For readers that build a value apart and hand it in
  // elsewhere (PathBuilder).
  void StartValue(size_t open_levels) {
    assert(frames_.empty());
    base_depth_ = open_levels;
  }
  // Inside a map, before Key(key) for a text key: the value of the first
  // earlier entry of the innermost map under `key`, or nullptr when the key
  // is new to that map. The pointer is valid until the next call that adds
  // to the builder.
  const Node* Earlier(std::string_view key) { return EarlierToChange(key); }
  // The same slot for changing the earlier value in place, for a reader that
  // reopens a map it gave before under a repeated key and keeps the first
  // entry up to date with the latest version of it.
  Node* EarlierToChange(std::string_view key) {
    size_t at = findEarlier(key);
    return at == kNotFound ? nullptr : &members_[at].value;
  }
  // Inside a map: the key of the next value. Keys of other kinds than text
  // are kept as they are (folding turns them into text) and never count as
  // repeats. False when the key repeats under RepeatedKeys::kFail.
  bool Key(Node key);
  // A finished value (a scalar, or a node the reader built) as the next
  // element of the innermost container, or the value of its last key.
  void Value(Node value) {
    if (frames_.back().kind == Kind::kMap) {
      assert(members_.size() > frames_.back().start);  // a Key comes first
      members_.back().value = value;
    } else {
      items_.push_back(value);
    }
  }
  // Closes the innermost container and delivers it to its parent; returns
  // the closed container (a node of the tree, also after Finish).
  Node End();
  // Inside a map: the members given so far (keys with their values; the last
  // key's value is null until it arrives). Valid until the next call.
  std::span<const Entry> OpenMembers() const {
    return std::span<const Entry>(members_).subspan(frames_.back().start);
  }
  // Inside a map: takes back the last key and its value, for a reader whose
  // format gives some pairs a meaning other than a member (such as a pair
  // it drops). Requires a member given since the map opened; the key must not
  // be text under RepeatedKeys::kFail, whose repeat index holds text keys.
  void DropLastMember() {
    assert(members_.size() > frames_.back().start);
    assert(options_.repeated_keys != RepeatedKeys::kFail || !members_.back().key.IsText());
    Frame& frame = frames_.back();
    // Removing an index position may reorder a probe run, after which a
    // repeat could be found before its first member.
    assert(repeat_firsts_.size() == frame.repeats_from);
    if (pending_.size() > frame.pending_from && members_.back().key.IsText()) {
      pending_.pop_back();  // not in the index yet
    } else if (frame.index != kNoIndex) {
      indexes_[frame.index].RemoveLast();
    }
    members_.pop_back();
  }
  // After the top-level map has closed: makes it the tree's root.
  void Finish();

  // How many containers are open.
  size_t depth() const { return frames_.size(); }
  // The kind of the innermost open container; requires depth() > 0.
  Kind open_kind() const { return frames_.back().kind; }
  // Why the last call that returned false failed, for the reader's message.
  const std::string& fault() const { return fault_; }

 private:
  enum class Fault { kTooDeep, kRepeatedKey };
  static constexpr size_t kNotFound = static_cast<size_t>(-1);
  static constexpr uint32_t kNoIndex = UINT32_MAX;
  struct Frame {
    Kind kind;
    bool fold = false;          // some key of this map needs folding
    bool repeats = false;       // some text key of this map came twice (indexed maps)
    uint32_t index = kNoIndex;  // its HashIndex in indexes_, once it outgrows a scan
    size_t start = 0;           // where its elements begin in members_ or items_
    size_t pending_from = 0;    // where its keys waiting for the index begin in pending_
    size_t repeats_from = 0;    // where its repeats begin in repeat_firsts_
    // One bit per text key entered (keyBit): a key whose bit is clear is new
    // to the map, and most new keys are spared the scan of a small map.
    uint64_t key_bits = 0;
  };

  bool begin(Kind kind);
  bool fail(Fault fault, std::string_view key);
  // The index in members_ of the first entry of the innermost map under
  // `key`, or kNotFound.
  size_t findEarlier(std::string_view key);
  // Whether the member at `position` of the frame from `start` has the text key `key`.
  auto keyAt(size_t start, std::string_view key) const {
    return [this, start, key](uint32_t position) {
      const Node& held = members_[start + position].key;
      return held.IsText() && held.text() == key;
    };
  }
  // Gives the innermost map, which has more members than a scan serves, an
  // index of its members; Key enters each later member. `closing`: sized for
  // the members there are.
  void indexMembers(Frame& frame, bool closing);
  // Enters the innermost map's pending keys into its index.
  void flushPending(Frame& frame);
  void appendMapLists(size_t start);
  Node closeMap(Frame& frame);
  void dropRepeats(size_t start);
  void settleRepeats(Frame& frame);

  Tree* tree_;
  BuildOptions options_;
  KeyFolder folder_;
  std::vector<Frame> frames_;
  // Open containers' elements: in a large file one map may hold most of it.
  base::LargeVector<Entry> members_;
  base::LargeVector<Node> items_;
  // The indexes of the open maps that have them, innermost last; position i
  // of a map's index is its member i. A closing map hands its index to the
  // tree, so each key is hashed once.
  std::vector<base::HashIndex> indexes_;
  size_t indexes_open_ = 0;
  // Hashes of the open maps' last keys, not yet in their index: each map's
  // from its pending_from on, innermost last.
  std::vector<base::KeyHash> pending_;
  // The repeated text keys of the open indexed maps, each as its position and
  // the position of an earlier member with its key, in order of position,
  // each map's from its repeats_from on, innermost last. A repeat's position
  // in the index is unfindable, so lookups find the key's first member.
  std::vector<std::pair<uint32_t, uint32_t>> repeat_firsts_;
  std::vector<uint32_t> fingerprints_;  // scratch for dropRepeats
  std::vector<uint32_t> firsts_;        // scratch for settleRepeats
  std::vector<uint32_t> lasts_;
  base::HashIndex scratch_index_;  // for settleRepeats and appendMapLists
  size_t map_lists_open_ = 0;      // folding does not enter lists of maps
  size_t base_depth_ = 0;          // see StartValue
  Node result_ = Node::EmptyMap();
  std::string fault_;
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_TREE_BUILDER_H_
