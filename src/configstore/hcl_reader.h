// The HCL reader: HCL version 1 text into a value tree. A file whose first
// character other than white space is "{" is read in HCL's JSON form
// (RFC 8259 syntax), any other in the native syntax; both follow one set of
// tree rules:
//  - The top level is the file's items (in the JSON form, the members of its
//    object), as a map keyed by text.
//  - Quoted strings, heredocs and identifiers used as keys are text; true and
//    false are booleans; a number without fraction or exponent is a whole
//    number of type "int" (decimal, 0x/0X hexadecimal, or octal after a
//    leading 0; beyond 64 signed bits an error), one with them a
//    floating-point number. A JSON null is empty text.
//  - A list in brackets is a list; an object directly inside a list is a map.
//  - Every other object is a list of maps, one map per object: a block
//    (`name { ... }`), an object assigned to a name, and a block with labels,
//    where each label nests one level (`a "b" c {}` is a: [{b: [{c: [{}]}]}]).
//    A block name repeated at one level appends its map to that list.
//  - A plain key repeated at one level takes the later value converted to
//    the earlier value's kind where that is possible; where it is not, the
//    file fails (the table is in hcl_reader.cpp).
//  - A dotted identifier is one flat key; "${" in a string stays text.
// Containers nest at most kMaxDepth levels, the top-level map counting as
// one and each object of a key or label two (its list and its map). Errors
// read "LINE:COLUMN: what", the column counted in bytes. Keys keep their
// case; the store folds them (not inside lists of maps).
#ifndef QUILLET_CONFIGSTORE_HCL_READER_H_
#define QUILLET_CONFIGSTORE_HCL_READER_H_

#include "base/status.h"
#include "configstore/readers.h"
#include "configstore/value.h"

namespace quillet::configstore {

// Reads tree->source() into tree->root(), which must be an empty map. On
// failure the message says where, and the root may be partly filled.
base::Status ReadHcl(Tree* tree, const ReaderOptions& options);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_HCL_READER_H_
