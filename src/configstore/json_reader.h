// The JSON reader: RFC 8259 text into a value tree. The top level must be an
// object (or null, which gives an empty tree). Numbers become floating-point
// numbers; strings become text, with invalid UTF-8 and unpaired surrogate
// escapes replaced by U+FFFD; a member name that repeats in one object keeps
// the later value in the earlier position. Objects and arrays nest at most
// kMaxDepth levels, the top-level object counting as the first.
#ifndef QUILLET_CONFIGSTORE_JSON_READER_H_
#define QUILLET_CONFIGSTORE_JSON_READER_H_

#include "base/status.h"
#include "configstore/tree_builder.h"
#include "configstore/value.h"

namespace quillet::configstore {

enum class JsonKeys {
  kAsWritten,
  kFolded,  // folded as FoldKeys(..., FoldInto::kListsToo) would, while reading
};

// Sources of at least this many bytes are read the memory-saving way (below).
inline constexpr size_t kReleaseSourceFrom = size_t{8} << 20;

// Reads tree->source() into tree->root(), which must be an empty map. In a
// source shorter than `release_from` bytes, text that needs no decoding stays
// a view into the source. From `release_from` bytes on, every text is copied
// into the tree and the source's memory is handed back to the system as
// reading passes it (Tree::ReleaseSource), so the file is not held twice; the
// source then reads as zero. On failure the message says where
// ("LINE:COLUMN: what", column in bytes) and the root is left empty.
base::Status ReadJson(Tree* tree, JsonKeys keys = JsonKeys::kAsWritten,
                      size_t release_from = kReleaseSourceFrom);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_JSON_READER_H_
