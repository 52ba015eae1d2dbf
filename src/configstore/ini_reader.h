// The INI reader. The file is UTF-8 text, read line by line ("\n" or "\r\n"
// ends a line; a leading byte-order mark is skipped). Lines starting with "#"
// or ";" are comments; "[name]" opens a section, the name running up to the
// line's last "]"; every other line is "key = value" or "key: value", the key
// optionally quoted with ", """ or a backquote. Keys above the first header
// belong to the section "DEFAULT"; a repeated header continues its section.
// A key "-" is named "#1", "#2", ... in each section. Values: a triple-quoted
// or backquoted value may span lines; a trailing backslash joins the next
// line; otherwise the value is cut at "#" or ";" and loses one pair of
// enclosing quotes; no escapes are read. A repeated key keeps its first
// position and takes the later value. References "%(name)s" resolve through
// the key's section, its ancestor sections, then "DEFAULT", in at most 99
// passes per value. The tree: each section name is split on the key
// delimiter into a path of maps from the top; the section's keys are set in
// the innermost map, every value as text; a section without keys leaves no
// trace. A section path may have at most kMaxDepth elements. Nothing recurses
// on the input.
#ifndef QUILLET_CONFIGSTORE_INI_READER_H_
#define QUILLET_CONFIGSTORE_INI_READER_H_

#include "base/status.h"
#include "configstore/readers.h"
#include "configstore/value.h"

namespace quillet::configstore {

// Reads tree->source() into tree->root(), which must be an empty map, with
// section names split on options.key_delimiter (not split when it is empty).
// On failure the message says where ("LINE:COLUMN: what") and the root may be
// partly filled. Keys are folded when options.fold_keys.
base::Status ReadIni(Tree* tree, const ReaderOptions& options);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_INI_READER_H_
