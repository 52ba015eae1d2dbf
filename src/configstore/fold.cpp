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

// Maps up to this size find folded keys by a scan, larger ones by a hash map.
constexpr size_t kScan = 32;

}  // namespace

bool KeyNeedsFolding(const Node& key) {
  if (!key.IsText()) return true;
  // Most keys are ASCII: decide those without the Unicode tables.
  bool ascii = true;
  for (char c : key.text()) {
    if (c >= 'A' && c <= 'Z') return true;
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  return !ascii && !base::IsLower(key.text());
}

ptrdiff_t KeyFolder::find(std::string_view key) const {
  if (folded_.size() > kScan || !positions_.empty()) {
    auto found = positions_.find(key);
    return found == positions_.end() ? -1 : static_cast<ptrdiff_t>(found->second);
  }
  for (size_t i = 0; i < folded_.size(); ++i) {
    if (folded_[i].key.text() == key) return static_cast<ptrdiff_t>(i);
  }
  return -1;
}

Node KeyFolder::Fold(std::span<const Entry> entries) {
  folded_.clear();
  changed_.clear();
  positions_.clear();
  const bool hashed = entries.size() > kScan;
  for (const Entry& entry : entries) {
    std::string converted = entry.key.IsText() ? std::string() : TextForm(entry.key);
    std::string_view text = entry.key.IsText() ? entry.key.text() : converted;
    const bool is_lower = base::IsLower(text);
    Node key = is_lower && entry.key.IsText()
                   ? entry.key
                   : tree_->NewText(is_lower ? text : base::ToLower(text));
    ptrdiff_t at = find(key.text());
    if (at < 0) {
      if (hashed) positions_.emplace(key.text(), folded_.size());
      folded_.push_back(Entry{key, entry.value});
      changed_.push_back(!is_lower);
    } else if (!is_lower || !changed_[at]) {
      // A changed key wins over an unchanged one, and the later of two
      // changed keys wins; the position stays the first one.
      folded_[at] = Entry{key, entry.value};
      changed_[at] = changed_[at] || !is_lower;
    }
  }
  return tree_->NewMapFromUnique(folded_);
}

void FoldKeys(Tree* tree, Node* node, FoldInto into) {
  KeyFolder folder(tree);
  std::vector<Node*> pending{node};
  while (!pending.empty()) {
    Node* current = pending.back();
    pending.pop_back();
    if (current->IsMap()) {
      if (needsFolding(*current)) *current = folder.Fold(current->entries());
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
