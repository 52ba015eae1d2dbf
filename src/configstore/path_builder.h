// PathBuilder: the shared builder for readers whose files give values by key
// path rather than in nesting order (INI sections, properties keys, dotenv
// lines, TOML tables and dotted keys). The reader's scanner hands it records:
// a map addressed by path, then a key in that map with its value and the
// position of the record. The builder keeps one node per path in a flat
// array, with children in order of first appearance, found by walking a
// small map's children or by one hash of (parent, key) in the shared hash index; it settles repeats
// by the key-path rule below, applies the depth limit, and at Finish hands
// each map's members straight to the tree, folding keys when the reader
// asks. Each path being one node, no map has a repeat left to find, and the
// hashes the index made go with the keys into the tree's large maps. So
// every line reader gets the same repeat rule, depth limit and folding, and
// nothing recurses on the input.
//
// Why folding happens while building and not in the store afterwards: the
// builder sees each map once, as a span of unique keys as written, which is
// exactly what KeyFolder needs; folding the finished tree would walk every
// map a second time. Keys stay as written inside the builder, so lookups by
// the reader (reference expansion) see them as written.
//
// The key-path rule for repeats (Set, SetAtPath): records are taken in order, and a
// record for a path seen before as a value takes the later value in the
// first position. A map step (Map) through a value, or a value set where a
// map or list stands, replaces what stands there in its position, and the
// replaced subtree is gone. A later record of a path whose value was replaced
// this way is as if it had come right after its first record: its value is
// kept for lookups (value()) but the tree keeps what replaced it. The result
// equals taking each path once, at its first record, with its last value.
//
// Nodes that were replaced stay in the index as "detached"; a later map step
// or first value at that path brings the node back, empty, at the end of its
// parent.
#ifndef QUILLET_CONFIGSTORE_PATH_BUILDER_H_
#define QUILLET_CONFIGSTORE_PATH_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/hash_index.h"
#include "base/large_array.h"
#include "base/position.h"
#include "base/status.h"
#include "configstore/fold.h"
#include "configstore/tree_builder.h"
#include "configstore/value.h"

namespace quillet::configstore {

static_assert(kMaxDepth == 10000, "PathOptions::too_deep names the limit");

struct PathOptions {
  // Fold keys while emitting; repeated_keys applies to the values a reader
  // builds itself through ValueBuilder (kFail for TOML's inline tables).
  BuildOptions build;
  // Maps nest at most this deep below and with the top-level map (level 1);
  // a Map or list element that would be deeper fails with `too_deep`.
  size_t max_levels = kMaxDepth;
  std::string_view too_deep = "nesting deeper than 10000 levels";
};

class PathBuilder {
 public:
  using Id = uint32_t;
  static constexpr Id kRoot = 0;  // the top-level map
  static constexpr Id kNone = UINT32_MAX;
  enum class Shape : uint8_t { kMap, kList, kValue };
  // What Set did.
  enum class SetResult : uint8_t {
    kAdded,     // the path's first value
    kReplaced,  // a later value in the first position
    kDetached,  // a later value of a path whose value was replaced: kept for
                // value() only
  };

  // `*tree` must outlive the builder; Finish sets tree->root(). Key texts
  // handed in become keys of the tree: they must live in its source or
  // memory and stay there.
  PathBuilder(Tree* tree, PathOptions options);
  PathBuilder(const PathBuilder&) = delete;
  PathBuilder& operator=(const PathBuilder&) = delete;

  // Room for about `nodes` paths, `indexed` of them in maps of many keys,
  // before the arrays grow; before any path.
  void Reserve(size_t nodes, size_t indexed = 0);

  // ---- Addressing. `parent` must be a map node that is attached.

  // The map at `key` in `parent`, made where missing; a value or list there
  // is replaced by an empty map in its position. kNone when the map would be
  // deeper than max_levels; status() then says why, at `at`.
  Id Map(Id parent, std::string_view key, base::TextPosition at);
  // Map for each element of `path` in turn, from `parent` on.
  Id MapAtPath(Id parent, std::span<const std::string_view> path, base::TextPosition at);
  // The list at `key` in `parent`, made where missing, replacing a value or
  // map there. It becomes a list whose elements are the maps AppendMap adds.
  Id List(Id parent, std::string_view key, base::TextPosition at);
  // A new empty map at the end of list `list`; kNone when too deep.
  Id AppendMap(Id list, base::TextPosition at);
  // The last map of `list`, or kNone when it has none.
  Id LastElement(Id list) const {
    return settled().nodes_[list].payload.links.last_child;
  }  // elements stay attached

  // Starts loading the index slot where `key` in `parent` is looked for,
  // for a reader that has a key before its value: the Set that follows
  // finds the slot in the cache, and uses the hash computed here, as do
  // the Find, Map and List calls for the same key and parent before it. A
  // large map's index is far bigger than the cache. No effect on results;
  // the bytes `key` views must not change until that Set.
  void Prefetch(Id parent, std::string_view key);

