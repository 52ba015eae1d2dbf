// The TOML reader: TOML 1.0 text into a value tree. The top level is the
// document's root table. Every string form becomes text; true and false
// booleans; integers in every notation whole numbers of type "int64" (outside
// the signed 64-bit range the file fails); floats, inf and nan included,
// floating-point numbers (one too large for a double fails the file, one too
// small becomes zero or subnormal); an offset date-time a date-time; a local
// date-time, local date and local time the kinds of those names (fractions
// of a second beyond nanoseconds are cut). Arrays become lists; tables,
// inline tables and the tables implied by dotted keys and headers become
// maps, their keys in order of first appearance; an array of tables is a
// list whose elements are maps. Keys keep their case (unless folded). Line ends in
// multi-line strings become line feeds. A key or table defined twice, or
// anything else TOML 1.0 forbids, fails the file. Tables, arrays and inline
// tables together nest at most kMaxDepth levels, the root counting as the
// first, as in every format.
#ifndef QUILLET_CONFIGSTORE_TOML_READER_H_
#define QUILLET_CONFIGSTORE_TOML_READER_H_

#include "base/status.h"
#include "configstore/readers.h"
#include "configstore/value.h"

namespace quillet::configstore {

// Reads tree->source() into tree->root(), which must be an empty map. Text
// views into the source where it needs no decoding and is copied into the
// tree where it does; with options.fold_keys, keys are folded as the tree is
// built. On failure the message says where ("LINE:COLUMN: what", column in
// bytes) and the tree may be partly filled.
base::Status ReadToml(Tree* tree, const ReaderOptions& options);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_TOML_READER_H_
