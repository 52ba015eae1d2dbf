// Reference expansion for INI values. Each pass costs time in proportion to
// the value's length, and a name is resolved in constant time: the sections
// are walked as a forest (a section's parent is its nearest ancestor section
// in the file), depth first with an explicit stack, and a table maps every
// key name to its binding in the nearest section on the current path, so no
// lookup climbs the ancestors. The tables are flat arrays with hash indexes
// (base::HashIndex): a file of many sections costs no allocation per section. The total text made
// is bounded, so references that double at each pass fail the file instead of filling the memory.
#include "configstore/ini_sections.h"

#include <cstring>
#include <span>

#include "base/hash.h"
#include "base/hash_index.h"

namespace quillet::configstore {
namespace {

constexpr uint32_t kNone = UINT32_MAX;

// Where each textual occurrence of the reference `ref` (its whole text) stands
// in `value`, from `from` on. An occurrence ends at a ")s" whose ")" is the
// first after its "%("; checking that ")" against the previous one keeps the
// compared stretches disjoint, so the search is linear.
std::vector<size_t> occurrences(std::string_view value, std::string_view ref, size_t from) {
  std::vector<size_t> found;
  const size_t head = ref.size() - 2;  // "%(" and the name
  size_t previous_close = from;
  bool have_previous = false;
  for (size_t close = value.find(')', from); close != std::string_view::npos;
       close = value.find(')', close + 1)) {
    const bool fits = close >= from + head && close + 1 < value.size() && value[close + 1] == 's';
    if (fits && (!have_previous || previous_close < close - head + 2) &&
        std::memcmp(value.data() + close - head, ref.data(), head) == 0) {
      found.push_back(close - head);
    }
    previous_close = close;
    have_previous = true;
  }
  return found;
}

// One binding of a key name: entry `entry` of section `section`.
struct Binding {
  uint32_t section = kNone;
  uint32_t entry = kNone;
};

// The sections as a forest by their names: each section's nearest ancestor
// section, the longest name that is this one's cut before a delimiter. The
// leading parts of a name are hashed in one pass, and each is looked up once
// at most, so the time is linear in the names.
std::vector<uint32_t> parentSections(const std::vector<IniSection>& sections,
                                     std::string_view delimiter) {
  // Section names are unique, so position s of the index is section s.
  base::HashIndex index;
  index.Reset(sections.size());
  for (const IniSection& section : sections) index.Add(base::HashKey(section.name));
  std::vector<uint32_t> parents(sections.size(), kNone);
  std::vector<std::pair<size_t, uint64_t>> cuts;  // length and hash of each leading part
  for (uint32_t s = 0; s < sections.size(); ++s) {
    const std::string_view name = sections[s].name;
    cuts.clear();
    base::PrefixHasher hasher(name);
    for (size_t at = delimiter.empty() ? std::string_view::npos : name.find(delimiter);
         at != std::string_view::npos; at = name.find(delimiter, at + delimiter.size())) {
      cuts.emplace_back(at, hasher.Hash(at));
    }
    for (auto cut = cuts.rbegin(); cut != cuts.rend() && parents[s] == kNone; ++cut) {
      const std::string_view cut_name = name.substr(0, cut->first);
      parents[s] = index.Find(base::KeyHashOf(cut->second),
                              [&](uint32_t at) { return sections[at].name == cut_name; });
    }
  }
  return parents;
}

bool holdsReference(const Node& value) { return value.text().find("%(") != std::string_view::npos; }

// Resolves names for the values of one section during the walk. Each key
// name gets a number the first time a section that holds it is entered; the
// binding of every number is that of the nearest section on the current path,
// and a binding that a section shadows comes back when the walk leaves it.
class SectionLookup : public IniLookup {
 public:
  SectionLookup(const std::vector<IniSection>& sections, size_t default_section)
      : sections_(sections), default_section_(default_section) {}

  void Expanding(uint32_t section, uint32_t entry) { self_ = {section, entry}; }

  // Whether name number `id` (a position of names_) is `name`.
  auto named(std::string_view name) const {
    return [this, name](uint32_t id) { return bound_[id].text == name; };
  }

  std::optional<std::string_view> Find(std::string_view name) const override {
    uint32_t id = names_.Find(base::HashKey(name), named(name));
    if (id != base::HashIndex::kNone) {
      const Binding& found = bound_[id].binding;
      if (found.section != kNone &&
          (found.section != self_.section || found.entry != self_.entry)) {
        return sections_[found.section].keys.entries()[found.entry].value.text();
      }
    }
    if (default_section_ >= sections_.size()) return std::nullopt;
    const Node* value = sections_[default_section_].keys.Find(name);
    if (value == nullptr) return std::nullopt;
    return value->text();
  }

