// Key folding: every map key of a tree turned to its Unicode lower-case form,
// with a fixed rule for keys that fold to the same text.
#ifndef QUILLET_CONFIGSTORE_FOLD_H_
#define QUILLET_CONFIGSTORE_FOLD_H_

#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/hash.h"
#include "configstore/value.h"

namespace quillet::configstore {

enum class FoldInto {
  kListsToo,  // maps nested in maps and in lists (and lists in lists)
  kMapsOnly,  // maps nested directly in maps; lists are left as they are
};

// Folds the keys of *node (if it is a map) and of the maps below it, in place;
// new keys and maps are allocated in `tree`, which must own *node. Keys that
// are not text are first turned into their TextForm. Lists of maps are not
// entered. Where keys collide after folding, one entry remains, at the
// position where the folded key first occurs: a key that had to be changed
// wins over one that was already lower case, and of two changed keys the
// later wins. Iterative: any depth is fine.
void FoldKeys(Tree* tree, Node* node, FoldInto into);

// One level of FoldKeys, for callers that fold map after map: keeps its
// scratch memory between calls.
class KeyFolder {
 public:
  explicit KeyFolder(Tree* tree) : tree_(tree) {}
  // A new map in the tree with the entries' keys folded by the rule above.
  // The entries must have unique keys (as a map's have).
  Node Fold(std::span<const Entry> entries);

 private:
  ptrdiff_t find(std::string_view key) const;
  Tree* tree_;
  std::vector<Entry> folded_;
  std::vector<bool> changed_;  // per entry of folded_: its key had to change
  std::unordered_map<std::string_view, size_t, base::TextHash> positions_;  // for large maps
};

// Whether folding would change a key: one is not text, or not lower case.
bool KeyNeedsFolding(const Node& key);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_FOLD_H_
