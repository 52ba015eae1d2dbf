// PathBuilder: the path index, the key-path repeat rule and the emission of
// the finished paths through a TreeBuilder, all without recursion.
#include "configstore/path_builder.h"

#include <cassert>

#include "base/hash.h"

namespace quillet::configstore {

PathBuilder::PathBuilder(Tree* tree, PathOptions options)
    : tree_(tree), options_(options), values_(tree, options_.build) {
  nodes_.push_back(PathNode{});  // kRoot: the top-level map, level 1
  slots_.assign(16, kNone);
  mask_ = slots_.size() - 1;
}

void PathBuilder::Reserve(size_t nodes) {
  assert(nodes_.size() == 1);  // before the first path
  nodes_.reserve(nodes + 1);
  // The children of small maps stay out of the index (kWalked), so it
  // starts with room for a quarter of the paths and grows if it must.
  size_t slots = slots_.size();
  while (slots < nodes / 2) slots *= 2;
  slots_.assign(slots, kNone);
  mask_ = slots - 1;
}

uint64_t PathBuilder::hashOf(Id parent, std::string_view key) {
  return base::HashText(key) ^ ((uint64_t{parent} + 1) * 0x9E3779B97F4A7C15ULL);
}

PathBuilder::Id PathBuilder::findHashed(Id parent, std::string_view key, uint64_t hash) const {
  if (!nodes_[parent].children_indexed) {
    for (Id child = nodes_[parent].first_child; child != kNone;
         child = nodes_[child].next_sibling) {
      if (nodes_[child].hash == hash && nodes_[child].key == key) return child;
    }
    return kNone;
  }
  for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
    const Id id = slots_[at];
    if (id == kNone) return kNone;
    const PathNode& node = nodes_[id];
    if (node.hash == hash && node.parent == parent && node.key == key) return id;
  }
}

PathBuilder::Id PathBuilder::Find(Id parent, std::string_view key) const {
  return findHashed(parent, key, hashOf(parent, key));
}

void PathBuilder::Prefetch(Id parent, std::string_view key) const {
  if (nodes_[parent].children_indexed) __builtin_prefetch(&slots_[hashOf(parent, key) & mask_]);
}

PathBuilder::Id PathBuilder::FindPath(std::span<const std::string_view> path) const {
  Id id = kRoot;
  for (std::string_view key : path) {
    id = Find(id, key);
    if (id == kNone) return kNone;
  }
  return id;
}

void PathBuilder::grow() {
  std::vector<Id> old;
  old.swap(slots_);
  slots_.assign(old.size() * 2, kNone);
  mask_ = slots_.size() - 1;
  for (Id id : old) {
    if (id == kNone) continue;
    size_t at = nodes_[id].hash & mask_;
    while (slots_[at] != kNone) at = (at + 1) & mask_;
    slots_[at] = id;
  }
}

// A new node at the end of `parent`'s children; indexed unless it is a list
// element (hash 0 and empty key are then unused).
PathBuilder::Id PathBuilder::add(Id parent, std::string_view key, uint64_t hash, Shape shape) {
  assert(nodes_.size() < kNone);
  const Id id = static_cast<Id>(nodes_.size());
  PathNode node;
  node.key = key;
  node.hash = hash;
  node.parent = parent;
  node.level = nodes_[parent].level + 1;
  node.shape = shape;
  nodes_.push_back(node);
  link(parent, id);
  if (nodes_[parent].shape == Shape::kList) return id;
  PathNode& up = nodes_[parent];
  if (up.children_indexed) {
    insertSlot(id);
  } else if (++up.children > kWalked) {
    indexChildren(parent);
  }
  return id;
}

void PathBuilder::insertSlot(Id id) {
  if (2 * (indexed_ + 1) > slots_.size()) grow();
  size_t at = nodes_[id].hash & mask_;
  while (slots_[at] != kNone) at = (at + 1) & mask_;
  slots_[at] = id;
  ++indexed_;
}

void PathBuilder::indexChildren(Id parent) {
  if (nodes_[parent].children_indexed) return;
  nodes_[parent].children_indexed = true;
  for (Id child = nodes_[parent].first_child; child != kNone; child = nodes_[child].next_sibling) {
    insertSlot(child);
  }
}

void PathBuilder::link(Id parent, Id child) {
  PathNode& up = nodes_[parent];
  nodes_[child].next_sibling = kNone;
  if (up.last_child == kNone) {
    up.first_child = child;
  } else {
    nodes_[up.last_child].next_sibling = child;
  }
  up.last_child = child;
}

void PathBuilder::reshape(Id id, Shape shape) {
  PathNode& node = nodes_[id];
  if (node.attached) {
    detachChildren(id);
  } else {
    indexChildren(id);  // its children leave its list but stay findable
    node.attached = true;
    node.first_child = node.last_child = kNone;
    node.tag = 0;
    link(node.parent, id);
  }
  nodes_[id].shape = shape;
}

// Every node below `id` is detached and `id` is left without children. Each
// node is visited once per time it was attached below, so the work is paid
// for by the calls that attached it.
void PathBuilder::detachChildren(Id id) {
  indexChildren(id);  // they leave its list but stay findable
  stack_.clear();
  for (Id child = nodes_[id].first_child; child != kNone; child = nodes_[child].next_sibling) {
    stack_.push_back(child);
  }
  while (!stack_.empty()) {
    const Id top = stack_.back();
    stack_.pop_back();
    nodes_[top].attached = false;
    for (Id child = nodes_[top].first_child; child != kNone; child = nodes_[child].next_sibling) {
      stack_.push_back(child);
    }
  }
  nodes_[id].first_child = nodes_[id].last_child = kNone;
}