  // ---- Values

  // Sets `value` at `key` in map `parent` by the key-path rule. `value` may
  // be a finished container that ValueBuilder built.
  SetResult Set(Id parent, std::string_view key, Node value);
  // Set for a reader that needs neither its result nor the node: in a map of
  // many keys it is carried out a few calls later, at the latest by the next
  // call of any other member, so that the index slots of a batch of keys are
  // fetched together instead of one cache miss after another. The result is
  // that of Set. The bytes `key` and `value` view must not change until then.
  void Put(Id parent, std::string_view key, Node value);
  // Set, returning the path's node; *result says what Set did.
  Id SetIn(Id parent, std::string_view key, Node value, SetResult* result) {
    settle();
    return set(parent, key, value, result);
  }
  // Set at `path` below kRoot (at least one element): maps for all but the
  // last element, by the same rule. A later record of a path is settled
  // before any map step, so it never brings back a map its first record
  // passed through. Returns the path's node, and what Set did in *result;
  // kNone (no change) when too deep, and status() says why.
  Id SetAtPath(std::span<const std::string_view> path, Node value, base::TextPosition at,
               SetResult* result = nullptr);
  // A builder for a container value that will be Set in `parent`: its depth
  // counts the levels above, so the shared limit holds for the whole tree.
  // Call Begin*, ..., End (which returns the value); no Finish. Valid until
  // the next call of ValueBuilder.
  TreeBuilder& ValueBuilder(Id parent);

  // ---- Reading back

  // The node at `key` in `parent`, attached or detached, or kNone.
  Id Find(Id parent, std::string_view key) const;
  // Find for each element of `path` in turn, from kRoot; kNone if any is missing.
  Id FindPath(std::span<const std::string_view> path) const;
  Shape shape(Id id) const { return settled().nodes_[id].shape; }
  // The key of the path's last element (empty for a list element).
  std::string_view key(Id id) const { return settled().nodes_[id].key(); }
  bool attached(Id id) const { return settled().nodes_[id].attached; }
  // Whether Set ever gave this path a value (it may since have been replaced).
  bool has_value(Id id) const { return settled().nodes_[id].has_value; }
  // The last value Set at this path (null if none).
  const Node& value(Id id) const { return settled().valueOf(id); }
  // Replaces the value of a path that has one, in place, for a reader that
  // expands references after every record is in (no repeat rule applies).
  void SetExpanded(Id id, Node value) {
    settle();
    storeValue(id, value);
  }
  // Maps nest this deep at `id` (the top-level map is level 1).
  uint32_t level(Id id) const { return settled().levelOf(id); }
  // A byte the reader owns per path, zero when the path is made (and when a
  // detached node comes back). TOML keeps there how a table was defined.
  uint8_t& tag(Id id) { return settled().nodes_[id].tag; }
  size_t size() const { return settled().nodes_.size(); }

  // ---- Finishing

  // Emits every attached path into tree->root(). Ok, or the fault of a
  // failed Map, List or AppendMap ("LINE:COLUMN: what").
  base::Status Finish();
  // The fault of the last call that returned kNone.
  const base::Status& status() const { return status_; }

 private:
  // A map with more children than this finds them through the index; a
  // smaller one by walking its children, which sit close together.
  static constexpr uint32_t kWalked = 16;

  // The siblings of a child whose parent's list was dropped (the parent
  // became a value, or a list): it is in no list until it comes back.
  static constexpr Id kUnlisted = kNone - 1;

