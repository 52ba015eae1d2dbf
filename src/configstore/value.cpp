// Value tree storage: the arena, container layout, the maps' hash indexes,
// deep copies and the text forms of nodes.
//
// Container layout in the arena: a Header, then `capacity` elements (Node for
// lists, Entry for maps), then for maps of more than kSmallMap entries a
// pointer to the map's base::HashIndex, which the tree owns. A container Node
// points at its first element; its header sits just before. A container with
// no elements may have no memory at all.
#include "configstore/value.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/hash.h"
#include "base/hash_index.h"
#include "base/large_array.h"

namespace quillet::configstore {
namespace {

// One word per container: trees of many small maps have as many headers.
struct Header {
  uint64_t capacity : 56;  // element counts fit in 48 bits (Node::size)
  uint64_t indexed : 8;    // a map whose HashIndex pointer follows its entries
};
static_assert(sizeof(Header) == 8 && sizeof(Header) % alignof(Entry) == 0);
static_assert(sizeof(Entry) % alignof(base::HashIndex*) == 0);

Header* headerOf(const void* elements) {
  return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(elements)) -
                                   sizeof(Header));
}

// The index of a map's entries (position i is entry i), or nullptr for a map
// searched by a scan.
base::HashIndex** indexSlotOf(const Entry* entries) {
  return reinterpret_cast<base::HashIndex**>(const_cast<Entry*>(entries) +
                                             headerOf(entries)->capacity);
}

base::HashIndex* indexOf(const Entry* entries) {
  if (entries == nullptr || !headerOf(entries)->indexed) return nullptr;
  return *indexSlotOf(entries);
}

void setIndex(Entry* entries, base::HashIndex* index) {
  headerOf(entries)->indexed = 1;
  *indexSlotOf(entries) = index;
}

bool keyEquals(const Entry& entry, std::string_view key) {
  return entry.key.IsText() && entry.key.text() == key;
}

auto keyAt(const Entry* entries, std::string_view key) {
  return [entries, key](uint32_t at) { return keyEquals(entries[at], key); };
}

// Enters the key of the next entry, entries[index->size()], into `index`.
void indexNext(base::HashIndex* index, const Entry* entries) {
  const Node& key = entries[index->size()].key;
  if (key.IsText()) {
    index->Add(base::HashKey(key.text()));
  } else {
    index->AddUnfindable();  // key folding turns it into text later
  }
}

// The position of `key` among the first `size` entries, or -1. `hash`, when
// given, is the key's KeyHash.
ptrdiff_t findPosition(const Entry* entries, size_t size, std::string_view key,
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

// Arena blocks grow by doubling up to this size.
constexpr size_t kMaxBlock = 4 * base::kHugePage;

// Memory for large buffers comes in huge pages where the system offers them
// on request: a file of tens of megabytes then costs a few dozen page faults
// instead of thousands. Only buffers of at least the largest arena block
// take them, so the arena's smaller blocks, whose last page may be mostly
// unused, cost a small file no whole huge pages.
void* allocateLarge(size_t bytes) { return base::AllocateLarge(bytes, kMaxBlock); }

}  // namespace

// ---- Node

Node Node::Text(std::string_view text) {
  Node node(Kind::kText);
  node.u_.text = text.data();
  node.set_size(text.size());
  return node;
}

Node Node::Bool(bool value) {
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
  assert(index->size() == size());
  return index->hashes();
}

// ---- Arena

struct Arena::Block {
  Block* next;
};

Arena::~Arena() {
  while (blocks_ != nullptr) {
    Block* next = blocks_->next;
    base::FreeLarge(blocks_);
    blocks_ = next;
  }
}

void* Arena::Allocate(size_t bytes, size_t align) {
  auto at = reinterpret_cast<uintptr_t>(next_);
  uintptr_t aligned = (at + align - 1) & ~(static_cast<uintptr_t>(align) - 1);
  if (next_ != nullptr && aligned + bytes <= reinterpret_cast<uintptr_t>(limit_)) {
    next_ = reinterpret_cast<char*>(aligned + bytes);
    return reinterpret_cast<void*>(aligned);
  }
  return allocateSlow(bytes, align);
}

