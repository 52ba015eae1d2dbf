// Key folding over a value tree, with an explicit stack instead of recursion.
#include "configstore/fold.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/byte_words.h"
#include "base/hash.h"
#include "base/text.h"

namespace quillet::configstore {
namespace {

// Up to this many keys that change are grouped by a scan, more through an index.
constexpr size_t kScan = 32;

}  // namespace

namespace {

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

bool KeyNeedsFolding(const Node& key) {
  if (!key.IsText()) return true;
  const std::string_view text = key.text();
  size_t at = 0;
  if (text.size() >= 8) {
    constexpr uint64_t kOnes = base::kByteOnes;
    constexpr uint64_t kHigh = base::kByteHighBits;
    for (; at + 8 <= text.size(); at += 8) {
      const uint64_t word = base::LoadWord(text.data() + at);
      if ((word & kHigh) != 0) return !base::IsLower(text);
      // With every byte below 0x80 no sum carries into the next byte: a
      // byte's top bit is set in the first sum from 'A' on, in the second
      // past 'Z'.
      if (((word + 0x3F * kOnes) & ~(word + 0x25 * kOnes) & kHigh) != 0) return true;
    }
  }
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c >= 'A' && c <= 'Z') return true;
    if (static_cast<unsigned char>(c) >= 0x80) return !base::IsLower(text);
  }
  return false;
}

void KeyFolder::collectSpecials(std::span<const Entry> entries) {
  specials_.clear();
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const Node& key = entries[i].key;
    if (key.IsText() && !KeyNeedsFolding(key)) continue;
    std::string converted = key.IsText() ? std::string() : TextForm(key);
    std::string_view text = key.IsText() ? key.text() : converted;
    if (isAscii(text)) {
      // The common case, without the Unicode tables or an allocation.
      lowered_.assign(text);
      bool changed = false;
      for (char& c : lowered_) {
        if (c >= 'A' && c <= 'Z') {
          c = static_cast<char>(c + ('a' - 'A'));
          changed = true;
        }
      }
      specials_.push_back(Special{i, tree_->NewText(lowered_), changed, base::HashIndex::kNone});
      continue;
    }
    const bool is_lower = base::IsLower(text);
    specials_.push_back(Special{i, tree_->NewText(is_lower ? text : base::ToLower(text)), !is_lower,
                                base::HashIndex::kNone});
  }
}

// The group of the folded text `text`, or kNone.
uint32_t KeyFolder::findGroup(std::string_view text, const base::KeyHash* hash) const {
  if (indexed_) {
    return index_.Find(hash != nullptr ? *hash : base::HashKey(text),
                       [&](uint32_t g) { return groups_[g].text == text; });
  }
  for (uint32_t g = 0; g < groups_.size(); ++g) {
    if (groups_[g].text == text) return g;
  }
  return base::HashIndex::kNone;
}

uint32_t KeyFolder::filterBit(std::string_view text) {
  uint64_t tail = 0;
  const size_t n = std::min<size_t>(text.size(), sizeof(tail));
  if (n > 0) std::memcpy(&tail, text.data() + text.size() - n, n);  // empty text may have no data
  return static_cast<uint32_t>(((tail ^ text.size()) * 0x9E3779B97F4A7C15ull) >> 52);
}

void KeyFolder::groupSpecials() {
  groups_.clear();
  filter_.fill(0);
  indexed_ = specials_.size() > kScan;
  if (indexed_) index_.Reset(specials_.size());
  for (Special& special : specials_) {
    std::string_view text = special.key.text();
    const auto next = static_cast<uint32_t>(groups_.size());
    // A new group is the index's next position, as it is groups_'s.
    const base::KeyHash hash = indexed_ ? base::HashKey(text) : base::KeyHash();
    uint32_t group =
        indexed_ ? index_.FindOrAdd(hash, [&](uint32_t g) { return groups_[g].text == text; })
                 : findGroup(text);
    if (group == base::HashIndex::kNone) {
      groups_.emplace_back();
      groups_.back().text = text;
      groups_.back().hash = hash;
      groups_.back().has_hash = indexed_;
      group = next;
    }
    special.group = group;
    const uint32_t bit = filterBit(text);
    filter_[bit / 64] |= uint64_t{1} << (bit % 64);
  }
}

// Takes one more entry of the group, in the order of the entries: the first
// fixes the position; a changed key wins over an unchanged one, and the later
// of two changed keys (or of two unchanged ones) wins.
base::KeyHash KeyFolder::hashOf(Group* group) {
  if (!group->has_hash) {
    group->hash = base::HashKey(group->text);
    group->has_hash = true;
  }
  return group->hash;
}