  // A map's or list's children in order, attached or not: a detached child
  // stays where it was until it comes back (then it moves to the end) and is
  // skipped by Finish.
  struct Links {
    Id first_child;
    Id last_child;
    uint16_t level;     // of this node as a container
    uint32_t children;  // in the list, attached or not: Finish's room for them
  };
  // One node per path, 48 bytes: most paths are values, which need no
  // links, and most containers never held a value, so the two share their
  // room; the value of a container that had one (kept for value()) waits
  // in container_values_. A node entered into the index keeps its key's
  // plain hash (the parent not mixed in), which Finish hands to the tree.
  struct PathNode {
    const char* key_data = nullptr;  // empty for list elements
    uint32_t key_size = 0;
    Id parent = kNone;
    Id next_sibling = kNone;
    Id previous_sibling = kNone;
    union Payload {
      Node value;   // shape kValue
      Links links;  // kMap and kList
      constexpr Payload() : links{kNone, kNone, 1, 0} {}
    } payload;
    Shape shape = Shape::kMap;
    bool attached : 1 = true;
    bool has_value : 1 = false;
    bool indexed : 1 = false;  // its children are in the index
    bool hashed : 1 = false;   // key_hash holds base::HashKey(key())
    uint8_t tag = 0;
    base::KeyHash key_hash;
    std::string_view key() const { return {key_data, key_size}; }
  };
  static_assert(sizeof(PathNode) == 48);
  static_assert(kMaxDepth + 1 < UINT16_MAX, "levels fit in Links::level");
  // The index's hash of `key` in `parent`, from the key's plain hash.
  static base::KeyHash mixed(Id parent, base::KeyHash plain);
  // base::HashKey(key), or the hash Prefetch computed for the same key.
  base::KeyHash plainFor(Id parent, std::string_view key) const {
    if (parent == prefetched_parent_ && key.data() == prefetched_key_.data() &&
        key.size() == prefetched_key_.size()) {
      return prefetched_hash_;
    }
    return base::HashKey(key);
  }
  Id set(Id parent, std::string_view key, Node value, SetResult* result);
  // Carries out the pending Puts, in order. Every member but Put and
  // Prefetch settles first, so no caller sees a state in which they are not
  // done; the const members may do so too, since Put's result is the same
  // whenever it is carried out.
  void settle() {
    if (pending_count_ != 0) settlePending();
  }
  void settlePending();
  const PathBuilder& settled() const {
    if (pending_count_ != 0) const_cast<PathBuilder*>(this)->settlePending();
    return *this;
  }
  PathBuilder& settled() {
    settle();
    return *this;
  }
  Id find(Id parent, std::string_view key) const;
  Id add(Id parent, std::string_view key, Shape shape);
  void index(Id id);
  void link(Id parent, Id child);
  void unlink(Id child);
  // Makes `id` a container of `shape`: replaces what stands there in its
  // position, or brings a detached node back at the end of its parent.
  void reshape(Id id, Shape shape);
  // Map and List: the container of `shape` at `key` in map `parent`, made,
  // reshaped or reopened; kNone past the depth limit.
  Id container(Id parent, std::string_view key, Shape shape, base::TextPosition at);
  void detachChildren(Id id);
  // The deepest map of walked_ that path[0, limit) leads to which is still
  // an attached map, and in *count how many elements it covers; walked_ is
  // cut to those.
  Id cachedWalk(std::span<const std::string_view> path, size_t limit, size_t* count);
  void indexChildren(Id id);
  uint16_t containerLevel(Id parent) const {
    return static_cast<uint16_t>(nodes_[parent].payload.links.level + 1);
  }
  // Drops the children list of container `id`, whose children stay
  // findable only where they are indexed.
  void dropList(Id id);
  const Node& valueOf(Id id) const;
  void storeValue(Id id, Node value);
  // A value keeps no level: it is one below its nearest container above
  // (levels follow the paths, which never change).
  uint32_t levelOf(Id id) const {
    uint32_t below = 0;
    for (; nodes_[id].shape == Shape::kValue; id = nodes_[id].parent) ++below;
    return nodes_[id].payload.links.level + below;
  }
  Id tooDeep(base::TextPosition at);
  // An open container of Finish.
  struct Emitting {
    Id next = kNone;  // the next child to emit
    Shape shape = Shape::kMap;
    bool hashed = true;  // each member so far came with its key's hash
    Tree::MapRoom room;  // a map's: its members so far are room.entries[0, count)
    size_t count = 0;
    // Where a map's hashes begin in member_hashes_, or a list's elements in items_.
    size_t start = 0;
  };
  // Finish: opens container `id` as the innermost.
  void open(Id id);
  // Finish: `value` as the next element of the innermost open container, or
  // the value of its last member.
  void deliver(Node value);
  // Finish: the innermost open container, made in the tree.
  Node close(const Emitting& innermost);

  Tree* tree_;
  PathOptions options_;
  base::LargeVector<PathNode> nodes_;
  // The children of indexed maps, by mixed(parent, key's hash), in the one hash index type.
  base::HashIndex index_;
  base::LargeVector<Id> indexed_ids_;  // by position in index_
  std::vector<Id> stack_;              // scratch for detaching
  // Finish's open containers, innermost last, the hashes of their maps'
  // members (meaningful where Emitting::hashed) and their lists' elements.
  std::vector<Emitting> emitting_;
  base::LargeVector<base::KeyHash> member_hashes_;
  base::LargeVector<Node> items_;
  KeyFolder folder_;
  // The maps SetAtPath or MapAtPath from the top walked last, by element.
  struct Walked {
    std::string_view key;
    Id id;
  };
  std::vector<Walked> walked_;
  // Puts not yet carried out, with their keys' plain hashes; their slots were fetched.
  static constexpr size_t kPutBatch = 16;
  struct PendingPut {
    Id parent;
    base::KeyHash hash;
    std::string_view key;
    Node value;
  };
  PendingPut pending_[kPutBatch];
  size_t pending_count_ = 0;
  Id prefetched_parent_ = kNone;
  std::string_view prefetched_key_;
  base::KeyHash prefetched_hash_;  // plain
  TreeBuilder values_;
  std::unordered_map<Id, Node> container_values_;
  base::Status status_ = base::Status::Ok();
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_PATH_BUILDER_H_
