// The value tree: what a configuration file becomes once read. A Tree owns an
// arena and, optionally, the source bytes of the file; every Node of the tree
// lives in that memory. Nodes are small trivially copyable values (kind, a
// size and one payload word), so destroying a tree of any depth is freeing a
// few arena blocks, and nothing here recurses on the shape of the input.
#ifndef QUILLET_CONFIGSTORE_VALUE_H_
#define QUILLET_CONFIGSTORE_VALUE_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/hash_index.h"
#include "configstore/arena.h"
#include "configstore/source_buffer.h"

namespace quillet::configstore {

// Maps of up to this many entries are searched by a scan; larger ones carry a
// hash index. A scan of a few dozen keys costs about one probe's cache misses.
inline constexpr size_t kSmallMap = 64;

enum class Kind : uint8_t {
  kNull,
  kText,
  kBool,
  kFloat,
  kInt,  // a whole number; IntType says which type name it reports
  kDateTime,
  kLocalDate,
  kLocalTime,
  kLocalDateTime,
  kList,
  kMap,
  kMapList,  // a list of maps, a shape of its own that key folding does not enter
};

// The three whole-number variants differ only in the type name they report.
enum class IntType : uint8_t { kInt, kInt64, kUint64 };

// A date, a time or both. Fields a kind does not use are zero.
struct DateTime {
  int32_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  bool has_offset = false;     // only for Kind::kDateTime
  int16_t offset_minutes = 0;  // east of UTC
  uint32_t nanosecond = 0;
};

struct Entry;

// One node of a value tree. A Node refers to memory it does not own: text
// bytes and container elements live in a Tree (or, for the Text nodes a caller
// builds to pass in, in memory the caller keeps alive for the call). Copying a
// Node copies the reference, not the content.
class Node {
 public:
  constexpr Node() = default;  // null

  static Node Text(std::string_view text) {
    Node node(Kind::kText);
    node.u_.text = text.data();
    node.set_size(text.size());
    return node;
  }
  static Node Bool(bool value);
  static Node Float(double value);
  static Node Int(int64_t value, IntType type = IntType::kInt);
  static Node Uint64(uint64_t value);
  static constexpr Node EmptyMap() { return Node(Kind::kMap); }

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::kNull; }
  bool IsText() const { return kind_ == Kind::kText; }
  bool IsMap() const { return kind_ == Kind::kMap; }
  bool IsContainer() const {
    return kind_ == Kind::kList || kind_ == Kind::kMap || kind_ == Kind::kMapList;
  }

  // Accessors; each requires the matching kind (checked where asserts run).
  std::string_view text() const {
    assert(kind_ == Kind::kText);
    return {u_.text, size()};
  }
  bool boolean() const {
    assert(kind_ == Kind::kBool);
    return u_.boolean;
  }
  double number() const {
    assert(kind_ == Kind::kFloat);
    return u_.number;
  }
  IntType int_type() const {
    assert(kind_ == Kind::kInt);
    return static_cast<IntType>(bits_);
  }
  int64_t whole() const {  // kInt with kInt or kInt64
    assert(kind_ == Kind::kInt && int_type() != IntType::kUint64);
    return u_.whole;
  }
  uint64_t whole_unsigned() const {  // kInt with kUint64
    assert(kind_ == Kind::kInt && int_type() == IntType::kUint64);
    return u_.uwhole;
  }
  const DateTime& date_time() const {
    assert(kind_ >= Kind::kDateTime && kind_ <= Kind::kLocalDateTime);
    return *u_.date_time;
  }

  // Text: its length. Lists and lists of maps: elements in order. Maps:
  // entries in insertion order.
  size_t size() const { return (static_cast<size_t>(size_hi_) << 32) | size_lo_; }
  std::span<const Node> items() const {
    assert(kind_ == Kind::kList || kind_ == Kind::kMapList);
    return {u_.items, size()};
  }
  std::span<const Entry> entries() const;
  // The same elements for changing in place; only for code that owns the tree.
  std::span<Node> mutable_items() const {
    assert(kind_ == Kind::kList || kind_ == Kind::kMapList);
    return {u_.items, size()};
  }
  std::span<Entry> mutable_entries() const;

  // Maps only: the value under the text key `key`, or nullptr. O(1) for large
  // maps (hash index), a short scan for small ones (up to kSmallMap entries).
  const Node* Find(std::string_view key) const;
  // Find for a caller that has hashed the key already: `hash` must be
  // base::HashText(key).
  const Node* Find(std::string_view key, uint64_t hash) const;
  // Maps only: the KeyHash of each entry's key, in entry order, for a map
  // that carries an index; empty for a small map. Valid until the map
  // changes. Lets a key's hash travel on instead of being computed again.
  std::span<const base::KeyHash> key_hashes() const;

