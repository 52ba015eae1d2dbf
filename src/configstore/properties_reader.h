// The Java properties reader. The file is UTF-8 text (a leading byte-order
// mark is skipped) in the line syntax of
// Java properties files: lines end at "\n", "\r" or "\r\n"; a line whose first
// non-blank character is "#" or "!" is a comment; the key runs to the first
// unescaped blank, "=" or ":"; then blanks, at most one "=" or ":" and blanks
// again are skipped and the rest of the line, trailing blanks included, is the
// value. An odd number of backslashes at the end of a line continues it on the
// next line, whose leading blanks are skipped. Escapes \t \n \r \f, \uXXXX and
// "\" before any other character are decoded in keys and values.
//
// References "${name}" in values are replaced by the value of the key `name`
// (expanded in turn), else by the environment variable `name` (expanded in
// turn), else by empty text. A reference without "}", a circular reference and
// a chain of 64 nested references fail the file, as do a malformed \u escape
// and a backslash at the end of the file. Each value is expanded once.
//
// Tree: keys in order of first appearance (a repeated key takes the later
// value), each split on options.key_delimiter into nested maps; a path element
// that names a value of another kind replaces it with a map, and the last
// element takes the expanded value as text, replacing any map there. A key
// of more than kMaxDepth elements (maps nested deeper than the limit) fails
// the file. Nothing recurses on the length of a key path.
#ifndef QUILLET_CONFIGSTORE_PROPERTIES_READER_H_
#define QUILLET_CONFIGSTORE_PROPERTIES_READER_H_

#include "base/status.h"
#include "configstore/readers.h"
#include "configstore/value.h"

namespace quillet::configstore {

// Reads tree->source() into tree->root(), which must be an empty map. Text
// without escapes or references stays a view into the source. On failure the
// message says where ("LINE:COLUMN: what") and the root may be partly filled.
// Keys are folded when options.fold_keys.
base::Status ReadProperties(Tree* tree, const ReaderOptions& options);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_PROPERTIES_READER_H_
