// The TOML reader: statements in file order, each a table header, an array
// of tables header or a key/value pair, placed where TOML's definition rules
// allow. The scanner (toml_scanner.h) reads the text; this file places what
// it reads on the shared path builder, where headers and dotted keys reopen
// maps by path and each table's tag says how it was defined, which is what
// those rules turn on.
#include "configstore/toml_reader.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/position.h"
#include "base/text.h"
#include "configstore/path_builder.h"
#include "configstore/toml_scanner.h"
#include "configstore/tree_builder.h"

namespace quillet::configstore {
namespace {

using Id = PathBuilder::Id;
using Shape = PathBuilder::Shape;

// How a table of the document came to be, in the path builder's tag.
// Arrays and inline tables are values: final, never extended.
enum Defined : uint8_t {
  kImplicitly = 0,  // as a prefix of a header: a later header may still define it
  kByHeader = 1,
  kByDottedKeys = 2,
};

class TomlDocument {
 public:
  static constexpr size_t kBytesPerPath = 6;

  TomlDocument(Tree* tree, bool fold_keys)
      : tree_(tree),
        scanner_(tree),
        paths_(tree, PathOptions{.build = {.repeated_keys = RepeatedKeys::kLaterWinsInPlace,
                                           .fold_keys = fold_keys}}) {}

  base::Status Read() {
    if (!scanner_.Start()) return fault();
    // Room for a path per 6 bytes, more than short tables of dotted keys
    // need, so the nodes are never copied to grow (what a file leaves unused
    // of that room is address space only). The index gets room for an eighth
    // of that: it is probed at random, so its size sets how many probes miss
    // the cache, and room for a quarter left a large file's index 70% empty,
    // twice the size that file needs and out of the cache; a file of denser
    // maps grows it by a rehash of the hashes it holds.
    paths_.Reserve(tree_->source().size() / kBytesPerPath,
                   tree_->source().size() / kBytesPerPath / 8);
    for (;;) {
      if (!scanner_.SkipEmptyLines()) return fault();
      if (scanner_.AtEnd()) break;
      statement_ = positionOf(scanner_.offset());
      bool placed = scanner_.Peek() == '[' ? header() : keyValue();
      if (!placed) return paths_.status().ok() ? fault() : paths_.status();
      if (!scanner_.EndOfStatement()) return fault();
    }
    return paths_.Finish();
  }

 private:
  base::Status fault() {
    return base::Status::Error(
        base::FaultAt(positionOf(scanner_.fault_offset()), scanner_.fault()));
  }

  // Where byte `offset` stands. Statements come in file order, so the lines
  // are counted once from the last position asked for.
  base::TextPosition positionOf(size_t offset) {
    std::string_view text = tree_->source();
    if (offset < counted_) counted_ = line_start_ = 0, line_ = 1;
    while (counted_ < offset) {
      const void* found = std::memchr(text.data() + counted_, '\n', offset - counted_);
      if (found == nullptr) break;
      counted_ = static_cast<size_t>(static_cast<const char*>(found) - text.data()) + 1;
      line_start_ = counted_;
      ++line_;
    }
    counted_ = offset;
    return {line_, offset - line_start_ + 1};
  }

  bool refuse(size_t i, std::string_view why) {
    return scanner_.Fail(key_.offsets[i], "key " + base::Quote(key_.parts[i]) + std::string(why));
  }

  // Why a value that is not a table of the document cannot take keys.
  static std::string_view notATable(const Node& value) {
    if (value.IsMap()) return " is an inline table, which cannot be extended";
    if (value.kind() == Kind::kList) return " is a static array, which cannot take tables";
    return " already holds a value, not a table";
  }

  // key = value, in the current table.
  bool keyValue() {
    if (!scanner_.ScanKey(&key_)) return false;
    if (scanner_.Peek() != '=') return scanner_.Expected("'=' after a key");
    scanner_.Advance();
    scanner_.SkipBlanks();
    Id map = table_;
    const size_t last = key_.parts.size() - 1;
    for (size_t i = 0; i < last; ++i) {
      map = dottedStep(map, i);
      if (map == PathBuilder::kNone) return false;
    }
    paths_.Prefetch(map, key_.parts[last]);  // the value is read meanwhile
    Node value;
    if (!scanner_.ScanValue(&paths_.ValueBuilder(map), &value)) return false;
    // A new key adds a path; one that holds anything already adds none, and
    // the document fails, so what Set did to it does not matter.
    const size_t paths = paths_.size();
    paths_.Set(map, key_.parts[last], value);
    if (paths_.size() == paths) {
      return scanner_.Fail(key_.offsets[last],
                           "key " + base::Quote(key_.parts[last]) + " defined twice");
    }
    return true;
  }