void KeyFolder::admit(Group* group, const Entry& entry, bool changed, Entry* out, uint32_t* written,
                      bool indexing) {
  if (group->out == base::HashIndex::kNone) {
    group->out = *written;
    out[(*written)++] = entry;
    if (indexing) out_hashes_.push_back(hashOf(group));
  }
  if (changed || !group->winner_changed) {
    group->winner = entry;
    group->winner_changed = group->winner_changed || changed;
  }
}

Node KeyFolder::Fold(std::span<const Entry> entries) {
  // Entries whose keys stay as they are have distinct keys, so only the
  // others need grouping, and an unchanged key need only be checked against
  // their (usually few) groups.
  collectSpecials(entries);
  if (specials_.empty()) return tree_->NewMapFromUnique(entries);
  groupSpecials();
  folded_.resize(entries.size());
  return tree_->NewMapFromUnique(
      std::span<const Entry>(folded_.data(), foldGrouped(entries, folded_.data())));
}

Node KeyFolder::FoldScratch(std::span<Entry> entries, std::span<const base::KeyHash> hashes) {
  collectSpecials(entries);
  if (specials_.empty()) return tree_->NewMapFromUnique(entries, hashes);
  groupSpecials();
  const uint32_t written = foldGrouped(entries, entries.data(), hashes);
  return tree_->NewMapFromUnique(entries.first(written), foldedHashes());
}

Node KeyFolder::FoldRoom(Tree::MapRoom room, size_t count, std::span<const base::KeyHash> hashes) {
  std::span<const Entry> entries(room.entries, count);
  collectSpecials(entries);
  if (specials_.empty()) return tree_->SealMap(room, count, hashes);
  groupSpecials();
  const uint32_t written = foldGrouped(entries, room.entries, hashes);
  return tree_->SealMap(room, written, foldedHashes());
}

void KeyFolder::FoldMap(Node* map) {
  std::span<Entry> entries = map->mutable_entries();
  collectSpecials(entries);
  if (specials_.empty()) return;
  groupSpecials();
  if (groups_.size() < specials_.size() || meetsGroup(entries)) {
    folded_.resize(entries.size());
    *map = tree_->NewMapFromUnique(
        std::span<const Entry>(folded_.data(), foldGrouped(entries, folded_.data())));
    return;
  }
  // Every folded key is new to the map: the entries stay where they are.
  for (const Special& special : specials_) entries[special.entry].key = special.key;
  tree_->Reindex(map);
}

bool KeyFolder::meetsGroup(std::span<const Entry> entries) const {
  size_t next_special = 0;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    if (next_special < specials_.size() && specials_[next_special].entry == i) {
      ++next_special;
      continue;
    }
    const std::string_view text = entries[i].key.text();
    if (mayBeGroup(text) && findGroup(text) != base::HashIndex::kNone) return true;
  }
  return false;
}

uint32_t KeyFolder::foldGrouped(std::span<const Entry> entries, Entry* out,
                                std::span<const base::KeyHash> hashes) {
  // out[written] is written only after entries[i] for i >= written was read,
  // so `out` may be the entries themselves. Where the keys' hashes are given
  // and the map is indexed, out_hashes_ gathers those of the folded keys: an
  // unchanged key keeps its own, a group has the hash of its text.
  const bool indexing = !hashes.empty() && entries.size() > kSmallMap;
  out_hashes_.clear();
  hashes_gathered_ = indexing;
  uint32_t written = 0;
  size_t next_special = 0;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const Entry entry = entries[i];
    if (next_special < specials_.size() && specials_[next_special].entry == i) {
      const Special& special = specials_[next_special++];
      admit(&groups_[special.group], Entry{special.key, entry.value}, special.changed, out,
            &written, indexing);
      continue;
    }
    const std::string_view text = entry.key.text();
    const base::KeyHash* hash = hashes.empty() ? nullptr : &hashes[i];
    const uint32_t group = mayBeGroup(text) ? findGroup(text, hash) : base::HashIndex::kNone;
    if (group == base::HashIndex::kNone) {
      out[written++] = entry;
      if (indexing) out_hashes_.push_back(*hash);
    } else {
      admit(&groups_[group], entry, false, out, &written, indexing);
    }
  }
  for (const Group& group : groups_) out[group.out] = group.winner;
  return written;
}

void FoldKeys(Tree* tree, Node* node, FoldInto into) {
  KeyFolder folder(tree);
  std::vector<Node*> pending{node};
  while (!pending.empty()) {
    Node* current = pending.back();
    pending.pop_back();
    if (current->IsMap()) {
      folder.FoldMap(current);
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