 private:
  friend class Tree;
  explicit constexpr Node(Kind kind) : kind_(kind) {}
  void set_size(size_t n) {
    size_lo_ = static_cast<uint32_t>(n);
    size_hi_ = static_cast<uint16_t>(n >> 32);
  }

  Kind kind_ = Kind::kNull;
  uint8_t bits_ = 0;      // IntType of a whole number
  uint16_t size_hi_ = 0;  // text length or element count: 48 bits in all
  uint32_t size_lo_ = 0;
  union Payload {
    const char* text;
    bool boolean;
    double number;
    int64_t whole;
    uint64_t uwhole;
    const DateTime* date_time;
    Node* items;
    Entry* entries;
  } u_{.text = nullptr};
};

struct Entry {
  Node key;  // text, except in maps that a reader builds before key folding
  Node value;
};

inline std::span<const Entry> Node::entries() const {
  assert(kind_ == Kind::kMap);
  return {u_.entries, size()};
}
inline std::span<Entry> Node::mutable_entries() const {
  assert(kind_ == Kind::kMap);
  return {u_.entries, size()};
}

static_assert(sizeof(Node) == 16);
static_assert(std::is_trivially_copyable_v<Node> && std::is_trivially_destructible_v<Node>);
static_assert(std::is_trivially_destructible_v<Entry>);

// A value tree: a top-level map plus the memory of all its nodes. Readers
// build it through the tree builder, which gathers each container's members
// and makes the container from them at once (NewListFrom, NewMapFrom,
// NewMapFromUnique); the store changes its override tree in place through a
// pointer to the Node that holds a map (Put, MapAtPath), because growing a
// container may move its elements. Lookups go through Node (Find, entries,
// items).
class Tree {
 public:
  // A tree with an empty source (still padded, so readers may scan it).
  Tree();
  // A tree that keeps `source`: text nodes may be views into source().
  explicit Tree(SourceBuffer source);
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // The source bytes; those before source_released() read as zero.
  std::string_view source() const { return source_.view(); }
  // Releases the source's memory below `offset` (SourceBuffer::Release), so
  // that a large file's text and its tree are not both held in full while
  // it is read (the JSON and YAML readers): only for a reader that has
  // copied every text it keeps from those bytes.
  size_t ReleaseSource(size_t offset) { return source_.Release(offset); }
  // After a reader has finished (the store, once a file is read): the
  // arena's memory that no node reached goes back to the system
  // (Arena::ReleaseUnused), since a reserved block in huge pages is resident
  // whole however little of it was used.
  void ReleaseUnused() { arena_.ReleaseUnused(); }
  // Arena::Reserve, for a reader that knows about how much its nodes and
  // texts will take.
  void ReserveArena(size_t bytes) { arena_.Reserve(bytes); }
  Node& root() { return root_; }
  const Node& root() const { return root_; }

  // A text node over bytes that already belong to this tree (source()).
  Node TextView(std::string_view text) const {
    assert(text.empty() || (text.data() >= source().data() &&
                            text.data() + text.size() <= source().data() + source().size()));
    return Node::Text(text);
  }
  // A text node holding a copy of `text` in this tree.
  Node NewText(std::string_view text);
  std::string_view CopyText(std::string_view text);
  // kind is kDateTime, kLocalDate, kLocalTime or kLocalDateTime.
  Node NewDateTime(Kind kind, const DateTime& value);

  // Empty containers with room for `capacity` elements.
  Node NewList(size_t capacity = 0);
  Node NewMapList(size_t capacity = 0);
  Node NewMap(size_t capacity = 0);
  // A list with a copy of `items`.
  Node NewListFrom(std::span<const Node> items);
  // A map with the entries in order; where a text key repeats, the later
  // value replaces the earlier one in the earlier one's position.
  Node NewMapFrom(std::span<const Entry> entries);
  // Where a large map made by NewMapFromUnique gets its index, so that no
  // key is hashed twice: the builder's HashIndex that found the repeats
  // (position i is entries[i]; taken over, moved from), or each key's hash
  // (all keys text), or, by default, the keys are hashed here.
  class IndexSource {
   public:
    // (Constructors set every member: a nested class's member initializers
    // could not serve the default argument below.)
    IndexSource() : index_(nullptr) {}
    IndexSource(base::HashIndex* index) : index_(index) {}  // NOLINT: implicit on purpose
    IndexSource(std::span<const base::KeyHash> hashes)
        : index_(nullptr), hashes_(hashes) {}  // NOLINT