  // Binds the keys of `section` over those of its ancestors.
  void Enter(uint32_t section) {
    const auto entries = sections_[section].keys.entries();
    for (uint32_t i = 0; i < entries.size(); ++i) {
      std::string_view name = entries[i].key.text();
      // A new name is the index's next position, as it is bound_'s.
      const auto next = static_cast<uint32_t>(bound_.size());
      uint32_t id = names_.FindOrAdd(base::HashKey(name), named(name));
      if (id == base::HashIndex::kNone) {
        bound_.push_back({name, Binding{}});
        id = next;
      }
      undo_.push_back({id, bound_[id].binding});
      bound_[id].binding = {section, i};
    }
  }

  // Undoes Enter(section).
  void Leave(uint32_t section) {
    for (size_t n = sections_[section].keys.size(); n > 0; --n) {
      auto [id, shadowed] = undo_.back();
      undo_.pop_back();
      bound_[id].binding = shadowed;
    }
  }

 private:
  struct Name {
    std::string_view text;
    Binding binding;  // section kNone: not bound on the current path
  };
  const std::vector<IniSection>& sections_;
  size_t default_section_;
  Binding self_;
  std::vector<Name> bound_;  // by name number
  base::HashIndex names_;    // bound_ by text: position i is bound_[i]
  std::vector<std::pair<uint32_t, Binding>> undo_;
};

// The children of each section in file order, and the sections without a
// parent, in one array: the children of section s are at
// order_[first_[s], first_[s + 1]); the roots come last.
class Children {
 public:
  explicit Children(const std::vector<uint32_t>& parents) : first_(parents.size() + 2, 0) {
    const size_t roots = parents.size();
    auto slot = [&](uint32_t parent) { return parent == kNone ? roots : parent; };
    for (uint32_t parent : parents) ++first_[slot(parent) + 1];
    for (size_t s = 1; s < first_.size(); ++s) first_[s] += first_[s - 1];
    order_.assign(parents.size(), 0);
    std::vector<uint32_t> filled = first_;  // the next free place of each list
    for (uint32_t s = 0; s < parents.size(); ++s) order_[filled[slot(parents[s])]++] = s;
  }

  // The children of `section`, or the roots for kNone.
  std::span<const uint32_t> Of(uint32_t section) const {
    const size_t s = section == kNone ? first_.size() - 2 : section;
    return std::span<const uint32_t>(order_).subspan(first_[s], first_[s + 1] - first_[s]);
  }