PathBuilder::Id PathBuilder::tooDeep(base::TextPosition at) {
  status_ = base::Status::Error(base::FaultAt(at, options_.too_deep));
  return kNone;
}

PathBuilder::Id PathBuilder::Map(Id parent, std::string_view key, base::TextPosition at) {
  assert(nodes_[parent].shape == Shape::kMap && nodes_[parent].attached);
  const uint64_t hash = hashOf(parent, key);
  const Id found = findHashed(parent, key, hash);
  if (found != kNone && nodes_[found].attached && nodes_[found].shape == Shape::kMap) return found;
  if (nodes_[parent].level + 1 > options_.max_levels) return tooDeep(at);
  if (found == kNone) return add(parent, key, hash, Shape::kMap);
  reshape(found, Shape::kMap);
  return found;
}

PathBuilder::Id PathBuilder::MapAtPath(Id parent, std::span<const std::string_view> path,
                                       base::TextPosition at) {
  Id id = parent;
  for (std::string_view key : path) {
    id = Map(id, key, at);
    if (id == kNone) return kNone;
  }
  return id;
}

PathBuilder::Id PathBuilder::List(Id parent, std::string_view key, base::TextPosition at) {
  assert(nodes_[parent].shape == Shape::kMap && nodes_[parent].attached);
  const uint64_t hash = hashOf(parent, key);
  const Id found = findHashed(parent, key, hash);
  if (found != kNone && nodes_[found].attached && nodes_[found].shape == Shape::kList) return found;
  if (nodes_[parent].level + 1 > options_.max_levels) return tooDeep(at);
  if (found == kNone) return add(parent, key, hash, Shape::kList);
  reshape(found, Shape::kList);
  return found;
}

PathBuilder::Id PathBuilder::AppendMap(Id list, base::TextPosition at) {
  assert(nodes_[list].shape == Shape::kList && nodes_[list].attached);
  if (nodes_[list].level + 1 > options_.max_levels) return tooDeep(at);
  return add(list, {}, 0, Shape::kMap);
}

PathBuilder::SetResult PathBuilder::Set(Id parent, std::string_view key, Node value) {
  assert(nodes_[parent].shape == Shape::kMap && nodes_[parent].attached);
  const uint64_t hash = hashOf(parent, key);
  Id id = findHashed(parent, key, hash);
  SetResult result = SetResult::kAdded;
  if (id == kNone) {
    id = add(parent, key, hash, Shape::kValue);
  } else if (nodes_[id].has_value) {
    // Attached as a value means untouched since its first record.
    const bool in_place = nodes_[id].attached && nodes_[id].shape == Shape::kValue;
    result = in_place ? SetResult::kReplaced : SetResult::kDetached;
  } else {
    reshape(id, Shape::kValue);
  }
  PathNode& node = nodes_[id];
  node.value = value;
  node.has_value = true;
  return result;
}

std::optional<PathBuilder::SetResult> PathBuilder::SetAtPath(std::span<const std::string_view> path,
                                                             Node value, base::TextPosition at) {
  assert(!path.empty());
  const size_t last = path.size() - 1;
  // Along attached maps, the common case, each element is looked up once.
  Id id = kRoot;
  size_t i = 0;
  Id next = kNone;
  for (; i < last; ++i) {
    next = Find(id, path[i]);
    if (next == kNone || !nodes_[next].attached || nodes_[next].shape != Shape::kMap) break;
    id = next;
  }
  if (i == last) return Set(id, path[last], value);
  // The path leaves the attached maps: a later record of it changes only
  // its value; a first record makes its maps.
  Id leaf = next;
  for (size_t j = i + 1; j <= last && leaf != kNone; ++j) leaf = Find(leaf, path[j]);
  if (leaf != kNone && nodes_[leaf].has_value) {
    nodes_[leaf].value = value;
    return SetResult::kDetached;
  }
  const Id map = MapAtPath(id, path.subspan(i, last - i), at);
  if (map == kNone) return std::nullopt;
  return Set(map, path[last], value);
}

TreeBuilder& PathBuilder::ValueBuilder(Id parent) {
  values_.StartValue(nodes_[parent].level);
  return values_;
}

base::Status PathBuilder::Finish() {
  if (!status_.ok()) return status_;
  BuildOptions build = options_.build;
  build.repeated_keys = RepeatedKeys::kUnique;  // each path is one node
  build.max_depth = options_.max_levels;
  TreeBuilder builder(tree_, build);
  builder.BeginMap();
  // stack_[i]: the next child to emit of the i-th open container.
  stack_.assign(1, nodes_[kRoot].first_child);
  while (!stack_.empty()) {
    const Id id = stack_.back();
    if (id == kNone) {
      builder.End();
      stack_.pop_back();
      continue;
    }
    const PathNode& node = nodes_[id];
    stack_.back() = node.next_sibling;
    if (builder.open_kind() == Kind::kMap) builder.Key(Node::Text(node.key));
    if (node.shape == Shape::kValue) {
      builder.Value(node.value);
      continue;
    }
    // Levels were checked as the paths were made.
    [[maybe_unused]] const bool opened =
        node.shape == Shape::kMap ? builder.BeginMap() : builder.BeginList();
    assert(opened);
    stack_.push_back(node.first_child);
  }
  builder.Finish();
  return base::Status::Ok();
}

}  // namespace quillet::configstore