void Arena::Reserve(size_t bytes) {
  if (next_ != nullptr && bytes <= static_cast<size_t>(limit_ - next_)) return;
  auto* block = static_cast<Block*>(allocateLarge(bytes + sizeof(Block)));
  reserved_ += bytes + sizeof(Block);
  block->next = blocks_;
  blocks_ = block;
  next_ = reinterpret_cast<char*>(block) + sizeof(Block);
  limit_ = next_ + bytes;
  next_block_size_ = std::max(next_block_size_, std::min(bytes, kMaxBlock));
}

void* Arena::allocateSlow(size_t bytes, size_t align) {
  // A large request gets a block of its own so the current block keeps serving
  // small ones.
  bool own_block = bytes + align > next_block_size_ / 4;
  size_t size = own_block ? bytes + align + sizeof(Block) : next_block_size_;
  auto* block = static_cast<Block*>(allocateLarge(size));
  reserved_ += size;
  block->next = blocks_;
  blocks_ = block;
  char* start = reinterpret_cast<char*>(block) + sizeof(Block);
  auto aligned = (reinterpret_cast<uintptr_t>(start) + align - 1) & ~(uintptr_t{align} - 1);
  if (!own_block) {
    next_ = reinterpret_cast<char*>(aligned + bytes);
    limit_ = reinterpret_cast<char*>(block) + size;
    if (next_block_size_ < kMaxBlock) next_block_size_ *= 2;
  }
  return reinterpret_cast<void*>(aligned);
}

// ---- SourceBuffer

SourceBuffer::SourceBuffer(size_t capacity)
    : data_(static_cast<char*>(allocateLarge(capacity + kPadding))), capacity_(capacity) {
  set_size(0);
}

void SourceBuffer::Free::operator()(char* bytes) const { base::FreeLarge(bytes); }

SourceBuffer SourceBuffer::Copy(std::string_view bytes) {
  SourceBuffer buffer(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
  buffer.set_size(bytes.size());
  return buffer;
}

size_t SourceBuffer::Release(size_t offset) {
  offset = std::min(offset, size_);
  if (offset <= released_) return released_;
  const char* from = data_.get() + released_;
  released_ = static_cast<size_t>(base::ReleasePages(from, offset - released_) - data_.get());
  return released_;
}

void SourceBuffer::set_size(size_t size) {
  assert(size <= capacity_);
  size_ = size;
  std::memset(data_.get() + size, 0, kPadding);
}

// ---- Tree

Tree::Tree() : source_(SourceBuffer(0)), root_(Node::EmptyMap()) {}

Tree::Tree(SourceBuffer source) : source_(std::move(source)), root_(Node::EmptyMap()) {}

std::string_view Tree::CopyText(std::string_view text) {
  if (text.empty()) return {};
  auto* bytes = static_cast<char*>(arena_.Allocate(text.size(), 1));
  std::memcpy(bytes, text.data(), text.size());
  return {bytes, text.size()};
}

Node Tree::NewText(std::string_view text) { return Node::Text(CopyText(text)); }

Node Tree::NewDateTime(Kind kind, const DateTime& value) {
  assert(kind >= Kind::kDateTime && kind <= Kind::kLocalDateTime);
  auto* stored = new (arena_.Allocate(sizeof(DateTime), alignof(DateTime))) DateTime(value);
  Node node(kind);
  node.u_.date_time = stored;
  return node;
}

Node Tree::newContainer(Kind kind, size_t capacity, base::HashIndex* index) {
  Node node(kind);
  if (capacity == 0) return node;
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
  if (!items.empty()) std::memcpy(list.u_.items, items.data(), items.size_bytes());
  list.set_size(items.size());
  return list;
}

Node Tree::NewMapFromUnique(std::span<const Entry> entries) {
  Node map = NewMap(entries.size());
  if (entries.empty()) return map;
  std::memcpy(map.u_.entries, entries.data(), entries.size_bytes());
  map.set_size(entries.size());
  base::HashIndex* index = indexOf(map.u_.entries);
  if (index == nullptr) return map;
  // Hashed a batch at a time, so that entering them overlaps their misses.
  base::KeyHash hashes[base::HashIndex::kBatch];
  for (size_t start = 0; start < entries.size(); start += base::HashIndex::kBatch) {
    const size_t count = std::min(base::HashIndex::kBatch, entries.size() - start);
    bool all_text = true;
    for (size_t i = 0; i < count && all_text; ++i) {
      const Node& key = entries[start + i].key;
      all_text = key.IsText();
      if (all_text) hashes[i] = base::HashKey(key.text());
    }
    if (all_text) {
      index->AddAll(std::span<const base::KeyHash>(hashes, count));
    } else {
      for (size_t i = 0; i < count; ++i) indexNext(index, map.u_.entries);
    }
  }
  return map;
}

Node Tree::NewMapFrom(std::span<const Entry> entries) {
  // Room for every entry was made, so the map never moves while filling.
  Node map = NewMap(entries.size());
  for (const Entry& entry : entries) put(&map, entry.key, entry.value, nullptr, nullptr);
  return map;
}

Node Tree::NewMapFrom(std::span<const Entry> entries, base::HashIndex&& index) {
  assert(index.size() == entries.size());
  if (entries.size() <= kSmallMap) return NewMapFromUnique(entries);
  Node map = newContainer(Kind::kMap, entries.size(), &indexes_.emplace_back(std::move(index)));
  std::memcpy(map.u_.entries, entries.data(), entries.size_bytes());
  map.set_size(entries.size());
  return map;
}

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
  if (index != nullptr) {
    while (index->size() < size) indexNext(index, grown.u_.entries);
  }
  map->u_.entries = grown.u_.entries;
}

