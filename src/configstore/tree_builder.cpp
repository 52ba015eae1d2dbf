// TreeBuilder: closing containers, settling repeated keys and folding.
#include "configstore/tree_builder.h"

#include <cassert>
#include <unordered_map>

#include "base/hash.h"

namespace quillet::configstore {
namespace {

// Maps up to this many members are checked for repeats pair by pair.
constexpr size_t kPairwise = 32;

// A cheap summary of a key: equal keys have equal fingerprints.
uint32_t fingerprint(std::string_view key) {
  if (key.empty()) return 0;
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(key[i])); };
  return static_cast<uint32_t>(key.size()) * 0x9E3779B1u ^ byte(0) ^ (byte(key.size() - 1) << 8) ^
         (byte(key.size() / 2) << 16);
}

bool sameTextKey(const Entry& a, const Entry& b) {
  return a.key.IsText() && b.key.IsText() && a.key.text() == b.key.text();
}

}  // namespace

size_t TreeBuilder::SeenKeyHash::operator()(const SeenKey& seen) const {
  return base::HashText(seen.key) ^ (seen.start * 0x9E3779B97F4A7C15ULL);
}

TreeBuilder::TreeBuilder(Tree* tree, BuildOptions options)
    : tree_(tree), options_(options), folder_(tree) {}

bool TreeBuilder::begin(Kind kind) {
  if (base_depth_ + frames_.size() >= options_.max_depth) return fail(Fault::kTooDeep, {});
  assert(!frames_.empty() || kind == Kind::kMap || base_depth_ > 0);
  size_t start = kind == Kind::kMap ? members_.size() : items_.size();
  frames_.push_back(Frame{kind, false, start, false});
  if (kind == Kind::kMapList) ++map_lists_open_;
  return true;
}

bool TreeBuilder::fail(Fault fault, std::string_view key) {
  switch (fault) {
    case Fault::kTooDeep:
      fault_ = "nesting deeper than " + std::to_string(options_.max_depth) + " levels";
      break;
    case Fault::kRepeatedKey:
      fault_ = "repeated key \"" + std::string(key) + "\"";
      break;
  }
  return false;
}

size_t TreeBuilder::findEarlier(std::string_view key) {
  Frame& frame = frames_.back();
  assert(frame.kind == Kind::kMap);
  size_t count = members_.size() - frame.start;
  if (count < kPairwise && !frame.indexed) {
    for (size_t i = frame.start; i < members_.size(); ++i) {
      if (members_[i].key.IsText() && members_[i].key.text() == key) return i;
    }
    return kNotFound;
  }
  if (!frame.indexed) {
    for (size_t i = frame.start; i < members_.size(); ++i) {
      if (members_[i].key.IsText()) seen_.emplace(SeenKey{frame.start, members_[i].key.text()}, i);
    }
    frame.indexed = true;
  }
  auto found = seen_.find(SeenKey{frame.start, key});
  return found == seen_.end() ? kNotFound : found->second;
}

Node TreeBuilder::End() {
  assert(!frames_.empty());
  Frame frame = frames_.back();
  Node node;
  if (frame.kind == Kind::kMap) {
    node = closeMap(frame);
  } else {
    std::span<const Node> items = std::span<const Node>(items_).subspan(frame.start);
    if (frame.kind == Kind::kList) {
      node = tree_->NewListFrom(items);
    } else {
      node = tree_->NewMapList(items.size());
      for (const Node& item : items) tree_->Append(&node, item);
      --map_lists_open_;
    }
    items_.resize(frame.start);
  }
  frames_.pop_back();
  if (frames_.empty()) {
    result_ = node;
  } else {
    Value(node);
  }
  return node;
}

Node TreeBuilder::closeMap(Frame& frame) {
  if (frame.indexed) {
    for (size_t i = frame.start; i < members_.size(); ++i) {
      if (members_[i].key.IsText()) seen_.erase({frame.start, members_[i].key.text()});
    }
  }
  if (options_.append_map_lists && options_.repeated_keys == RepeatedKeys::kLaterWinsInPlace) {
    appendMapLists(frame.start);
  }
  // The members are scratch memory: folding gathers its result in them.
  std::span<Entry> members;
  Node map;
  if (options_.repeated_keys == RepeatedKeys::kFail ||
      options_.repeated_keys == RepeatedKeys::kUnique) {
    members = std::span<Entry>(members_).subspan(frame.start);
    map = frame.fold ? folder_.FoldScratch(members) : tree_->NewMapFromUnique(members);
  } else if (members_.size() - frame.start <= kPairwise ||
             options_.repeated_keys == RepeatedKeys::kLaterWinsAtEnd) {
    dropRepeats(frame.start);
    members = std::span<Entry>(members_).subspan(frame.start);
    map = frame.fold ? folder_.FoldScratch(members) : tree_->NewMapFromUnique(members);
  } else if (frame.fold) {
    // Settled in scratch memory, so the folded map is the only copy made.
    dropRepeatsHashed(frame.start);
    map = folder_.FoldScratch(std::span<Entry>(members_).subspan(frame.start));
  } else {
    // Tree::NewMapFrom settles repeats the in-place way through its index.
    map = tree_->NewMapFrom(std::span<const Entry>(members_).subspan(frame.start));
  }
  members_.resize(frame.start);
  return map;
}

