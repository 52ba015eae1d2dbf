// PathBuilder: the path index, the key-path repeat rule and the emission of
// the finished paths into the tree, all without recursion.
#include "configstore/path_builder.h"

#include <cassert>
#include <cstring>

#include "base/hash.h"

namespace quillet::configstore {
namespace {

template <typename Word>
Word load(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// a == b for keys, without a library call up to 16 bytes: most keys are
// short, and a call per comparison costs more than comparing them. Two
// words that overlap cover a key of one to two words' length.
bool sameKey(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  if (n >= 8) {
    if (n > 16) return std::memcmp(x, y, n) == 0;
    return load<uint64_t>(x) == load<uint64_t>(y) &&
           load<uint64_t>(x + n - 8) == load<uint64_t>(y + n - 8);
  }
  if (n >= 4) {
    return load<uint32_t>(x) == load<uint32_t>(y) &&
           load<uint32_t>(x + n - 4) == load<uint32_t>(y + n - 4);
  }
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

}  // namespace

PathBuilder::PathBuilder(Tree* tree, PathOptions options)
    : tree_(tree), options_(options), folder_(tree), values_(tree, options_.build) {
  nodes_.push_back(PathNode{});  // kRoot: the top-level map, level 1
}

void PathBuilder::Reserve(size_t nodes, size_t indexed) {
  assert(nodes_.size() == 1);  // before the first path
  nodes_.reserve(nodes + 1);
  index_.Reserve(indexed);
  indexed_ids_.reserve(indexed);
}

// The parent takes part: the keys of many maps share one index, and keys
// such as "host" recur in most of them.
base::KeyHash PathBuilder::mixed(Id parent, base::KeyHash plain) {
  const uint64_t spread = (uint64_t{parent} + 1) * 0x9E3779B97F4A7C15ULL;
  return base::KeyHash{plain.bits ^ base::KeyHashOf(spread).bits};
}

PathBuilder::Id PathBuilder::find(Id parent, std::string_view key) const {
  if (!nodes_[parent].indexed) {
    // A value keeps no list: any children it had were indexed when it
    // took their parent's place.
    if (nodes_[parent].shape == Shape::kValue) return kNone;
    for (Id child = nodes_[parent].payload.links.first_child; child != kNone;
         child = nodes_[child].next_sibling) {
      if (sameKey(nodes_[child].key(), key)) return child;
    }
    return kNone;
  }
  const uint32_t position = index_.Find(mixed(parent, plainFor(parent, key)), [&](uint32_t at) {
    const PathNode& node = nodes_[indexed_ids_[at]];
    return node.parent == parent && sameKey(node.key(), key);
  });
  return position == base::HashIndex::kNone ? kNone : indexed_ids_[position];
}

void PathBuilder::Prefetch(Id parent, std::string_view key) {
  if (!nodes_[parent].indexed) return;  // pending Puts never change that
  prefetched_parent_ = parent;
  prefetched_key_ = key;
  prefetched_hash_ = base::HashKey(key);
  index_.Prefetch(mixed(parent, prefetched_hash_));
}

PathBuilder::Id PathBuilder::Find(Id parent, std::string_view key) const {
  return settled().find(parent, key);
}

PathBuilder::Id PathBuilder::FindPath(std::span<const std::string_view> path) const {
  Id id = kRoot;
  for (std::string_view key : path) {
    id = Find(id, key);
    if (id == kNone) return kNone;
  }
  return id;
}

// Enters node `id` into the index (its parent is indexed).
void PathBuilder::index(Id id) {
  // Each node is entered once: its parent's `indexed` never goes back.
  PathNode& node = nodes_[id];
  node.key_hash = plainFor(node.parent, node.key());
  node.hashed = true;
  index_.Add(mixed(node.parent, node.key_hash));
  indexed_ids_.push_back(id);
}

// A new node at the end of `parent`'s children. A map that grows past
// kWalked children has them indexed from then on; list elements never are.
PathBuilder::Id PathBuilder::add(Id parent, std::string_view key, Shape shape) {
  assert(nodes_.size() < kUnlisted);
  assert(key.size() <= UINT32_MAX);
  const Id id = static_cast<Id>(nodes_.size());
  const uint16_t level = shape == Shape::kValue ? 0 : containerLevel(parent);
  PathNode& node = nodes_.emplace_back();
  node.key_data = key.data();
  node.key_size = static_cast<uint32_t>(key.size());
  node.parent = parent;
  node.shape = shape;
  if (shape == Shape::kValue) {
    node.payload.value = Node();
  } else {
    node.payload.links = Links{kNone, kNone, level, 0};
  }
  link(parent, id);
  PathNode& up = nodes_[parent];
  if (up.shape == Shape::kList) return id;
  if (up.indexed) {
    index(id);
  } else if (up.payload.links.children > kWalked) {
    indexChildren(parent);
  }
  return id;
}

// Enters the children of map `id` into the index, from now on.
void PathBuilder::indexChildren(Id id) {
  nodes_[id].indexed = true;
  for (Id child = nodes_[id].payload.links.first_child; child != kNone;
       child = nodes_[child].next_sibling) {
    index(child);
  }
}

void PathBuilder::link(Id parent, Id child) {
  PathNode& up = nodes_[parent];
  Links& links = up.payload.links;
  nodes_[child].next_sibling = kNone;
  nodes_[child].previous_sibling = links.last_child;
  if (links.last_child == kNone) {
    links.first_child = child;
  } else {
    nodes_[links.last_child].next_sibling = child;
  }
  links.last_child = child;
  ++links.children;
}

void PathBuilder::unlink(Id child) {
  PathNode& node = nodes_[child];
  if (node.previous_sibling == kUnlisted) return;
  PathNode& up = nodes_[node.parent];
  Links& links = up.payload.links;
  if (node.previous_sibling == kNone) {
    links.first_child = node.next_sibling;
  } else {
    nodes_[node.previous_sibling].next_sibling = node.next_sibling;
  }
  if (node.next_sibling == kNone) {
    links.last_child = node.previous_sibling;
  } else {
    nodes_[node.next_sibling].previous_sibling = node.previous_sibling;
  }
  --links.children;
}

void PathBuilder::dropList(Id id) {
  Links& links = nodes_[id].payload.links;
  for (Id child = links.first_child; child != kNone;) {
    const Id next = nodes_[child].next_sibling;
    nodes_[child].next_sibling = nodes_[child].previous_sibling = kUnlisted;
    child = next;
  }
  links.first_child = links.last_child = kNone;
  links.children = 0;
}

const Node& PathBuilder::valueOf(Id id) const {
  static constexpr Node kNull;
  const PathNode& node = nodes_[id];
  if (node.shape == Shape::kValue) return node.payload.value;
  auto found = container_values_.find(id);
  return found == container_values_.end() ? kNull : found->second;
}

void PathBuilder::storeValue(Id id, Node value) {
  PathNode& node = nodes_[id];
  if (node.shape == Shape::kValue) {
    node.payload.value = value;
  } else {
    container_values_[id] = value;
  }
}

void PathBuilder::reshape(Id id, Shape shape) {
  PathNode& node = nodes_[id];
  if (node.attached) {
    detachChildren(id);
  } else {
    node.attached = true;
    node.tag = 0;
    unlink(id);
    link(node.parent, id);
  }
  const Shape before = node.shape;
  if (before == Shape::kValue) {
    if (shape == Shape::kValue) return;
    // The value stays for value(); its room goes to the links.
    if (node.has_value) container_values_[id] = node.payload.value;
    node.payload.links = Links{kNone, kNone, containerLevel(node.parent), 0};
  } else if (shape == Shape::kValue) {
    // The children stay findable (for their values), now by the index.
    if (before == Shape::kMap && !node.indexed) indexChildren(id);
    dropList(id);
    auto held = container_values_.find(id);
    node.payload.value = held == container_values_.end() ? Node() : held->second;
    if (held != container_values_.end()) container_values_.erase(held);
  } else if (before == Shape::kList || shape == Shape::kList) {
    // Elements are found by position alone: a list starts again empty.
    dropList(id);
  }
  node.shape = shape;
}

// Every attached node below `id` is detached; they stay in their parents'
// lists. Each node is visited once per time it was attached, so the work is
// paid for by the calls that attached it.
void PathBuilder::detachChildren(Id id) {
  stack_.clear();
  auto push_attached = [this](Id parent) {
    if (nodes_[parent].shape == Shape::kValue) return;  // its children were detached before
    for (Id child = nodes_[parent].payload.links.first_child; child != kNone;
         child = nodes_[child].next_sibling) {
      if (nodes_[child].attached) stack_.push_back(child);
    }
  };
  push_attached(id);
  while (!stack_.empty()) {
    const Id top = stack_.back();
    stack_.pop_back();
    nodes_[top].attached = false;
    push_attached(top);
  }
}

PathBuilder::Id PathBuilder::tooDeep(base::TextPosition at) {
  // The first fault is the one reported.
  if (status_.ok()) status_ = base::Status::Error(base::FaultAt(at, options_.too_deep));
  return kNone;
}

PathBuilder::Id PathBuilder::container(Id parent, std::string_view key, Shape shape,
                                       base::TextPosition at) {
  settle();
  assert(nodes_[parent].shape == Shape::kMap && nodes_[parent].attached);
  const Id found = find(parent, key);
  if (found != kNone && nodes_[found].attached && nodes_[found].shape == shape) return found;
  if (size_t{nodes_[parent].payload.links.level} + 1 > options_.max_levels) return tooDeep(at);
  if (found == kNone) return add(parent, key, shape);
  reshape(found, shape);
  return found;
}

PathBuilder::Id PathBuilder::Map(Id parent, std::string_view key, base::TextPosition at) {
  return container(parent, key, Shape::kMap, at);
}

PathBuilder::Id PathBuilder::MapAtPath(Id parent, std::span<const std::string_view> path,
                                       base::TextPosition at) {
  if (parent != kRoot) {
    for (std::string_view key : path) {
      parent = Map(parent, key, at);
      if (parent == kNone) return kNone;
    }
    return parent;
  }
  // From the top, the maps this path shares with the last one walked are
  // not looked up again (INI sections and their subsections follow each
  // other).
  size_t i = 0;
  Id id = cachedWalk(path, path.size(), &i);
  for (; i < path.size(); ++i) {
    id = Map(id, path[i], at);
    if (id == kNone) return kNone;
    walked_.push_back({path[i], id});
  }
  return id;
}

PathBuilder::Id PathBuilder::cachedWalk(std::span<const std::string_view> path, size_t limit,
                                        size_t* count) {
  // The deepest of the maps walked last is still an attached map only if
  // all above it are.
  size_t i = 0;
  while (i < limit && i < walked_.size() && sameKey(walked_[i].key, path[i])) ++i;
  while (i > 0 &&
         !(nodes_[walked_[i - 1].id].attached && nodes_[walked_[i - 1].id].shape == Shape::kMap)) {
    --i;
  }
  walked_.resize(i);
  *count = i;
  return i > 0 ? walked_[i - 1].id : kRoot;
}

PathBuilder::Id PathBuilder::List(Id parent, std::string_view key, base::TextPosition at) {
  return container(parent, key, Shape::kList, at);
}

PathBuilder::Id PathBuilder::AppendMap(Id list, base::TextPosition at) {
  settle();
  assert(nodes_[list].shape == Shape::kList && nodes_[list].attached);
  if (size_t{nodes_[list].payload.links.level} + 1 > options_.max_levels) return tooDeep(at);
  return add(list, {}, Shape::kMap);
}

PathBuilder::SetResult PathBuilder::Set(Id parent, std::string_view key, Node value) {
  settle();
  SetResult result;
  set(parent, key, value, &result);
  return result;
}

void PathBuilder::Put(Id parent, std::string_view key, Node value) {
  if (!nodes_[parent].indexed) {
    // A small map is walked, close by in the cache: nothing to fetch ahead.
    Set(parent, key, value);
    return;
  }
  if (pending_count_ == kPutBatch) settlePending();
  const base::KeyHash hash = base::HashKey(key);
  index_.Prefetch(mixed(parent, hash));
  pending_[pending_count_++] = PendingPut{parent, hash, key, value};
}

void PathBuilder::settlePending() {
  // set() finds each key's hash through the prefetch fields; a reader's own
  // Prefetch stays in force for the call it was made for.
  const Id saved_parent = prefetched_parent_;
  const std::string_view saved_key = prefetched_key_;
  const base::KeyHash saved_hash = prefetched_hash_;
  const size_t count = pending_count_;
  pending_count_ = 0;
  for (size_t i = 0; i < count; ++i) {
    const PendingPut& put = pending_[i];
    prefetched_parent_ = put.parent;
    prefetched_key_ = put.key;
    prefetched_hash_ = put.hash;
    SetResult ignored;
    set(put.parent, put.key, put.value, &ignored);
  }
  prefetched_parent_ = saved_parent;
  prefetched_key_ = saved_key;
  prefetched_hash_ = saved_hash;
}

PathBuilder::Id PathBuilder::set(Id parent, std::string_view key, Node value, SetResult* result) {
  assert(nodes_[parent].shape == Shape::kMap && nodes_[parent].attached);
  Id id = find(parent, key);
  *result = SetResult::kAdded;
  if (id == kNone) {
    id = add(parent, key, Shape::kValue);
  } else if (nodes_[id].has_value) {
    // Attached as a value means untouched since its first record.
    const bool in_place = nodes_[id].attached && nodes_[id].shape == Shape::kValue;
    *result = in_place ? SetResult::kReplaced : SetResult::kDetached;
  } else {
    reshape(id, Shape::kValue);
  }
  storeValue(id, value);
  nodes_[id].has_value = true;
  prefetched_parent_ = kNone;  // used up
  return id;
}

PathBuilder::Id PathBuilder::SetAtPath(std::span<const std::string_view> path, Node value,
                                       base::TextPosition at, SetResult* result) {
  assert(!path.empty());
  settle();
  SetResult ignored;
  if (result == nullptr) result = &ignored;
  const size_t last = path.size() - 1;
  // Along attached maps, the common case, each element is looked up once,
  // and the maps the path shares with the one before are not looked up
  // again.
  size_t i = 0;
  Id id = cachedWalk(path, last, &i);
  Id next = kNone;
  for (; i < last; ++i) {
    next = find(id, path[i]);
    if (next == kNone || !nodes_[next].attached || nodes_[next].shape != Shape::kMap) break;
    id = next;
    walked_.push_back({path[i], id});
  }
  if (i < last) {
    // The path leaves the attached maps: a later record of it changes only
    // its value; a first record makes its maps.
    Id leaf = next;
    for (size_t j = i + 1; j <= last && leaf != kNone; ++j) leaf = find(leaf, path[j]);
    if (leaf != kNone && nodes_[leaf].has_value) {
      storeValue(leaf, value);
      *result = SetResult::kDetached;
      return leaf;
    }
    id = MapAtPath(id, path.subspan(i, last - i), at);
    if (id == kNone) return kNone;
  }
  return set(id, path[last], value, result);
}

TreeBuilder& PathBuilder::ValueBuilder(Id parent) {
  settle();
  values_.StartValue(nodes_[parent].payload.links.level);
  return values_;
}

base::Status PathBuilder::Finish() {
  settle();
  if (!status_.ok()) return status_;
  // Levels were checked as the paths were made, and each path is one node,
  // so no key repeats in a map: each map is written where it stays in the
  // tree, with room for every child it lists. emitting_[i]: the i-th open
  // container.
  emitting_.clear();
  open(kRoot);
  while (true) {
    Emitting& innermost = emitting_.back();
    if (innermost.next == kNone) {
      const Node done = close(innermost);
      emitting_.pop_back();
      if (emitting_.empty()) {
        tree_->root() = done;
        return base::Status::Ok();
      }
      deliver(done);
      continue;
    }
    const Id id = innermost.next;
    const PathNode& node = nodes_[id];
    innermost.next = node.next_sibling;
    if (!node.attached) continue;
    if (innermost.shape == Shape::kMap) {
      assert(innermost.count < innermost.room.capacity);
      innermost.room.entries[innermost.count++] = Entry{Node::Text(node.key()), Node()};
      member_hashes_.push_back(node.key_hash);
      innermost.hashed = innermost.hashed && node.hashed;
    }
    if (node.shape == Shape::kValue) {
      deliver(node.payload.value);
    } else {
      open(id);
    }
  }
}

void PathBuilder::open(Id id) {
  const PathNode& node = nodes_[id];
  Emitting opened;
  opened.next = node.payload.links.first_child;
  opened.shape = node.shape;
  if (node.shape == Shape::kMap) {
    opened.room = tree_->NewMapRoom(node.payload.links.children);
    opened.start = member_hashes_.size();
  } else {
    opened.start = items_.size();
  }
  emitting_.push_back(opened);
}

void PathBuilder::deliver(Node value) {
  Emitting& innermost = emitting_.back();
  if (innermost.shape == Shape::kMap) {
    innermost.room.entries[innermost.count - 1].value = value;
  } else {
    items_.push_back(value);
  }
}

Node PathBuilder::close(const Emitting& innermost) {
  if (innermost.shape == Shape::kList) {
    const Node list = tree_->NewListFrom(
        std::span<const Node>(items_.data() + innermost.start, items_.size() - innermost.start));
    items_.resize(innermost.start);
    return list;
  }
  // A map the tree indexes had more children than a walk serves, so they
  // were indexed here and came with their keys' hashes.
  std::span<const base::KeyHash> hashes;
  if (innermost.hashed) hashes = {member_hashes_.data() + innermost.start, innermost.count};
  const Node map = options_.build.fold_keys
                       ? folder_.FoldRoom(innermost.room, innermost.count, hashes)
                       : tree_->SealMap(innermost.room, innermost.count, hashes);
  member_hashes_.resize(innermost.start);
  return map;
}

}  // namespace quillet::configstore