  // The table that dotted key element `i` names in `map`, made where missing.
  Id dottedStep(Id map, size_t i) {
    std::string_view name = key_.parts[i];
    paths_.Prefetch(map, name);  // one hash for the lookups below
    Id child = paths_.Find(map, name);
    if (child == PathBuilder::kNone) {
      child = paths_.Map(map, name, statement_);
      if (child != PathBuilder::kNone) paths_.tag(child) = kByDottedKeys;
      return child;
    }
    std::string_view why;
    if (paths_.shape(child) == Shape::kMap) {
      if (paths_.tag(child) != kByHeader) {
        paths_.tag(child) = kByDottedKeys;  // an implicit table is defined now
        return child;
      }
      why = " is a table defined by a header, so dotted keys cannot add to it";
    } else if (paths_.shape(child) == Shape::kList) {
      why = " is an array of tables, so dotted keys cannot add to it";
    } else {
      why = notATable(paths_.value(child));
    }
    refuse(i, why);
    return PathBuilder::kNone;
  }

  // [key] or [[key]]: makes the named table the current one.
  bool header() {
    scanner_.Advance();
    const bool array = scanner_.Peek() == '[';
    if (array) scanner_.Advance();
    scanner_.SkipBlanks();
    if (!scanner_.ScanKey(&key_)) return false;
    if (scanner_.Peek() != ']' || (array && scanner_.PeekAt(1) != ']')) {
      if (scanner_.Peek() == ']') scanner_.Advance();  // name what stands after the one ']'
      return scanner_.Expected(array ? "']]' to close the header" : "']' to close the header");
    }
    scanner_.Advance(array ? 2 : 1);
    Id map = PathBuilder::kRoot;
    const size_t last = key_.parts.size() - 1;
    for (size_t i = 0; i < last && map != PathBuilder::kNone; ++i) map = headerStep(map, i);
    if (map != PathBuilder::kNone) map = array ? appendTable(map) : defineTable(map);
    if (map == PathBuilder::kNone) return false;
    table_ = map;
    return true;
  }

  // The table that header element `i`, not the last, passes through.
  Id headerStep(Id map, size_t i) {
    std::string_view name = key_.parts[i];
    paths_.Prefetch(map, name);  // one hash for the lookups below
    Id child = paths_.Find(map, name);
    if (child == PathBuilder::kNone) return paths_.Map(map, name, statement_);  // implicitly
    if (paths_.shape(child) == Shape::kMap) return child;
    if (paths_.shape(child) == Shape::kList) return paths_.LastElement(child);
    refuse(i, notATable(paths_.value(child)));
    return PathBuilder::kNone;
  }

  // [a.b]: the last element names a table not yet defined.
  Id defineTable(Id map) {
    const size_t i = key_.parts.size() - 1;
    std::string_view name = key_.parts[i];
    paths_.Prefetch(map, name);  // one hash for the lookups below
    Id child = paths_.Find(map, name);
    if (child == PathBuilder::kNone) {
      child = paths_.Map(map, name, statement_);
      if (child != PathBuilder::kNone) paths_.tag(child) = kByHeader;
      return child;
    }
    std::string_view why;
    if (paths_.shape(child) == Shape::kMap) {
      if (paths_.tag(child) == kImplicitly) {
        paths_.tag(child) = kByHeader;
        return child;
      }
      scanner_.Fail(key_.offsets[i],
                    "table " + base::Quote(name) +
                        (paths_.tag(child) == kByHeader
                             ? " defined twice"
                             : " defined by dotted keys; a header cannot define it again"));
      return PathBuilder::kNone;
    } else if (paths_.shape(child) == Shape::kList) {
      why = " is an array of tables, not a table";
    } else {
      why = notATable(paths_.value(child));
    }
    refuse(i, why);
    return PathBuilder::kNone;
  }

  // [[a.b]]: a new table at the end of the array of tables that the last
  // element names, made where missing.
  Id appendTable(Id map) {
    const size_t i = key_.parts.size() - 1;
    std::string_view name = key_.parts[i];
    paths_.Prefetch(map, name);  // one hash for the lookups below
    Id list = paths_.Find(map, name);
    if (list == PathBuilder::kNone) {
      list = paths_.List(map, name, statement_);
      if (list == PathBuilder::kNone) return list;
    } else if (paths_.shape(list) == Shape::kMap) {
      refuse(i, " is a table, not an array of tables");
      return PathBuilder::kNone;
    } else if (paths_.shape(list) == Shape::kValue) {
      const Node& value = paths_.value(list);
      refuse(i, value.kind() == Kind::kList ? " is a static array, which cannot take more tables"
                                            : notATable(value));
      return PathBuilder::kNone;
    }
    Id table = paths_.AppendMap(list, statement_);
    if (table != PathBuilder::kNone) paths_.tag(table) = kByHeader;
    return table;
  }

  Tree* tree_;
  TomlScanner scanner_;
  PathBuilder paths_;
  TomlKey key_;
  Id table_ = PathBuilder::kRoot;  // the current table
  base::TextPosition statement_;   // where the current statement starts
  size_t counted_ = 0;             // positionOf: lines are counted up to here
  size_t line_start_ = 0;
  size_t line_ = 1;
};

}  // namespace

base::Status ReadToml(Tree* tree, const ReaderOptions& options) {
  return TomlDocument(tree, options.fold_keys).Read();
}

}  // namespace quillet::configstore