// Where lists of maps repeat under one text key among the members from
// `start` on, puts one list with all their maps, in order, into the last of
// those entries, which the in-place rule then moves to the first position.
void TreeBuilder::appendMapLists(size_t start) {
  size_t lists = 0;
  for (size_t i = start; i < members_.size() && lists < 2; ++i) {
    if (members_[i].value.kind() == Kind::kMapList) ++lists;
  }
  if (lists < 2) return;
  struct Repeat {
    size_t maps = 0;     // maps under the key so far
    size_t last = 0;     // the index of its last entry
    size_t entries = 0;  // how many entries hold a list of maps
    Node merged;
  };
  std::unordered_map<std::string_view, Repeat, base::TextHash> repeats;
  for (size_t i = start; i < members_.size(); ++i) {
    const Entry& entry = members_[i];
    if (entry.value.kind() != Kind::kMapList || !entry.key.IsText()) continue;
    Repeat& repeat = repeats[entry.key.text()];
    repeat.maps += entry.value.size();
    repeat.last = i;
    ++repeat.entries;
  }
  for (size_t i = start; i < members_.size(); ++i) {
    const Entry& entry = members_[i];
    if (entry.value.kind() != Kind::kMapList || !entry.key.IsText()) continue;
    Repeat& repeat = repeats[entry.key.text()];
    if (repeat.entries < 2) continue;
    if (repeat.merged.IsNull()) repeat.merged = tree_->NewMapList(repeat.maps);
    for (const Node& map : entry.value.items()) tree_->Append(&repeat.merged, map);
  }
  for (auto& [key, repeat] : repeats) {
    if (repeat.entries >= 2) members_[repeat.last].value = repeat.merged;
  }
}

// Leaves one entry per text key among the members from `start` on, by the
// repeated-key rule: the later value in the earlier position, or the later
// entry where it stands.
void TreeBuilder::dropRepeats(size_t start) {
  size_t count = members_.size() - start;
  if (options_.repeated_keys == RepeatedKeys::kLaterWinsAtEnd) {
    // Walk from the end: the first occurrence seen is the one that stays.
    std::unordered_map<std::string_view, size_t, base::TextHash> last;
    std::vector<bool> keep(count, true);
    for (size_t i = count; i-- > 0;) {
      const Entry& entry = members_[start + i];
      if (entry.key.IsText() && !last.emplace(entry.key.text(), i).second) keep[i] = false;
    }
    size_t out = start;
    for (size_t i = 0; i < count; ++i) {
      if (keep[i]) members_[out++] = members_[start + i];
    }
    members_.resize(out);
    return;
  }
  fingerprints_.clear();
  size_t out = start;
  for (size_t i = start; i < members_.size(); ++i) {
    uint32_t print = members_[i].key.IsText() ? fingerprint(members_[i].key.text()) : 0;
    size_t at = out;
    for (size_t j = start; j < out; ++j) {
      if (fingerprints_[j - start] == print && sameTextKey(members_[j], members_[i])) {
        at = j;
        break;
      }
    }
    if (at == out) {
      members_[out++] = members_[i];
      fingerprints_.push_back(print);
    } else {
      members_[at].value = members_[i].value;
    }
  }
  members_.resize(out);
}

// dropRepeats under kLaterWinsInPlace for many members: the earlier entry of
// a key is found through a hash table over the entries kept so far.
void TreeBuilder::dropRepeatsHashed(size_t start) {
  size_t count = members_.size() - start;
  assert(count < UINT32_MAX);
  size_t slots = 16;
  while (slots < 2 * count) slots *= 2;
  table_.assign(slots, 0);  // a kept entry's index from `start`, plus one; 0 when empty
  const size_t mask = slots - 1;
  size_t out = start;
  for (size_t i = start; i < members_.size(); ++i) {
    const Entry member = members_[i];
    if (!member.key.IsText()) {
      members_[out++] = member;
      continue;
    }
    std::string_view key = member.key.text();
    for (size_t at = base::HashText(key) & mask;; at = (at + 1) & mask) {
      if (table_[at] == 0) {
        table_[at] = static_cast<uint32_t>(out - start + 1);
        members_[out++] = member;
        break;
      }
      Entry& earlier = members_[start + table_[at] - 1];
      if (earlier.key.text() == key) {
        earlier.value = member.value;
        break;
      }
    }
  }
  members_.resize(out);
}

void TreeBuilder::Finish() {
  assert(frames_.empty());
  tree_->root() = result_;
}

}  // namespace quillet::configstore
