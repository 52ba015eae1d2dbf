// MapWalk and GroupedPaths.
//
// MapWalk: a slot lives in the map one level up. Between two walks only maps
// at or below the last walk's innermost map change (the caller's keys go
// into it), and a walk itself adds keys only to maps below the prefix it
// shares with the path before; so the slots of a shared prefix, which live in
// maps above, stay where they were.
#include "configstore/map_walk.h"

#include <cassert>

namespace quillet::configstore {

void SplitKeyInto(std::string_view key, std::string_view delimiter,
                  std::vector<std::string_view>* path) {
  path->clear();
  for (size_t at = delimiter.empty() ? std::string_view::npos : key.find(delimiter);
       at != std::string_view::npos; at = key.find(delimiter)) {
    path->push_back(key.substr(0, at));
    key.remove_prefix(at + delimiter.size());
  }
  path->push_back(key);
}

size_t SharedPrefix(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  return common;
}

Node* MapWalk::MapAt(std::span<const std::string_view> path) {
  return MapAt(path, [this](Node* map, const std::string_view& element) {
    return tree_->MapAtPath(map, std::span<const std::string_view>(&element, 1));
  });
}

// GroupedPaths: a path opens maps for the elements in which it differs from
// the open path, each checked against the keys its parent already holds; a
// key of the innermost map needs a check only where that map holds a closed
// map, since a repeated key with a text value is settled by the builder.

GroupedPaths::GroupedPaths(Tree* tree, bool fold_keys)
    : builder_(tree, {.repeated_keys = RepeatedKeys::kLaterWinsInPlace, .fold_keys = fold_keys}) {
  builder_.BeginMap();
  has_maps_.push_back(false);
}

bool GroupedPaths::Set(std::span<const std::string_view> path, Node value) {
  assert(!path.empty());
  const size_t parents = path.size() - 1;
  const size_t common = SharedPrefix(path.first(parents), open_);
  closeTo(common);
  for (size_t i = common; i < parents; ++i) {
    if (builder_.Earlier(path[i]) != nullptr) return false;
    builder_.Key(Node::Text(path[i]));
    if (!builder_.BeginMap()) return false;
    open_.push_back(path[i]);
    has_maps_.push_back(false);
  }
  if (has_maps_.back()) {
    const Node* earlier = builder_.Earlier(path.back());
    if (earlier != nullptr && earlier->IsMap()) return false;
  }
  builder_.Key(Node::Text(path.back()));
  builder_.Value(value);
  return true;
}

void GroupedPaths::closeTo(size_t depth) {
  while (open_.size() > depth) {
    builder_.End();
    open_.pop_back();
    has_maps_.pop_back();
    has_maps_.back() = true;
  }
}

void GroupedPaths::Finish() {
  closeTo(0);
  builder_.End();
  builder_.Finish();
}

}  // namespace quillet::configstore
