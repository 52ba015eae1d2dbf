// Building maps from key paths that mostly share their leading elements, as
// the dotted keys of one group or the section names of an INI file do.
// MapWalk is Tree::MapAtPath for such a run of paths: each walk goes on from
// the remembered slot of the longest prefix it shares with the path before,
// so a key costs lookups only for the elements in which it differs from the
// key before it. GroupedPaths is the cheaper way for files whose keys come
// grouped by map: it keeps the maps of the current path open in a
// TreeBuilder, as the JSON reader does, and gives up on the first path that
// would change a map already closed.
#ifndef QUILLET_CONFIGSTORE_MAP_WALK_H_
#define QUILLET_CONFIGSTORE_MAP_WALK_H_

#include <span>
#include <string_view>
#include <vector>

#include "configstore/tree_builder.h"
#include "configstore/value.h"

namespace quillet::configstore {

// `key` split at `delimiter` into *path (cleared first), as SplitKey splits
// it; the parts are views into `key`. For readers that split a key per line
// and reuse one vector.
void SplitKeyInto(std::string_view key, std::string_view delimiter,
                  std::vector<std::string_view>* path);

// How many leading elements `a` and `b` have in common.
size_t SharedPrefix(std::span<const std::string_view> a, std::span<const std::string_view> b);

class MapWalk {
 public:
  // Walks from tree->root(); `tree` must outlive the walk.
  explicit MapWalk(Tree* tree) : tree_(tree) {}

  // The slot of the map at `path` below the root, made where missing exactly
  // as Tree::MapAtPath(&tree->root(), path) makes it. The elements of `path`
  // must stay live until the next call. Between calls the caller may set keys
  // in the returned map and replace the map in its slot, and nothing else in
  // the tree may change.
  Node* MapAt(std::span<const std::string_view> path);
  // The same walk with step(map, element) in place of Tree::MapAtPath for
  // each element below the shared prefix: it returns the slot of the
  // element's map in the map *map, or null to end the walk, which then
  // returns null. The same rules hold between calls.
  template <typename Step>
  Node* MapAt(std::span<const std::string_view> path, Step step);

 private:
  Tree* tree_;
  std::vector<std::string_view> path_;  // the path of the last walk
  std::vector<Node*> slots_;            // slots_[i]: the map at path_[0..i]
};

template <typename Step>
Node* MapWalk::MapAt(std::span<const std::string_view> path, Step step) {
  const size_t common = SharedPrefix(path, path_);
  path_.resize(common);
  slots_.resize(common);
  Node* map = common == 0 ? &tree_->root() : slots_.back();
  for (size_t i = common; i < path.size(); ++i) {
    map = step(map, path[i]);
    if (map == nullptr) return nullptr;
    path_.push_back(path[i]);
    slots_.push_back(map);
  }
  return map;
}

// Sets values at paths below the root of a tree under construction, keeping
// open only the maps along the last path. The result equals setting each
// pair with Tree::MapAtPath and Tree::Put in turn, as long as every Set
// returns true: a repeated path keeps its first position and takes the later
// value. Set refuses, and the caller must then build the tree another way,
// when the path would reach into a map already closed (its keys did not come
// together), would pass through a value that is not a map, would put a value
// where a map stands, or would nest maps deeper than kMaxDepth.
class GroupedPaths {
 public:
  // `*tree` must outlive this; its root is set by Finish alone. With
  // `fold_keys`, keys are folded as FoldKeys would fold the finished tree.
  GroupedPaths(Tree* tree, bool fold_keys);

  // Sets `value` at `path`, which has at least one element. The element
  // texts become keys of the tree: they must live in its memory or source.
  // False when the path cannot be set this way (see above); the builder is
  // then unusable.
  bool Set(std::span<const std::string_view> path, Node value);
  // Closes every map and makes the top-level map the tree's root.
  void Finish();

 private:
  // Closes the open maps below the first `depth` path elements.
  void closeTo(size_t depth);

  TreeBuilder builder_;
  std::vector<std::string_view> open_;  // the path of the open maps below the root
  // has_maps_[i]: the open map at depth i (0 is the root) holds a closed
  // map, so a new key there must be checked against it.
  std::vector<bool> has_maps_;
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_MAP_WALK_H_