Node* Tree::Put(Node* map, Node key, Node value) {
  assert(map->kind_ == Kind::kMap);
  // The position first: putting may move the entries.
  const size_t at = put(map, key, value, nullptr, nullptr);
  return &map->u_.entries[at].value;
}

size_t Tree::PutHashed(Node* map, Node key, Node value, uint64_t hash, bool* added) {
  assert(map->kind_ == Kind::kMap && key.IsText());
  const base::KeyHash key_hash = base::KeyHashOf(hash);
  return put(map, key, value, &key_hash, added);
}

void Tree::PrefetchSlot(const Node& map, uint64_t hash) {
  assert(map.kind_ == Kind::kMap);
  if (const base::HashIndex* index = indexOf(map.u_.entries)) {
    index->Prefetch(base::KeyHashOf(hash));
  }
}

size_t Tree::put(Node* map, Node key, Node value, const base::KeyHash* hash, bool* added) {
  const size_t size = map->size();
  if (base::HashIndex* index = indexOf(map->u_.entries)) {
    // One probe finds the key or enters it as the next position; growing
    // the map keeps the same index.
    if (key.IsText()) {
      const base::KeyHash h = hash != nullptr ? *hash : base::HashKey(key.text());
      const uint32_t at = index->FindOrAdd(h, keyAt(map->u_.entries, key.text()));
      if (at != base::HashIndex::kNone) {
        map->u_.entries[at].value = value;
        if (added != nullptr) *added = false;
        return at;
      }
    } else {
      index->AddUnfindable();
    }
    if (size == headerOf(map->u_.entries)->capacity) growMap(map);
  } else {
    ptrdiff_t at = key.IsText() ? findPosition(map->u_.entries, size, key.text()) : -1;
    if (at >= 0) {
      map->u_.entries[at].value = value;
      if (added != nullptr) *added = false;
      return static_cast<size_t>(at);
    }
    if (map->u_.entries == nullptr || size == headerOf(map->u_.entries)->capacity) {
      growMap(map);  // which gives a map grown large its index
      index = indexOf(map->u_.entries);
    }
    map->u_.entries[size] = Entry{key, value};
    if (index != nullptr) indexNext(index, map->u_.entries);
    map->set_size(size + 1);
    if (added != nullptr) *added = true;
    return size;
  }
  map->u_.entries[size] = Entry{key, value};
  map->set_size(size + 1);
  if (added != nullptr) *added = true;
  return size;
}

