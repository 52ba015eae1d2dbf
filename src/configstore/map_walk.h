// MapWalk: Tree::MapAtPath for a run of paths that mostly share their leading
// elements, as the dotted keys of one group or the section names of an INI
// file do. Each walk goes on from the remembered slot of the longest prefix it
// shares with the path before, so a key costs lookups only for the elements
// in which it differs from the key before it.
#ifndef QUILLET_CONFIGSTORE_MAP_WALK_H_
#define QUILLET_CONFIGSTORE_MAP_WALK_H_

#include <span>
#include <string_view>
#include <vector>

#include "configstore/value.h"

namespace quillet::configstore {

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

 private:
  Tree* tree_;
  std::vector<std::string_view> path_;  // the path of the last walk
  std::vector<Node*> slots_;            // slots_[i]: the map at path_[0..i]
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_MAP_WALK_H_
