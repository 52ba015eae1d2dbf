// The table of supported configuration formats: file extensions, in the order
// the file search tries them, and the reader of each.
//
// How a reader plugs in:
//  1. Write <format>_reader.{h,cpp} exporting a ReadFunction; the header's
//     opening paragraph states the format's contract (version, top-level
//     shape, the kind of each construct, repeated keys, depth).
//  2. Scan tree->source() and report what it holds to the one shared
//     builder: a TreeBuilder for formats that give values in nesting order
//     (open, key, value, close), a PathBuilder for formats that give them by
//     key path (sections, dotted keys, tables). Pass options.fold_keys on as
//     the builder's fold_keys; references are expanded between the scanner
//     and the builder.
//  3. Report faults as base::FaultAt(...): "LINE:COLUMN: what".
//  4. List its extensions in kFormats in readers.cpp.
//  5. Add <format>_reader_test.cpp (Accepts and Rejects tables) and a fuzz target.
//
// What every reader may rely on, and must give:
//  - tree->source() is the whole file, followed by SourceBuffer::kPadding
//    zero bytes (also for an empty file or a default-constructed Tree), so a
//    scanner may read a few words past the end without bounds checks.
//  - tree->root() is an empty map when the reader is called. On failure the
//    store drops the tree, so a reader may leave it partly filled, and its
//    message says where: "LINE:COLUMN: what" (the store adds the file name).
//  - With options.fold_keys (the store always sets it) the reader folds
//    every key while building, through the builder's fold_keys option, with
//    the result FoldKeys(..., kListsToo) would give on the finished tree.
//  - Keys of maps inside a list of maps (Kind::kMapList) must be text:
//    folding does not enter lists of maps, and the code that walks them
//    reads their keys as text. Elsewhere a key may be of another kind until
//    folding turns it into text.
//  - Nothing may recurse on the depth of the input; containers nest at most
//    kMaxDepth levels (tree_builder.h), the top-level map counting as one,
//    except in YAML, which bounds block and flow levels at kMaxDepth each.
//  - Kinds: text, booleans, floating-point numbers, whole numbers (IntType
//    names the type), null, the four date and time kinds, lists, maps and
//    lists of maps, as each format's header says. Text may view into the
//    source or be copied into the tree; nothing may point elsewhere.
#ifndef QUILLET_CONFIGSTORE_READERS_H_
#define QUILLET_CONFIGSTORE_READERS_H_

#include <span>
#include <string_view>

#include "base/environment.h"
#include "base/status.h"
#include "configstore/value.h"

namespace quillet::configstore {

struct ReaderOptions {
  // Separates the elements of a key path (the INI and properties readers split
  // names on it).
  std::string_view key_delimiter = ".";
  // The process environment as the store sees it (the dotenv and properties
  // readers expand references from it). Never empty when a store calls.
  base::EnvironmentLookup environment = base::ProcessEnvironment();
  // Fold every map key while building, as FoldKeys(..., kListsToo) would
  // fold the finished tree. The store always asks; reader tests may not.
  bool fold_keys = false;
};

using ReadFunction = base::Status (*)(Tree* tree, const ReaderOptions& options);

struct Format {
  std::string_view extension;  // lower case, without the dot
  ReadFunction read;
};

// Every supported format, in search order.
std::span<const Format> SupportedFormats();
// The format whose extension equals `extension` exactly, or nullptr.
const Format* FindFormat(std::string_view extension);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_READERS_H_
