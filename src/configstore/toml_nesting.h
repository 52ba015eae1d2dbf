// A cheap look at TOML text, before the library parses it, for how deep its
// tables, arrays and inline tables could nest. The library recurses on that
// depth while parsing and destroying its tree, so text nested deeper than the
// shared limit (kMaxDepth) or than the library's own bound on nested values
// is refused here, with a position, and never reaches it.
#ifndef QUILLET_CONFIGSTORE_TOML_NESTING_H_
#define QUILLET_CONFIGSTORE_TOML_NESTING_H_

#include <cstddef>
#include <string_view>

#include "base/status.h"

namespace quillet::configstore {

// Arrays and inline tables may nest this deep inside one another; the library
// is configured to allow one level more, so that this scan always reports first.
inline constexpr size_t kMaxTomlValueNesting = 256;

// Ok when no container of the tree that `text` describes can lie deeper than
// kMaxDepth (the top-level table counting as level 1) and no array or inline
// table lies deeper than kMaxTomlValueNesting inside other arrays and inline
// tables. The estimate never falls below the real depth: a path through
// arrays of tables ([[...]] headers) counts as going through one array per
// segment, up to the most segments any [[...]] header has. Text that is not
// TOML is scanned as far as it goes without judging it (the parser does).
// Otherwise "LINE:COLUMN: what" at the header, key or bracket that goes too
// deep.
base::Status CheckTomlNesting(std::string_view text);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_TOML_NESTING_H_
