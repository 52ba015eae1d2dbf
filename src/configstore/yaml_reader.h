// The YAML reader: YAML 1.2 text into a value tree, scanned and parsed by
// libfyaml's event parser and put together by the YamlComposer
// (yaml_composer.h says what is built: the top-level mapping, key rules,
// anchors, merge keys and bounds) with this program's own scalar rules
// (yaml_resolver.h). Only the first document of a stream is read; an empty
// stream or a null document gives an empty tree.
#ifndef QUILLET_CONFIGSTORE_YAML_READER_H_
#define QUILLET_CONFIGSTORE_YAML_READER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/status.h"
#include "configstore/value.h"

namespace quillet::configstore {

enum class YamlKeys {
  kAsWritten,
  // Folded as FoldKeys(..., FoldInto::kListsToo) would, while reading, except
  // in a file with merge keys: merged pairs are chosen by their keys as
  // written, so such a file is read as written and left to FoldKeys.
  kFoldedUnlessMerging,
};

// Sources of at least this many bytes are read the memory-saving way (below).
inline constexpr size_t kYamlReleaseSourceFrom = size_t{8} << 20;

// Reads tree->source() into tree->root(), which must be an empty map. On
// failure the message says where ("LINE:COLUMN: what", columns in bytes),
// for the library's syntax errors as for the composer's faults; the library
// itself never writes to the terminal. Text that stands unchanged in the
// source stays a view into it, except in a source of at least
// `release_from` bytes without merge keys or tags ("<<", "!") whose nodes
// are small (a node in at most 256 bytes over its first release step):
// there every text is copied into the tree and the source's memory is
// handed back to the system as reading passes it (Tree::ReleaseSource), so
// the file is not held twice; the source then reads as zero.
base::Status ReadYaml(Tree* tree, YamlKeys keys = YamlKeys::kAsWritten,
                      size_t release_from = kYamlReleaseSourceFrom);

// Checks the reader's own scalar decoders (yaml_resolver.h says which forms
// they take) against the library's: parses the first document of `source`
// and, for every scalar whose text the reader decodes itself, compares that
// text with the library's byte for byte. Returns "LINE:COLUMN: what" about
// the first that differs, or "" when none does (also when the source is
// refused or fails to parse: the scalars before the fault are compared).
// Defined in yaml_scalars.cpp, beside the decoders it checks.
std::string CompareScalarDecoders(std::string_view source);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_YAML_READER_H_