   private:
    friend class Tree;
    base::HashIndex* index_;
    std::span<const base::KeyHash> hashes_;
  };
  // Whether the entries a map is copied from are scratch memory of
  // base/large_array.h that is not read again: then their whole pages go back
  // to the system as they are copied (reading as zero afterwards), so a map
  // of millions of entries is never held twice while it is made.
  enum class Source { kKept, kScratch };
  // NewMapFrom for entries with no repeated text key, for a builder that has
  // settled the repeats already (the tree builder, key folding, the INI
  // reader): it would otherwise pay a second search per key.
  Node NewMapFromUnique(std::span<const Entry> entries, IndexSource index = {},
                        Source source = Source::kKept);
  // Room for a map that a builder writes where it stays, for one that can
  // tell how many members a map will have at most before it gathers them
  // (the path builder): a large map then costs no scratch copy.
  struct MapRoom {
    Entry* entries = nullptr;  // room for `capacity` entries
    size_t capacity = 0;
  };
  MapRoom NewMapRoom(size_t capacity);
  // The map of the first `count` entries written into `room`, under the
  // terms of NewMapFromUnique with no repeated text key; `hashes`, when not
  // empty, holds each key's hash (as IndexSource).
  Node SealMap(MapRoom room, size_t count, std::span<const base::KeyHash> hashes);

  // Appends to a list or list of maps.
  void Append(Node* list, Node value);
  // Sets `key` in a map. A text key already present keeps its position and
  // takes the new value; a new key is appended. A key of another kind is
  // appended without a duplicate check (key folding turns it into text later).
  // Returns the value's slot, valid until the map changes again.
  Node* Put(Node* map, Node key, Node value);
  // The map reached from the map *map by the keys of `path`, one level per
  // element: a missing key is added with an empty map, and a value of
  // another kind under a key is replaced by an empty map. Keys it adds are
  // copied into the tree. Returns the innermost map's slot (map itself for an
  // empty path), for Put and further walks. The slot lives inside the map
  // one level up: it stays valid until a key is added to that map (or that
  // map is itself moved by a change above it), so walk again after such a
  // change. Iterative: any path length is fine.
  Node* MapAtPath(Node* map, std::span<const std::string_view> path);
  // After keys of a map of this tree were changed in place (through
  // mutable_entries) to texts that are still distinct: brings its index up
  // to date. Key folding of a finished tree needs it, so that a map whose
  // keys fold to new texts keeps its memory instead of being copied.
  void Reindex(Node* map);
  // A deep copy of `from` (which may belong to any tree) into this tree.
  Node DeepCopy(const Node& from);

 private:
  // A map of more than kSmallMap entries gets `index`, or a new one.
  Node newContainer(Kind kind, size_t capacity, base::HashIndex* index = nullptr);
  // Put; returns the key's position.
  size_t put(Node* map, Node key, Node value);
  void growMap(Node* map);
  Arena arena_;
  std::deque<base::HashIndex> indexes_;  // of the large maps; they point here
  SourceBuffer source_;
  Node root_;
};

// A node together with a shared reference to the tree that owns it, so the
// node stays valid for as long as the Value is held, even if the store that
// produced it loads another file or goes away.
class Value {
 public:
  Value() = default;  // nothing
  Value(std::shared_ptr<const Tree> owner, Node node)
      : owner_(std::move(owner)), node_(node), present_(true) {}

  bool has_value() const { return present_; }
  explicit operator bool() const { return present_; }
  // The node; a null node when there is nothing.
  const Node& node() const { return node_; }
  const Node* operator->() const { return &node_; }
  // A node of the same tree (such as an element or entry of this one), kept
  // alive by the same reference.
  Value Child(const Node& node) const { return Value(owner_, node); }

 private:
  std::shared_ptr<const Tree> owner_;
  Node node_;
  bool present_ = false;
};

// The type name of a node's kind: "string", "bool", "float64", "int",
// "int64", "uint64", "<nil>", "datetime", "date", "time", "localdatetime",
// "[]any", "map", "[]map".
std::string_view TypeName(const Node& node);

// The text form of a node: text as it is; "true"/"false"; a float as the
// shortest decimal that reads back to the same number, without exponent, or
// "NaN", "+Inf", "-Inf"; a whole number in decimal; dates and times in RFC 3339
// form; empty text for null, lists and maps.
std::string TextForm(const Node& node);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_VALUE_H_
