// MapWalk. A slot lives in the map one level up. Between two walks only maps
// at or below the last walk's innermost map change (the caller's keys go
// into it), and a walk itself adds keys only to maps below the prefix it
// shares with the path before; so the slots of a shared prefix, which live in
// maps above, stay where they were.
#include "configstore/map_walk.h"

namespace quillet::configstore {

Node* MapWalk::MapAt(std::span<const std::string_view> path) {
  size_t common = 0;
  while (common < path.size() && common < path_.size() && path[common] == path_[common]) {
    ++common;
  }
  path_.resize(common);
  slots_.resize(common);
  Node* map = common == 0 ? &tree_->root() : slots_.back();
  for (size_t i = common; i < path.size(); ++i) {
    map = tree_->MapAtPath(map, path.subspan(i, 1));
    path_.push_back(path[i]);
    slots_.push_back(map);
  }
  return map;
}

}  // namespace quillet::configstore