Entry* Tree::FindEntry(Node* map, std::string_view key) {
  assert(map->kind_ == Kind::kMap);
  ptrdiff_t at = findPosition(map->u_.entries, map->size(), key);
  return at < 0 ? nullptr : &map->u_.entries[at];
}

void Tree::Reindex(Node* map) {
  assert(map->kind_ == Kind::kMap);
  base::HashIndex* index = indexOf(map->u_.entries);
  if (index == nullptr) return;
  index->Reset(map->size());
  for (size_t i = 0; i < map->size(); ++i) indexNext(index, map->u_.entries);
}

Node* Tree::MapAtPath(Node* map, std::span<const std::string_view> path) {
  assert(map->IsMap());
  for (std::string_view key : path) {
    Node* child = FindMutable(map, key);
    if (child == nullptr) {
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

// ---- Names and text forms

std::string_view TypeName(const Node& node) {
  switch (node.kind()) {
    case Kind::kNull:
      return "<nil>";
    case Kind::kText:
      return "string";
    case Kind::kBool:
      return "bool";
    case Kind::kFloat:
      return "float64";
    case Kind::kInt:
      switch (node.int_type()) {
        case IntType::kInt:
          return "int";
        case IntType::kInt64:
          return "int64";
        case IntType::kUint64:
          return "uint64";
      }
      break;
    case Kind::kDateTime:
      return "datetime";
    case Kind::kLocalDate:
      return "date";
    case Kind::kLocalTime:
      return "time";
    case Kind::kLocalDateTime:
      return "localdatetime";
    case Kind::kList:
      return "[]any";
    case Kind::kMap:
      return "map";
    case Kind::kMapList:
      return "[]map";
  }
  return "<nil>";
}

namespace {

// The shortest digits that read back as `value`, written without exponent:
// 1e23 gives a 1 and 23 zeros (the exact value's digits would differ).
std::string floatText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buffer[32];  // "-d.dddddddddddddddde-308"
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  std::string out;
  if (text[0] == '-') out.push_back('-'), text.remove_prefix(1);
  size_t e = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the decimal point
  const int count = static_cast<int>(digits.size());
  if (exponent < 0) {
    out.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(digits);
  } else if (exponent + 1 >= count) {
    out.append(digits).append(static_cast<size_t>(exponent + 1 - count), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(exponent + 1))
        .append(".")
        .append(digits, static_cast<size_t>(exponent + 1));
  }
  return out;
}

std::string dateText(const DateTime& v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(v.year),
                static_cast<unsigned>(v.month), static_cast<unsigned>(v.day));
  return buffer;
}

std::string timeText(const DateTime& v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", static_cast<unsigned>(v.hour),
                static_cast<unsigned>(v.minute), static_cast<unsigned>(v.second));
  std::string text = buffer;
  if (v.nanosecond != 0) {
    std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(v.nanosecond));
    std::string fraction = buffer;
    while (fraction.back() == '0') fraction.pop_back();
    text += fraction;
  }
  return text;
}

std::string zoneText(const DateTime& v) {
  if (!v.has_offset) return "";
  if (v.offset_minutes == 0) return "Z";
  int minutes = v.offset_minutes < 0 ? -v.offset_minutes : v.offset_minutes;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", v.offset_minutes < 0 ? '-' : '+',
                minutes / 60, minutes % 60);
  return buffer;
}

}  // namespace

std::string TextForm(const Node& node) {
  switch (node.kind()) {
    case Kind::kText:
      return std::string(node.text());
    case Kind::kBool:
      return node.boolean() ? "true" : "false";
    case Kind::kFloat:
      return floatText(node.number());
    case Kind::kInt:
      return node.int_type() == IntType::kUint64 ? std::to_string(node.whole_unsigned())
                                                 : std::to_string(node.whole());
    case Kind::kDateTime:
      return dateText(node.date_time()) + "T" + timeText(node.date_time()) +
             zoneText(node.date_time());
    case Kind::kLocalDate:
      return dateText(node.date_time());
    case Kind::kLocalTime:
      return timeText(node.date_time());
    case Kind::kLocalDateTime:
      return dateText(node.date_time()) + "T" + timeText(node.date_time());
    default:
      return "";
  }
}

}  // namespace quillet::configstore
