// How a map of a value tree lies in the tree's arena, and how a large map
// finds its keys: internal to the tree (value.cpp), not for readers.
//
// Container layout: a Header, then `capacity` elements (Node for lists,
// Entry for maps), then for maps of more than kSmallMap entries a pointer to
// the map's base::HashIndex, which the tree owns; position i of that index is
// entry i. A container Node points at its first element; its header sits just
// before. A container with no elements may have no memory at all.
#ifndef QUILLET_CONFIGSTORE_MAP_INDEX_H_
#define QUILLET_CONFIGSTORE_MAP_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/hash_index.h"
#include "configstore/value.h"

namespace quillet::configstore::map_index {

// One word per container: trees of many small maps have as many headers.
struct Header {
  uint64_t capacity : 56;  // element counts fit in 48 bits (Node::size)
  uint64_t indexed : 8;    // a map whose HashIndex pointer follows its entries
};
static_assert(sizeof(Header) == 8 && sizeof(Header) % alignof(Entry) == 0);
static_assert(sizeof(Entry) % alignof(base::HashIndex*) == 0);

inline Header* headerOf(const void* elements) {
  return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(elements)) -
                                   sizeof(Header));
}

// The index of a map's entries (position i is entry i), or nullptr for a map
// searched by a scan.
inline base::HashIndex** indexSlotOf(const Entry* entries) {
  return reinterpret_cast<base::HashIndex**>(const_cast<Entry*>(entries) +
                                             headerOf(entries)->capacity);
}

inline base::HashIndex* indexOf(const Entry* entries) {
  if (entries == nullptr || !headerOf(entries)->indexed) return nullptr;
  return *indexSlotOf(entries);
}

inline void setIndex(Entry* entries, base::HashIndex* index) {
  headerOf(entries)->indexed = 1;
  *indexSlotOf(entries) = index;
}

inline bool keyEquals(const Entry& entry, std::string_view key) {
  return entry.key.IsText() && entry.key.text() == key;
}

inline auto keyAt(const Entry* entries, std::string_view key) {
  return [entries, key](uint32_t at) { return keyEquals(entries[at], key); };
}

// Enters the key of the next entry, entries[index->size()], into `index`.
inline void indexNext(base::HashIndex* index, const Entry* entries) {
  const Node& key = entries[index->size()].key;
  if (key.IsText()) {
    index->Add(base::HashKey(key.text()));
  } else {
    index->AddUnfindable();  // key folding turns it into text later
  }
}

// The position of `key` among the first `size` entries, or -1. `hash`, when
// given, is the key's KeyHash.
inline ptrdiff_t findPosition(const Entry* entries, size_t size, std::string_view key,
                              const base::KeyHash* hash = nullptr) {
  if (entries == nullptr) return -1;
  if (const base::HashIndex* index = indexOf(entries)) {
    uint32_t at = index->Find(hash != nullptr ? *hash : base::HashKey(key), keyAt(entries, key));
    return at == base::HashIndex::kNone ? -1 : static_cast<ptrdiff_t>(at);
  }
  for (size_t i = 0; i < size; ++i) {
    if (keyEquals(entries[i], key)) return static_cast<ptrdiff_t>(i);
  }
  return -1;
}

}  // namespace quillet::configstore::map_index

#endif  // QUILLET_CONFIGSTORE_MAP_INDEX_H_
