// Value tree storage: nodes, containers and the tree's maps with their hash
// indexes (see map_index.h for the layout), and deep copies.
#include "configstore/value.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "base/hash_index.h"
#include "base/large_array.h"
#include "configstore/map_index.h"

namespace quillet::configstore {

using map_index::findPosition;
using map_index::Header;
using map_index::headerOf;
using map_index::indexNext;
using map_index::indexOf;
using map_index::keyAt;
using map_index::setIndex;

// ---- Node

Node Node::Bool(bool value) {
  // The constructor leaves the payload word a null pointer, and only the member that matches the
  // kind is then written. Each accessor in value.h asserts that kind before it reads the same
  // member back.
  Node node(Kind::kBool);
  node.u_.boolean = value;
  return node;
}

Node Node::Float(double value) {
  Node node(Kind::kFloat);
  node.u_.number = value;
  return node;
}

Node Node::Int(int64_t value, IntType type) {
  Node node(Kind::kInt);
  // The type is kept beside the kind because it decides which payload member may be read: whole()
  // refuses kUint64 and whole_unsigned() demands it.
  node.bits_ = static_cast<uint8_t>(type);
  node.u_.whole = value;
  return node;
}

Node Node::Uint64(uint64_t value) {
  Node node(Kind::kInt);
  node.bits_ = static_cast<uint8_t>(IntType::kUint64);
  node.u_.uwhole = value;
  return node;
}

const Node* Node::Find(std::string_view key) const {
  assert(kind_ == Kind::kMap);
  ptrdiff_t at = findPosition(u_.entries, size(), key);
  // The pointer leads into the entries array. Once growMap has copied the entries to a larger
  // array, it no longer refers to the map's current value.
  return at < 0 ? nullptr : &u_.entries[at].value;
}

const Node* Node::Find(std::string_view key, uint64_t hash) const {
  assert(kind_ == Kind::kMap);
  const base::KeyHash key_hash = base::KeyHashOf(hash);
  ptrdiff_t at = findPosition(u_.entries, size(), key, &key_hash);
  return at < 0 ? nullptr : &u_.entries[at].value;
}

std::span<const base::KeyHash> Node::key_hashes() const {
  assert(kind_ == Kind::kMap);
  const base::HashIndex* index = indexOf(u_.entries);
  if (index == nullptr) return {};
  // Position i of the index stands for entry i, so the hashes can be handed out in entry order.
  // This holds because keys that are not text take up a position too (AddUnfindable in put).
  assert(index->size() == size());
  return index->hashes();
}
// The root has no storage yet; the first Put into it allocates an entries array through growMap.
Tree::Tree() : source_(SourceBuffer(0)), root_(Node::EmptyMap()) {}

Tree::Tree(SourceBuffer source) : source_(std::move(source)), root_(Node::EmptyMap()) {}

std::string_view Tree::CopyText(std::string_view text) {
  // Empty text takes nothing from the arena and comes back as a view with a null pointer and
  // length 0.
  if (text.empty()) return {};
  auto* bytes = static_cast<char*>(arena_.Allocate(text.size(), 1));
  std::memcpy(bytes, text.data(), text.size());
  return {bytes, text.size()};
}

Node Tree::NewText(std::string_view text) { return Node::Text(CopyText(text)); }

Node Tree::NewDateTime(Kind kind, const DateTime& value) {
  assert(kind >= Kind::kDateTime && kind <= Kind::kLocalDateTime);
  // A DateTime does not fit the payload word, so it goes into the arena and the node holds a
  // pointer to it. Copies of the node share that one DateTime.
  auto* stored = new (arena_.Allocate(sizeof(DateTime), alignof(DateTime))) DateTime(value);
  Node node(kind);
  node.u_.date_time = stored;
  return node;
}

// Makes one allocation: the header, then the elements, then, for an indexed map, room for one
// index pointer. With 32 bytes to an Entry, a map for 100 entries takes 3200 bytes plus header and
// pointer. The elements are not initialized and the size stays 0, so the caller must write
// elements before it counts them. Capacity 0 allocates nothing and leaves the payload null.
Node Tree::newContainer(Kind kind, size_t capacity, base::HashIndex* index) {
  Node node(kind);
  if (capacity == 0) return node;
  // Capacity decides, not the number of entries: room for 64 means no index, room for 65 means an
  // index from the first entry on, even if few follow.
  const bool indexed = kind == Kind::kMap && capacity > kSmallMap;
  size_t element = kind == Kind::kMap ? sizeof(Entry) : sizeof(Node);
  size_t bytes = sizeof(Header) + capacity * element + (indexed ? sizeof(base::HashIndex*) : 0);
  auto* header = static_cast<Header*>(arena_.Allocate(bytes, alignof(Header)));
  header->capacity = capacity;
  header->indexed = 0;
  char* elements = reinterpret_cast<char*>(header + 1);
  if (kind == Kind::kMap) {
    node.u_.entries = reinterpret_cast<Entry*>(elements);
    if (indexed) {
      if (index == nullptr) {
        // Maps keep a plain pointer to their index. A deque does not move its elements when one is
        // added at the end, so the earlier pointers stay good; a vector would break them.
        index = &indexes_.emplace_back();
        index->Reserve(capacity);
      }
      setIndex(node.u_.entries, index);
    }
  } else {
    node.u_.items = reinterpret_cast<Node*>(elements);
  }
  return node;
}

Node Tree::NewList(size_t capacity) { return newContainer(Kind::kList, capacity); }
Node Tree::NewMapList(size_t capacity) { return newContainer(Kind::kMapList, capacity); }
Node Tree::NewMap(size_t capacity) { return newContainer(Kind::kMap, capacity); }

Node Tree::NewListFrom(std::span<const Node> items) {
  Node list = NewList(items.size());
  // With no items the list has no array, and memcpy must not be given a null pointer. The copy is
  // shallow: texts and nested containers stay shared with `items`.
  if (!items.empty()) std::memcpy(list.u_.items, items.data(), items.size_bytes());
  list.set_size(items.size());
  return list;
}

namespace {

// Copies `entries` to `to`; with `release`, the whole pages of `entries` go
// back to the system a step at a time as they are copied, so that the
// copy and its source are never both held in full.
void copyEntries(std::span<const Entry> entries, Entry* to, bool release) {
  constexpr size_t kStep = base::kHugePage / sizeof(Entry);
  // Below two steps there is too little to give back, so the entries are copied in one go and the
  // source stays readable even with `release`.
  if (!release || entries.size() < 2 * kStep) {
    if (!entries.empty()) std::memcpy(to, entries.data(), entries.size_bytes());
    return;
  }
  for (size_t start = 0; start < entries.size(); start += kStep) {
    const size_t count = std::min(kStep, entries.size() - start);
    std::memcpy(to + start, entries.data() + start, count * sizeof(Entry));
    // Must follow the copy of the same step, since released pages read as zero.
    base::ReleasePages(reinterpret_cast<char*>(const_cast<Entry*>(entries.data() + start)),
                       count * sizeof(Entry));
  }
}

}  // namespace

// Takes one of two ways. A builder's index for more than kSmallMap entries is moved into the tree
// and no key is hashed. Otherwise the entries are copied into fresh room and SealMap fills the
// index, if the map has one, from the given hashes or from the keys. An index passed along with a
// small map is left as it was.
Node Tree::NewMapFromUnique(std::span<const Entry> entries, IndexSource index, Source source) {
  const bool release = source == Source::kScratch;
  if (index.index_ == nullptr || entries.size() <= kSmallMap) {
    const MapRoom room = NewMapRoom(entries.size());
    copyEntries(entries, room.entries, release);
    return SealMap(room, entries.size(), index.hashes_);
  }
  assert(index.index_->size() == entries.size());
  // The size test above ensures that newContainer attaches this index; for 64 entries or fewer it
  // would ignore the argument.
  Node map =
      newContainer(Kind::kMap, entries.size(), &indexes_.emplace_back(std::move(*index.index_)));
  copyEntries(entries, map.u_.entries, release);
  map.set_size(entries.size());
  return map;
}

Tree::MapRoom Tree::NewMapRoom(size_t capacity) {
  // Only the entries pointer is passed on. An index made for a large room is already attached to
  // that memory, and SealMap gets it back with indexOf.
  return MapRoom{newContainer(Kind::kMap, capacity).u_.entries, capacity};
}

// Seal a room once: the index is filled by appending positions, so a second call would enter the
// entries again and put positions and entries out of step. Room for 200 entries sealed with 10 is
// still an indexed map, because the index came with the capacity.
Node Tree::SealMap(MapRoom room, size_t count, std::span<const base::KeyHash> hashes) {
  assert(count <= room.capacity);
  Node map(Kind::kMap);
  if (room.entries == nullptr) return map;
  map.u_.entries = room.entries;
  map.set_size(count);
  base::HashIndex* own = indexOf(map.u_.entries);
  if (own == nullptr) return map;
  if (!hashes.empty()) {
    assert(hashes.size() == count);
    own->AddAll(hashes);
    return map;
  }
  // Hashed a batch at a time, so that entering them overlaps their misses.
  base::KeyHash batch[base::HashIndex::kBatch];
  for (size_t start = 0; start < count; start += base::HashIndex::kBatch) {
    const size_t n = std::min(base::HashIndex::kBatch, count - start);
    bool all_text = true;
    for (size_t i = 0; i < n && all_text; ++i) {
      // Reads the keys from the map's own array, not from the span they were copied from, whose
      // pages may have been released by now.
      const Node& key = map.u_.entries[start + i].key;
      all_text = key.IsText();
      if (all_text) batch[i] = base::HashKey(key.text());
    }
    if (all_text) {
      own->AddAll(std::span<const base::KeyHash>(batch, n));
    } else {
      // One key that is not text sends its whole batch this way, and the hashes gathered so far
      // for it are dropped. Nothing of the batch has been entered yet, so positions still follow
      // the entries without a gap.
      for (size_t i = 0; i < n; ++i) indexNext(own, map.u_.entries);
    }
  }
  return map;
}

Node Tree::NewMapFrom(std::span<const Entry> entries) {
  // Room for every entry was made, so the map never moves while filling.
  Node map = NewMap(entries.size());
  // Repeats leave spare room: x, y, x gives a map of 2 entries with capacity 3.
  for (const Entry& entry : entries) put(&map, entry.key, entry.value);
  return map;
}

// Capacity goes 0, 4, 8, 16 and so on, so 100 appends allocate six arrays, the last for 128. Only
// *list learns of the new array and size; copies of the node made earlier keep the old ones.
// `value` is passed by value, so it may be an element of this same list.
void Tree::Append(Node* list, Node value) {
  assert(list->kind_ == Kind::kList || list->kind_ == Kind::kMapList);
  size_t size = list->size();
  size_t capacity = list->u_.items == nullptr ? 0 : headerOf(list->u_.items)->capacity;
  if (size == capacity) {
    Node grown = newContainer(list->kind_, capacity < 4 ? 4 : capacity * 2);
    if (size != 0) std::memcpy(grown.u_.items, list->u_.items, size * sizeof(Node));
    list->u_.items = grown.u_.items;
  }
  list->u_.items[size] = value;
  list->set_size(size + 1);
}

void Tree::growMap(Node* map) {
  size_t size = map->size();
  size_t capacity = map->u_.entries == nullptr ? 0 : headerOf(map->u_.entries)->capacity;
  // The index, if any, moves along: its positions are the entries' positions.
  Node grown = newContainer(Kind::kMap, capacity < 4 ? 4 : capacity * 2, indexOf(map->u_.entries));
  if (size != 0) std::memcpy(grown.u_.entries, map->u_.entries, size * sizeof(Entry));
  base::HashIndex* index = indexOf(grown.u_.entries);
  // Two cases meet here. A map growing from 64 to 128 has a new, empty index, and the loop enters
  // its 64 entries. A map that had an index comes from put, which has already entered the new key,
  // so the index is one ahead and the loop does nothing.
  if (index != nullptr) {
    while (index->size() < size) indexNext(index, grown.u_.entries);
  }
  map->u_.entries = grown.u_.entries;
}

Node* Tree::Put(Node* map, Node key, Node value) {
  assert(map->kind_ == Kind::kMap);
  // The position first: putting may move the entries.
  const size_t at = put(map, key, value);
  return &map->u_.entries[at].value;
}

// Returns a position because growing moves the entries and would spoil a pointer. Replacing a
// value never grows the map, even a full one.
size_t Tree::put(Node* map, Node key, Node value) {
  const size_t size = map->size();
  if (base::HashIndex* index = indexOf(map->u_.entries)) {
    // One probe finds the key or enters it as the next position; growing
    // the map keeps the same index.
    if (key.IsText()) {
      const uint32_t at =
          index->FindOrAdd(base::HashKey(key.text()), keyAt(map->u_.entries, key.text()));
      // kNone means the key was new and now holds position `size` in the index. The index is then
      // one ahead of the map until the entry is written and counted at the end.
      if (at != base::HashIndex::kNone) {
        map->u_.entries[at].value = value;
        return at;
      }
    } else {
      // Uses up a position without making the key findable, so that later positions still match
      // their entries.
      index->AddUnfindable();
    }
    if (size == headerOf(map->u_.entries)->capacity) growMap(map);
  } else {
    ptrdiff_t at = key.IsText() ? findPosition(map->u_.entries, size, key.text()) : -1;
    if (at >= 0) {
      map->u_.entries[at].value = value;
      return static_cast<size_t>(at);
    }
    // The 65th entry shows the order: the map is full at 64, growMap makes room for 128 and
    // indexes the first 64, and the index has to be fetched again because it was null before.
    if (map->u_.entries == nullptr || size == headerOf(map->u_.entries)->capacity) {
      growMap(map);  // which gives a map grown large its index
      index = indexOf(map->u_.entries);
    }
    map->u_.entries[size] = Entry{key, value};
    // After the entry is written, since indexNext works from the entries array.
    if (index != nullptr) indexNext(index, map->u_.entries);
    map->set_size(size + 1);
    return size;
  }
  map->u_.entries[size] = Entry{key, value};
  map->set_size(size + 1);
  return size;
}

void Tree::Reindex(Node* map) {
  assert(map->kind_ == Kind::kMap);
  base::HashIndex* index = indexOf(map->u_.entries);
  // A small map is searched by scanning its entries, so changed keys need nothing more.
  if (index == nullptr) return;
  index->Reset(map->size());
  for (size_t i = 0; i < map->size(); ++i) indexNext(index, map->u_.entries);
}

Node* Tree::MapAtPath(Node* map, std::span<const std::string_view> path) {
  assert(map->IsMap());
  for (std::string_view key : path) {
    Node* child = const_cast<Node*>(map->Find(key));  // the tree owns the entries
    if (child == nullptr) {
      // The key is copied only when it is added; a step through an existing key allocates nothing.
      child = Put(map, NewText(key), Node::EmptyMap());
    } else if (!child->IsMap()) {
      *child = Node::EmptyMap();
    }
    map = child;
  }
  return map;
}

Node Tree::DeepCopy(const Node& from) {
  // Scalars are copied at once; a container is first made empty with room for
  // its elements and filled when its turn on the explicit stack comes.
  auto shallow = [this](const Node& node) -> Node {
    switch (node.kind()) {
      case Kind::kText:
        return NewText(node.text());
      case Kind::kDateTime:
      case Kind::kLocalDate:
      case Kind::kLocalTime:
      case Kind::kLocalDateTime:
        return NewDateTime(node.kind(), node.date_time());
      case Kind::kList:
      case Kind::kMapList:
      case Kind::kMap:
        return newContainer(node.kind(), node.size());
      default:
        // Null, bool, float and whole numbers lie wholly within the node, so copying it copies the
        // value.
        return node;
    }
  };
  Node result = shallow(from);
  std::vector<std::pair<const Node*, Node*>> pending;
  if (from.IsContainer()) pending.emplace_back(&from, &result);
  while (!pending.empty()) {
    auto [source, target] = pending.back();
    pending.pop_back();
    // Capacity equals the source size, so the target never grows and the
    // slots handed out below stay where they are.
    if (source->IsMap()) {
      for (const Entry& entry : source->entries()) {
        Node* slot = Put(target, shallow(entry.key), shallow(entry.value));
        // Each pending container has its own slot, so the order in which they are filled does not
        // affect the result.
        if (entry.value.IsContainer()) pending.emplace_back(&entry.value, slot);
      }
    } else {
      for (const Node& item : source->items()) {
        Append(target, shallow(item));
        if (item.IsContainer()) pending.emplace_back(&item, &target->u_.items[target->size() - 1]);
      }
    }
  }
  return result;
}

}  // namespace quillet::configstore
