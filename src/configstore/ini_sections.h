// The sections of an INI file as its lines give them, before they become a
// tree, and the expansion of "%(name)s" references among their values. Used
// by the INI reader only; apart so that expansion can be tested on its own.
#ifndef QUILLET_CONFIGSTORE_INI_SECTIONS_H_
#define QUILLET_CONFIGSTORE_INI_SECTIONS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/position.h"
#include "base/status.h"
#include "configstore/value.h"

namespace quillet::configstore {

inline constexpr std::string_view kIniDefaultSection = "DEFAULT";
// Each value is searched for a reference at most this many times.
inline constexpr int kMaxIniReferencePasses = 99;

struct IniSection {
  std::string_view name;
  // Key to value as written (text), in order of first appearance. Lives in
  // the tree but is not attached to its root.
  Node keys = Node::EmptyMap();
  uint32_t dashes = 0;  // keys "-" numbered so far
};

// Where the value of a key begins in the file, for messages.
class IniValuePositions {
 public:
  virtual ~IniValuePositions() = default;
  // The position for `value`, a value (as written) of one of the sections.
  virtual base::TextPosition Of(const Node& value) const = 0;
};

// One reference "%(name)s" in a value: where it starts, its whole length and
// the name.
struct IniReference {
  size_t offset = 0;
  size_t length = 0;
  std::string_view name;
};

// The first reference in `value`: "%(", one or more bytes other than ")", ")"
// and "s". The leftmost such text wins, so "%(a)x%(b)s" gives "%(b)s".
std::optional<IniReference> FindIniReference(std::string_view value);

// Gives the value (as written) of the key `name` as seen from the value being
// expanded, or nothing.
class IniLookup {
 public:
  virtual ~IniLookup() = default;
  virtual std::optional<std::string_view> Find(std::string_view name) const = 0;
};

// Expands `value`: at most kMaxIniReferencePasses times, the first reference
// is looked up; if found, every occurrence of that reference text is replaced
// by the found value (whose own references later passes meet), otherwise
// expansion stops and the rest stays as written; it stops too when the value
// found is the reference's own text, which no pass would change. Once a pass
// makes a text made before, the rest go round a cycle: they are skipped and
// the text the last pass would make is given. Each pass made
// subtracts the length of the text it makes from *budget; returns false,
// leaving *out undefined, when a pass would take more than is left.
bool ExpandIniValue(std::string_view value, const IniLookup& lookup, size_t* budget,
                    std::string* out);

// Expands every value of every section that holds a reference, in place. A
// name is looked up in the value's own section, then in its nearest ancestor
// sections (a section whose name is this one's cut before a `delimiter`),
// and, if none has it or the key found is the one being expanded, in
// `sections[default_section]` when that exists (default_section < size). The
// values found are always the values as written. Fails with "LINE:COLUMN:
// what" when the expanded text would exceed the budget, which grows with the
// file: max(kMinIniExpansionBytes, kIniExpansionFactor * source_size). Every
// pass counts, so the work spent on a value is bounded by the budget too; the
// floor is low enough that a small hostile file fails quickly.
inline constexpr size_t kMinIniExpansionBytes = size_t{8} << 20;
inline constexpr size_t kIniExpansionFactor = 16;
// `positions` says where a value that fails begins.
base::Status ExpandIniSections(Tree* tree, std::vector<IniSection>* sections,
                               size_t default_section, std::string_view delimiter,
                               size_t source_size, const IniValuePositions& positions);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_INI_SECTIONS_H_
