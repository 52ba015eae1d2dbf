// Key folding: every map key of a tree turned to its Unicode lower-case form,
// with a fixed rule for keys that fold to the same text.
#ifndef QUILLET_CONFIGSTORE_FOLD_H_
#define QUILLET_CONFIGSTORE_FOLD_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash_index.h"
#include "base/large_array.h"
#include "base/text.h"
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
  // Fold for entries the caller no longer needs: they serve as the scratch
  // memory of the folded map and are left undefined, so a large map costs
  // no second copy. `hashes`, when given, holds the KeyHash of each text
  // key, in entry order: a large folded map is indexed from them, and only
  // the keys folding changed are hashed.
  Node FoldScratch(std::span<Entry> entries, std::span<const base::KeyHash> hashes = {});
  // FoldScratch for the first `count` entries of a map the caller wrote
  // into the tree's room for it: the folded map is made there.
  Node FoldRoom(Tree::MapRoom room, size_t count, std::span<const base::KeyHash> hashes);
  // Folds the keys of *map, a map of the tree, by the same rule: in place
  // where no two keys fold to one text (so the map keeps its memory), else
  // by replacing *map with a new map. Every node that shares the map's
  // entries sees the folded keys.
  void FoldMap(Node* map);

 private:
  // An entry whose key is not text or not lower case: the only kind that can
  // fold onto another entry's key, since the others are unique as they stand.
  struct Special {
    uint32_t entry;  // position in the entries
    Node key;        // the folded key
    bool changed;    // the key had to change (a text form that is lower case did not)
    uint32_t group;  // index in groups_
  };
  // The entries whose keys fold to one text: where the first of them stands
  // in the result, and the one that wins so far.
  struct Group {
    std::string_view text;
    uint32_t out = base::HashIndex::kNone;
    Entry winner;
    bool winner_changed = false;
    base::KeyHash hash;  // of text, where hashed (has_hash)
    bool has_hash = false;
  };
  void collectSpecials(std::span<const Entry> entries);
  // `hash`, when given, is the KeyHash of `text`.
  uint32_t findGroup(std::string_view text, const base::KeyHash* hash = nullptr) const;
  // The KeyHash of the group's text, hashed on first use.
  base::KeyHash hashOf(Group* group);
  void groupSpecials();
  // Whether an entry that is not special folds onto a group's text.
  bool meetsGroup(std::span<const Entry> entries) const;
  // Fold after collectSpecials and groupSpecials, gathering the folded
  // entries at `out` (room for all the entries; may be entries.data());
  // returns how many it wrote. With `hashes` (as for FoldScratch) and a
  // large map, the folded keys' hashes are gathered for foldedHashes().
  uint32_t foldGrouped(std::span<const Entry> entries, Entry* out,
                       std::span<const base::KeyHash> hashes = {});
  // The hashes the last foldGrouped gathered, or none.
  std::span<const base::KeyHash> foldedHashes() const {
    if (!hashes_gathered_) return {};
    return {out_hashes_.data(), out_hashes_.size()};
  }
  // Takes one more entry of the group; a group's first entry is written at
  // out[*written], and its hash gathered in out_hashes_ when `indexing`.
  void admit(Group* group, const Entry& entry, bool changed, Entry* out, uint32_t* written,
             bool indexing);
  // A 12-bit digest of a key's length and last bytes: groups set their bit in
  // filter_, so an unchanged key whose bit is clear matches no group and
  // needs no hashing or lookup.
  static uint32_t filterBit(std::string_view text);
  bool mayBeGroup(std::string_view text) const {
    const uint32_t bit = filterBit(text);
    return (filter_[bit / 64] >> (bit % 64)) & 1;
  }

  Tree* tree_;
  std::vector<Entry> folded_;
  std::vector<Special> specials_;
  std::string lowered_;  // scratch for an ASCII key
  std::vector<Group> groups_;
  base::HashIndex index_;                        // groups_ by text, when there are many
  base::LargeVector<base::KeyHash> out_hashes_;  // of a large folded map's keys
  bool hashes_gathered_ = false;
  std::array<uint64_t, 64> filter_{};
  bool indexed_ = false;
};

// Whether folding would change a key: one is not text, or not lower case.
// Most keys are ASCII and are decided without the Unicode tables, a short
// key a byte at a time and a longer one eight bytes at a time. Out of line:
// builders ask it of every key, and inline it grew their key loops.
bool KeyNeedsFolding(const Node& key);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_FOLD_H_
