// The YAML scalar resolver: which kind of node a scalar's text becomes, from
// its style and its tag. These are this program's own rules, not a YAML
// schema's: booleans only in six spellings (yes and on are text), null as
// empty, "~" or null in three spellings, whole numbers in decimal, hex (0x),
// octal (0o or a leading 0) and binary (0b) with "_" ignored, typed "int"
// within signed 64 bits and "uint64" above; other numbers (09, 1.5, .5, 1e3,
// whole numbers beyond 64 bits) are floating-point; dates, date-times with a
// zone and date-times with a blank and no zone are date-times, UTC when no
// zone is written. Quoted and block scalars are text unless a tag says
// otherwise.
#ifndef QUILLET_CONFIGSTORE_YAML_RESOLVER_H_
#define QUILLET_CONFIGSTORE_YAML_RESOLVER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "configstore/value.h"

namespace quillet::configstore {

// The tags the resolver knows; every other tag makes a scalar text.
enum class YamlTag : uint8_t {
  kNone,  // no tag written
  kStr,
  kInt,
  kFloat,
  kBool,
  kNull,
  kTimestamp,
  kBinary,
  kMerge,
  kOther,
};

// The tag a full tag name stands for: "tag:yaml.org,2002:int" (written !!int)
// is kInt; the empty name is kNone.
YamlTag TagFromName(std::string_view name);

// Resolves one scalar. `plain` says it was written without quotes and not as
// a block scalar. Text results view `text` itself, so the caller keeps it
// alive as long as the tree (a view into the tree's source, or a copy in the
// tree); date-times and the bytes under !!binary are allocated in `tree`.
//  - No tag: plain scalars by the rules above, all others text.
//  - !!str, !!merge and unknown tags: text.
//  - !!int, !!float, !!bool, !!null, !!timestamp: the content (whatever its
//    style) must resolve to that kind by the plain rules; a whole number also
//    fits !!float and becomes a floating-point number.
//  - !!binary: base64 (standard alphabet, padded; blanks, tabs and line
//    breaks anywhere are ignored, as block scalars wrap it) decoded to text.
// Returns false with *fault set when the value does not fit its tag.
bool ResolveScalar(Tree* tree, std::string_view text, bool plain, YamlTag tag, Node* out,
                   std::string* fault);

// The text of a single-quoted scalar from its source between the quotes:
// "''" stands for one quote, and line breaks fold as in every multi-line flow
// scalar (blanks around a break dropped, one break read as a space, n breaks
// in a row as n-1 line feeds). Returns `raw` itself when nothing changes,
// else the decoded text in *scratch.
std::string_view DecodeSingleQuoted(std::string_view raw, std::string* scratch);

// The text of a double-quoted scalar written on one line, from its source
// between the quotes (which must hold no line break), into *out: every YAML
// escape decoded. False for what it leaves to the library's decoder, which
// formats every other double-quoted scalar: an escape it does not know, and
// those of NUL, of a surrogate or beyond U+10FFFF. The library's decoder
// walks each scalar through a general iterator that also folds lines and
// takes several times as long on one-line text, the common case.
bool DecodeDoubleQuotedLine(std::string_view raw, std::string* out);

// The text of a literal block scalar ("|") from the source line of its
// header (without the line break) and its content lines `raw`, each with its
// line break (and perhaps the indentation of the line after them), into *out. Takes the common form
// only: a header of "|", "|-" or "|+" at the end of its line (no indentation indicator, no
// comment), the first content line not empty, every content line indented by at least the first's
// spaces, lines that are only spaces no longer than that, "\n" line ends and a last line break.
// False for every other form, which the library's formatting takes (it walks each line through a
// general iterator, several times as slow).
bool DecodeLiteralBlock(std::string_view header, std::string_view raw, std::string* out);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_YAML_RESOLVER_H_
