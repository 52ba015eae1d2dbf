// Reference expansion for INI values. Each pass costs time in proportion to
// the value's length, and a name is resolved in constant time: the sections
// are walked as a forest (a section's parent is its nearest ancestor section
// in the file), depth first with an explicit stack, and a table maps every
// key name to its binding in the nearest section on the current path, so no
// lookup climbs the ancestors. The total text made is bounded, so references
// that double at each pass fail the file instead of filling the memory.
#include "configstore/ini_sections.h"

#include <cstring>
#include <unordered_map>

#include "base/hash.h"
#include "configstore/store.h"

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
// section, found through a trie of name elements in time linear in the names.
std::vector<uint32_t> parentSections(const std::vector<IniSection>& sections,
                                     std::string_view delimiter) {
  struct Step {
    uint32_t node;
    std::string_view element;
    bool operator==(const Step&) const = default;
  };
  struct StepHash {
    size_t operator()(const Step& step) const {
      return base::HashText(step.element) ^ (step.node * 0x9E3779B97F4A7C15ull);
    }
  };
  std::unordered_map<Step, uint32_t, StepHash> children;
  std::vector<uint32_t> node_parent = {kNone};  // node 0 is the root
  std::vector<uint32_t> node_section = {kNone};
  std::vector<uint32_t> section_node(sections.size());
  for (uint32_t s = 0; s < sections.size(); ++s) {
    uint32_t node = 0;
    for (std::string_view element : SplitKey(sections[s].name, delimiter)) {
      auto [it, added] =
          children.try_emplace(Step{node, element}, static_cast<uint32_t>(node_parent.size()));
      if (added) {
        node_parent.push_back(node);
        node_section.push_back(kNone);
      }
      node = it->second;
    }
    node_section[node] = s;
    section_node[s] = node;
  }
  std::vector<uint32_t> parents(sections.size(), kNone);
  for (uint32_t s = 0; s < sections.size(); ++s) {
    uint32_t node = node_parent[section_node[s]];
    while (node != 0 && node_section[node] == kNone) node = node_parent[node];
    parents[s] = node_section[node];
  }
  return parents;
}

bool holdsReference(const Node& value) { return value.text().find("%(") != std::string_view::npos; }

// Resolves names for the values of one section during the walk.
class SectionLookup : public IniLookup {
 public:
  SectionLookup(const std::vector<IniSection>& sections, size_t default_section)
      : sections_(sections), default_section_(default_section) {}

  void Expanding(uint32_t section, uint32_t entry) { self_ = {section, entry}; }

  std::optional<std::string_view> Find(std::string_view name) const override {
    auto it = bound_.find(name);
    if (it != bound_.end()) {
      const Binding& found = it->second;
      if (found.section != self_.section || found.entry != self_.entry) {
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
      auto [it, added] = bound_.try_emplace(entries[i].key.text(), Binding{section, i});
      undo_.push_back({it->first, added ? Binding{} : it->second});
      it->second = {section, i};
    }
  }

  // Undoes Enter(section).
  void Leave(uint32_t section) {
    for (size_t n = sections_[section].keys.size(); n > 0; --n) {
      auto [name, shadowed] = undo_.back();
      undo_.pop_back();
      if (shadowed.section == kNone) {
        bound_.erase(name);
      } else {
        bound_[name] = shadowed;
      }
    }
  }

 private:
  const std::vector<IniSection>& sections_;
  size_t default_section_;
  Binding self_;
  std::unordered_map<std::string_view, Binding, base::TextHash> bound_;
  std::vector<std::pair<std::string_view, Binding>> undo_;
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

bool ExpandIniValue(std::string_view value, const IniLookup& lookup, size_t* budget,
                    std::string* out) {
  std::string current(value);
  std::string next;
  for (int pass = 0; pass < kMaxIniReferencePasses; ++pass) {
    std::optional<IniReference> ref = FindIniReference(current);
    if (!ref) break;
    std::optional<std::string_view> found = lookup.Find(ref->name);
    if (!found) break;
    const std::string ref_text = current.substr(ref->offset, ref->length);
    const std::vector<size_t> at = occurrences(current, ref_text, ref->offset);
    // Sized before it is made, so a doubling value fails without allocating.
    const size_t kept = current.size() - at.size() * ref_text.size();
    if (found->size() != 0 && at.size() > (*budget - std::min(kept, *budget)) / found->size()) {
      return false;
    }
    const size_t size = kept + at.size() * found->size();
    if (size > *budget) return false;
    *budget -= size;
    next.clear();
    next.reserve(size);
    size_t from = 0;
    for (size_t offset : at) {
      next.append(current, from, offset - from).append(*found);
      from = offset + ref_text.size();
    }
    next.append(current, from);
    current.swap(next);
  }
  *out = std::move(current);
  return true;
}

base::Status ExpandIniSections(Tree* tree, std::vector<IniSection>* sections,
                               size_t default_section, std::string_view delimiter,
                               size_t source_size) {
  bool any = false;
  for (const IniSection& section : *sections) {
    for (const Entry& entry : section.keys.entries()) any = any || holdsReference(entry.value);
  }
  if (!any) return base::Status::Ok();

  const std::vector<uint32_t> parents = parentSections(*sections, delimiter);
  std::vector<std::vector<uint32_t>> children(sections->size() + 1);  // last: the roots
  for (uint32_t s = 0; s < sections->size(); ++s) {
    children[parents[s] == kNone ? sections->size() : parents[s]].push_back(s);
  }

  size_t budget = std::max(kMinIniExpansionBytes, kIniExpansionFactor * source_size);
  SectionLookup lookup(*sections, default_section);
  // New values wait until the walk is over: every lookup sees values as written.
  std::vector<std::pair<Node*, Node>> expanded;
  struct Frame {
    uint32_t section;
    size_t next_child = 0;
  };
  std::vector<Frame> stack;
  const std::vector<uint32_t>& roots = children.back();
  for (uint32_t root : roots) {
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
            return base::Status::Error(base::FaultAt(
                section.value_at[i], "references expand to more than the size limit allows"));
          }
          expanded.emplace_back(&entries[i].value, tree->NewText(text));
        }
      }
      if (frame.next_child < children[s].size()) {
        const uint32_t child = children[s][frame.next_child++];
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
