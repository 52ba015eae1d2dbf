// Key folding over a value tree, with an explicit stack instead of recursion.
#include "configstore/fold.h"

#include <vector>

#include "base/text.h"

namespace quillet::configstore {
namespace {

bool needsFolding(const Node& map) {
  for (const Entry& entry : map.entries()) {
    if (KeyNeedsFolding(entry.key)) return true;
  }
  return false;
}

size_t positionOf(const Node& map, const Node* value) {
  auto offset =
      reinterpret_cast<const char*>(value) - reinterpret_cast<const char*>(map.entries().data());
  return static_cast<size_t>(offset) / sizeof(Entry);
}

}  // namespace

bool KeyNeedsFolding(const Node& key) { return !key.IsText() || !base::IsLower(key.text()); }

Node FoldEntries(Tree* tree, std::span<const Entry> entries) {
  Node folded = tree->NewMap(entries.size());
  // changed[i]: whether the key now at position i of `folded` had to change.
  std::vector<bool> changed;
  changed.reserve(entries.size());
  for (const Entry& entry : entries) {
    std::string original = entry.key.IsText() ? std::string() : TextForm(entry.key);
    std::string_view text = entry.key.IsText() ? entry.key.text() : original;
    bool is_lower = base::IsLower(text);
    Node key = is_lower && entry.key.IsText()
                   ? entry.key
                   : tree->NewText(is_lower ? text : base::ToLower(text));
    const Node* existing = folded.Find(key.text());
    if (existing == nullptr) {
      tree->Put(&folded, key, entry.value);
      changed.push_back(!is_lower);
      continue;
    }
    size_t at = positionOf(folded, existing);
    if (!is_lower || !changed[at]) {
      tree->Put(&folded, key, entry.value);
      changed[at] = changed[at] || !is_lower;
    }
  }
  return folded;
}

void FoldKeys(Tree* tree, Node* node, FoldInto into) {
  std::vector<Node*> pending{node};
  while (!pending.empty()) {
    Node* current = pending.back();
    pending.pop_back();
    if (current->IsMap()) {
      if (needsFolding(*current)) *current = FoldEntries(tree, current->entries());
      // The entries are not changed again below this point, so slots stay put.
      for (Entry& entry : current->mutable_entries()) {
        Kind kind = entry.value.kind();
        if (kind == Kind::kMap || (kind == Kind::kList && into == FoldInto::kListsToo)) {
          pending.push_back(&entry.value);
        }
      }
    } else if (current->kind() == Kind::kList) {
      for (Node& item : current->mutable_items()) {
        if (item.kind() == Kind::kMap || item.kind() == Kind::kList) pending.push_back(&item);
      }
    }
  }
}

}  // namespace quillet::configstore