 private:
  std::vector<uint32_t> first_;
  std::vector<uint32_t> order_;
};

}  // namespace

std::optional<IniReference> FindIniReference(std::string_view value) {
  size_t open = value.find("%(");
  while (open != std::string_view::npos) {
    size_t close = value.find(')', open + 2);
    if (close == std::string_view::npos) return std::nullopt;
    if (close > open + 2 && close + 1 < value.size() && value[close + 1] == 's') {
      return IniReference{open, close + 2 - open, value.substr(open + 2, close - open - 2)};
    }
    // Every "%(" before this ")" ends at it too and fails the same way.
    open = value.find("%(", close + 1);
  }
  return std::nullopt;
}

namespace {

// One pass over `current`: every occurrence of `ref_text` from `from` on
// replaced by `found`, its size taken from *budget first; nullopt when it does
// not fit.
std::optional<std::string> replaceReference(const std::string& current, const std::string& ref_text,
                                            size_t from, std::string_view found, size_t* budget) {
  const std::vector<size_t> at = occurrences(current, ref_text, from);
  // Sized before it is made, so a doubling value fails without allocating.
  const size_t kept = current.size() - at.size() * ref_text.size();
  if (!found.empty() && at.size() > (*budget - std::min(kept, *budget)) / found.size()) {
    return std::nullopt;
  }
  const size_t size = kept + at.size() * found.size();
  if (size > *budget) return std::nullopt;
  *budget -= size;
  std::string next;
  next.reserve(size);
  size_t start = 0;
  for (size_t offset : at) {
    next.append(current, start, offset - start).append(found);
    start = offset + ref_text.size();
  }
  next.append(current, start);
  return next;
}

// One pass of expansion, from `current` to *next: false in *fits when the
// text made would not fit *budget; returns false when no pass applies.
bool expansionPass(const std::string& current, const IniLookup& lookup, size_t* budget,
                   std::string* next, bool* fits) {
  *fits = true;
  std::optional<IniReference> ref = FindIniReference(current);
  if (!ref) return false;
  std::optional<std::string_view> found = lookup.Find(ref->name);
  if (!found) return false;
  const std::string ref_text = current.substr(ref->offset, ref->length);
  // A reference that finds its own text leaves the value as it is in this
  // pass and in every later one: charging them all failed harmless files.
  if (*found == ref_text) return false;
  std::optional<std::string> made =
      replaceReference(current, ref_text, ref->offset, *found, budget);
  if (!made) {
    *fits = false;
    return false;
  }
  *next = std::move(*made);
  return true;
}

// The text after `passes` passes from `value` (fewer where they stop), or
// nullopt when one does not fit *budget.
std::optional<std::string> afterPasses(std::string_view value, size_t passes,
                                       const IniLookup& lookup, size_t* budget) {
  std::string current(value);
  std::string next;
  bool fits = true;
  for (size_t pass = 0; pass < passes; ++pass) {
    if (!expansionPass(current, lookup, budget, &next, &fits)) break;
    current.swap(next);
  }
  if (!fits) return std::nullopt;
  return current;
}

}  // namespace

bool ExpandIniValue(std::string_view value, const IniLookup& lookup, size_t* budget,
                    std::string* out) {
  // The text of each pass follows from the one before alone, so a text met
  // again means the passes go round from there for good, as references in a
  // cycle do: the passes left are neither made nor charged, and the last
  // one's text is found in the round. Only hashes are kept; a match is made
  // again from the value to be compared, so a collision changes nothing.
  std::vector<uint64_t> hashes{base::HashText(value)};
  std::string current(value);
  std::string next;
  bool fits = true;
  for (size_t pass = 1; pass <= size_t{kMaxIniReferencePasses}; ++pass) {
    if (!expansionPass(current, lookup, budget, &next, &fits)) break;
    current.swap(next);
    const uint64_t hash = base::HashText(current);
    for (size_t first = 0; first < hashes.size(); ++first) {
      if (hashes[first] != hash) continue;
      std::optional<std::string> again = afterPasses(value, first, lookup, budget);
      if (!again) return false;
      if (*again != current) continue;
      const size_t last = first + (size_t{kMaxIniReferencePasses} - first) % (pass - first);
      std::optional<std::string> result = afterPasses(*again, last - first, lookup, budget);
      if (!result) return false;
      *out = std::move(*result);
      return true;
    }
    hashes.push_back(hash);
  }
  if (!fits) return false;
  *out = std::move(current);
  return true;
}

base::Status ExpandIniSections(Tree* tree, std::vector<IniSection>* sections,
                               size_t default_section, std::string_view delimiter,
                               size_t source_size, const IniValuePositions& positions) {
  size_t holding = 0;  // values that hold a reference
  for (const IniSection& section : *sections) {
    for (const Entry& entry : section.keys.entries()) holding += holdsReference(entry.value);
  }
  if (holding == 0) return base::Status::Ok();

  const std::vector<uint32_t> parents = parentSections(*sections, delimiter);
  const Children children(parents);

  size_t budget = std::max(kMinIniExpansionBytes, kIniExpansionFactor * source_size);
  SectionLookup lookup(*sections, default_section);
  // New values wait until the walk is over: every lookup sees values as written.
  // Sized once: on a large file a last doubling would copy most of it.
  std::vector<std::pair<Node*, Node>> expanded;
  expanded.reserve(holding);
  struct Frame {
    uint32_t section;
    size_t next_child = 0;
  };
  std::vector<Frame> stack;
  for (uint32_t root : children.Of(kNone)) {
    stack.push_back({root});
    lookup.Enter(root);
    bool entered = true;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const uint32_t s = frame.section;
      if (entered) {
        IniSection& section = (*sections)[s];
        const auto entries = section.keys.mutable_entries();
        for (uint32_t i = 0; i < entries.size(); ++i) {
          if (!holdsReference(entries[i].value)) continue;
          lookup.Expanding(s, i);
          std::string text;
          if (!ExpandIniValue(entries[i].value.text(), lookup, &budget, &text)) {
            return base::Status::Error(
                base::FaultAt(positions.Of(entries[i].value),
                              "references expand to more than the size limit allows"));
          }
          expanded.emplace_back(&entries[i].value, tree->NewText(text));
        }
      }
      if (frame.next_child < children.Of(s).size()) {
        const uint32_t child = children.Of(s)[frame.next_child++];
        stack.push_back({child});  // invalidates `frame`
        lookup.Enter(child);
        entered = true;
      } else {
        lookup.Leave(s);
        stack.pop_back();
        entered = false;
      }
    }
  }
  for (auto& [slot, value] : expanded) *slot = value;
  return base::Status::Ok();
}

}  // namespace quillet::configstore
