// The dotenv reader. The file is UTF-8 text (a leading byte-order mark is
// skipped) or, when it begins with a UTF-16 byte-order mark of either byte
// order, UTF-16 text. Lines end at "\r\n", "\r" or "\n"; each is trimmed, and
// empty lines and lines beginning with "#" are skipped. Every other line must
// read, in full:
//
//   [export <blanks>] KEY ( [blanks] "=" [blanks] | ":" <blanks> ) [VALUE] [blanks] [#comment]
//
// KEY is made of ASCII letters, digits, "_" and "."; VALUE is a single-quoted
// or double-quoted string, or unquoted text up to the first "#". A quoted value
// whose closing quote is not on its line runs on over the following lines
// (joined by "\n"). In double quotes \n and \r are a line feed and a carriage
// return, and a backslash before any other character but "$" is dropped.
// Unquoted and double-quoted values expand $NAME and ${NAME} (NAME of
// upper-case letters, digits and "_") from the environment if the variable is
// set, else from the value of an earlier key, else to empty text; "\$" keeps
// a reference as written. Single-quoted values are taken literally.
//
// Tree: one flat top-level map, every key as written (dots included) with its
// value as text; a repeated key takes the later value in its first position.
// A line that fits no form, a quoted value still open at the end of the file,
// "export" with a key but no value and a physical line of more than 65,535
// bytes fail the file.
#ifndef QUILLET_CONFIGSTORE_DOTENV_READER_H_
#define QUILLET_CONFIGSTORE_DOTENV_READER_H_

#include <cstddef>

#include "base/status.h"
#include "configstore/readers.h"
#include "configstore/value.h"

namespace quillet::configstore {

// The longest physical line a dotenv file may hold, line end excluded.
inline constexpr size_t kMaxDotenvLineBytes = 65535;

// Reads tree->source() into tree->root(), which must be an empty map. On
// failure the message says where ("LINE:COLUMN: what"; for UTF-16 input,
// columns count bytes of the text converted to UTF-8) and the root may be
// partly filled. Keys are folded when options.fold_keys.
base::Status ReadDotenv(Tree* tree, const ReaderOptions& options);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_DOTENV_READER_H_
