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

// Reads tree->source() into tree->root(), which must be an empty map. Text
// that needs no decoding stays a view into the source. On failure the message
// says where ("LINE:COLUMN: what", column in bytes) and the root is left
// empty.
base::Status ReadJson(Tree* tree, JsonKeys keys = JsonKeys::kAsWritten);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_JSON_READER_H_
