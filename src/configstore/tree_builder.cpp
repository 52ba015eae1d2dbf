// TreeBuilder: closing containers, settling repeated keys and folding.
#include "configstore/tree_builder.h"

#include <cassert>

#include "base/hash_index.h"

namespace quillet::configstore {
namespace {

// A cheap summary of a key: equal keys have equal fingerprints.
uint32_t fingerprint(std::string_view key) {
  if (key.empty()) return 0;
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(key[i])); };
  return static_cast<uint32_t>(key.size()) * 0x9E3779B1u ^ byte(0) ^ (byte(key.size() - 1) << 8) ^
         (byte(key.size() / 2) << 16);
}

// The bit a text key sets in its map's Frame::key_bits.
uint64_t keyBit(std::string_view key) {
  return uint64_t{1} << ((fingerprint(key) * 0x9E3779B1u) >> 26);
}

bool sameTextKey(const Entry& a, const Entry& b) {
  return a.key.IsText() && b.key.IsText() && a.key.text() == b.key.text();
}

}  // namespace

TreeBuilder::TreeBuilder(Tree* tree, BuildOptions options)
    : tree_(tree), options_(options), folder_(tree) {}

bool TreeBuilder::begin(Kind kind) {
  assert(!offered_);
  if (base_depth_ + frames_.size() >= options_.max_depth) return fail(Fault::kTooDeep, {});
  assert(!frames_.empty() || kind == Kind::kMap || base_depth_ > 0);
  size_t start = kind == Kind::kMap ? members_.size() : items_.size();
  frames_.push_back(Frame{.kind = kind,
                          .start = start,
                          .pending_from = pending_.size(),
                          .repeats_from = repeat_firsts_.size()});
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
  if (frame.index == kNoIndex && members_.size() - frame.start <= kSmallMap) {
    if ((frame.key_bits & keyBit(key)) == 0) return kNotFound;
    for (size_t i = frame.start; i < members_.size(); ++i) {
      if (members_[i].key.IsText() && members_[i].key.text() == key) return i;
    }
    return kNotFound;
  }
  if (frame.index == kNoIndex) indexMembers(frame, /*closing=*/false);
  flushPending(frame);
  uint32_t at = indexes_[frame.index].Find(base::HashKey(key), keyAt(frame.start, key));
  return at == base::HashIndex::kNone ? kNotFound : frame.start + at;
}

// Inlined into each caller: a call of its own made every key of every reader
// slower, through Key.
[[gnu::always_inline]] inline bool TreeBuilder::enterKey(Node key, base::KeyHash hash) {
  Frame& frame = frames_.back();
  assert(frame.kind == Kind::kMap);
  const bool fail_on_repeat = options_.repeated_keys == RepeatedKeys::kFail;
  if (fail_on_repeat && key.IsText() && frame.index == kNoIndex &&
      findEarlier(key.text()) != kNotFound) {
    return fail(Fault::kRepeatedKey, key.text());
  }
  if (frame.index != kNoIndex) {
    if (!key.IsText()) {
      flushPending(frame);                    // positions are entered in order
      indexes_[frame.index].AddUnfindable();  // key folding turns it into text later
    } else if (fail_on_repeat) {
      // The repeat must be known now: one probe finds it or enters the key.
      base::HashIndex& index = indexes_[frame.index];
      if (index.FindOrAdd(hash, keyAt(frame.start, key.text())) != base::HashIndex::kNone) {
        return fail(Fault::kRepeatedKey, key.text());
      }
    } else {
      // Looked up a batch at a time, with their slots fetched ahead.
      pending_.push_back(hash);
    }
  }
  if (options_.fold_keys && map_lists_open_ == 0 && !frame.fold) {
    frame.fold = KeyNeedsFolding(key);
  }
  // Only a map without an index scans for its keys.
  if (key.IsText() && frame.index == kNoIndex) frame.key_bits |= keyBit(key.text());
  members_.push_back(Entry{key, Node()});
  // Under the other rules a large map is indexed only when asked for an
  // earlier key or when it closes, at its full size, so the index never grows.
  if (frame.index == kNoIndex && fail_on_repeat && members_.size() - frame.start > kSmallMap) {
    indexMembers(frame, /*closing=*/false);
  } else if (pending_.size() - frame.pending_from >= base::HashIndex::kBatch) {
    flushPending(frame);
  }
  return true;
}

bool TreeBuilder::Key(Node key) {
  assert(!offered_);
  return enterKey(key, hashFor(key));
}

bool TreeBuilder::OfferKey(Node key) {
  assert(!offered_ && frames_.back().kind == Kind::kMap);
  const base::KeyHash hash = hashFor(key);
  if (frames_.back().index == kNoIndex || !key.IsText() ||
      options_.repeated_keys != RepeatedKeys::kFail) {
    return enterKey(key, hash);
  }
  indexes_[frames_.back().index].Prefetch(hash);
  offered_ = true;
  offered_key_ = key;
  offered_hash_ = hash;
  return true;
}

bool TreeBuilder::SettleKey() {
  if (!offered_) return true;
  offered_ = false;
  return enterKey(offered_key_, offered_hash_);
}

void TreeBuilder::flushPending(Frame& frame) {
  const size_t count = pending_.size() - frame.pending_from;
  if (count == 0) return;
  base::HashIndex& index = indexes_[frame.index];
  std::span<const base::KeyHash> pending(pending_.data() + frame.pending_from, count);
  if (options_.repeated_keys == RepeatedKeys::kFail ||
      options_.repeated_keys == RepeatedKeys::kUnique) {
    // No repeat can be among them: a kFail map's were refused at their key.
    index.AddAll(pending);
    pending_.resize(frame.pending_from);
    return;
  }
  // The pending keys are the members after those in the index, in order.
  const Entry* first = members_.data() + frame.start + index.size();
  index.FindOrAddAll(
      pending,
      [&](size_t i, uint32_t position) {
        return keyAt(frame.start, first[i].key.text())(position);
      },
      [&](size_t, uint32_t earlier) {
        if (earlier == base::HashIndex::kNone) return;
        // Settled when the map closes. Entered with its own hash, every
        // repeat of a key would lengthen the one probe run they all share,
        // and a key repeated n times would cost n * n steps. A probe for the
        // key meets its first member, entered earlier, before this position.
        repeat_firsts_.push_back({static_cast<uint32_t>(index.size()), earlier});
        index.AddUnfindable();
        frame.repeats = true;
      });
  pending_.resize(frame.pending_from);
}

void TreeBuilder::indexMembers(Frame& frame, bool closing) {
  if (indexes_open_ == indexes_.size()) indexes_.emplace_back();
  frame.index = static_cast<uint32_t>(indexes_open_++);
  const size_t count = members_.size() - frame.start;
  // A map still open gets room for twice as many, as it keeps growing.
  indexes_[frame.index].Reset(closing ? count : 2 * count);
  assert(pending_.size() == frame.pending_from);
  for (size_t i = frame.start; i < members_.size(); ++i) {
    const Node& key = members_[i].key;
    if (!key.IsText()) {
      flushPending(frame);
      indexes_[frame.index].AddUnfindable();
      continue;
    }
    pending_.push_back(base::HashKey(key.text()));
    if (pending_.size() - frame.pending_from == base::HashIndex::kBatch) flushPending(frame);
  }
  flushPending(frame);
}

Node TreeBuilder::End() {
  assert(!frames_.empty() && !offered_);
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
  if (options_.append_map_lists && options_.repeated_keys == RepeatedKeys::kLaterWinsInPlace) {
    appendMapLists(frame.start);
  }
  Node map;
  if (frame.index == kNoIndex && members_.size() - frame.start > kSmallMap) {
    indexMembers(frame, /*closing=*/true);
  }
  if (frame.index != kNoIndex) {
    flushPending(frame);
    if (frame.repeats) settleRepeats(frame);
    repeat_firsts_.resize(frame.repeats_from);
    // The members are scratch memory: folding gathers its result in them.
    std::span<Entry> members = std::span<Entry>(members_).subspan(frame.start);
    if (frame.fold) {
      // Only the keys folding changes are hashed again.
      map = folder_.FoldScratch(members, indexes_[frame.index].hashes());
    } else {
      map = tree_->NewMapFromUnique(members, &indexes_[frame.index], Tree::Source::kScratch);
    }
    --indexes_open_;
  } else {
    // Under kFail a repeat was refused at its key; under kUnique none comes.
    if (options_.repeated_keys == RepeatedKeys::kLaterWinsInPlace ||
        options_.repeated_keys == RepeatedKeys::kLaterWinsAtEnd) {
      dropRepeats(frame.start);
    }
    std::span<Entry> members = std::span<Entry>(members_).subspan(frame.start);
    map = frame.fold ? folder_.FoldScratch(members) : tree_->NewMapFromUnique(members);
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
    size_t member = 0;   // the index of its first entry, whose key the index finds
    size_t maps = 0;     // maps under the key so far
    size_t last = 0;     // the index of its last entry
    size_t entries = 0;  // how many entries hold a list of maps
    Node merged;
  };
  std::vector<Repeat> repeats;  // position i of scratch_index_ is repeats[i]
  scratch_index_.Reset(lists);
  auto repeatOf = [&](const Entry& entry, size_t i) -> Repeat& {
    std::string_view key = entry.key.text();
    uint32_t at = scratch_index_.FindOrAdd(base::HashKey(key), [&](uint32_t p) {
      return members_[repeats[p].member].key.text() == key;
    });
    if (at != base::HashIndex::kNone) return repeats[at];
    Repeat first;
    first.member = i;
    return repeats.emplace_back(first);
  };
  for (size_t i = start; i < members_.size(); ++i) {
    const Entry& entry = members_[i];
    if (entry.value.kind() != Kind::kMapList || !entry.key.IsText()) continue;
    Repeat& repeat = repeatOf(entry, i);
    repeat.maps += entry.value.size();
    repeat.last = i;
    ++repeat.entries;
  }
  for (size_t i = start; i < members_.size(); ++i) {
    const Entry& entry = members_[i];
    if (entry.value.kind() != Kind::kMapList || !entry.key.IsText()) continue;
    Repeat& repeat = repeatOf(entry, i);
    if (repeat.entries < 2) continue;
    if (repeat.merged.IsNull()) repeat.merged = tree_->NewMapList(repeat.maps);
    for (const Node& map : entry.value.items()) tree_->Append(&repeat.merged, map);
  }
  for (const Repeat& repeat : repeats) {
    if (repeat.entries >= 2) members_[repeat.last].value = repeat.merged;
  }
}

// Leaves one entry per text key among the members from `start` on, at most
// kSmallMap of them, by the repeated-key rule: the later value in the
// earlier position, or the later entry where it stands.
void TreeBuilder::dropRepeats(size_t start) {
  fingerprints_.clear();
  for (size_t i = start; i < members_.size(); ++i) {
    fingerprints_.push_back(members_[i].key.IsText() ? fingerprint(members_[i].key.text()) : 0);
  }
  auto same = [&](size_t a, size_t b) {
    return fingerprints_[a - start] == fingerprints_[b - start] &&
           sameTextKey(members_[a], members_[b]);
  };
  const bool at_end = options_.repeated_keys == RepeatedKeys::kLaterWinsAtEnd;
  size_t out = start;
  for (size_t i = start; i < members_.size(); ++i) {
    // At the end: an entry stays unless its key comes again later. In place:
    // unless it came before, and then its value goes to the earlier entry.
    size_t other = i;
    if (at_end) {
      for (size_t j = i + 1; j < members_.size() && other == i; ++j) {
        if (same(i, j)) other = j;
      }
    } else {
      for (size_t j = start; j < out && other == i; ++j) {
        if (same(j, i)) other = j;
      }
    }
    if (other == i) {
      fingerprints_[out - start] = fingerprints_[i - start];
      members_[out++] = members_[i];
    } else if (!at_end) {
      members_[other].value = members_[i].value;
    }
  }
  members_.resize(out);
}

// dropRepeats for a map with an index, whose repeat_firsts_ name each
// repeat's first member; the kept members get an index of their own from the
// first members' hashes (a repeat's own position holds none).
void TreeBuilder::settleRepeats(Frame& frame) {
  base::HashIndex& index = indexes_[frame.index];
  const size_t start = frame.start;
  const size_t count = members_.size() - start;
  std::span<const base::KeyHash> hashes = index.hashes();
  firsts_.resize(count);
  for (size_t i = 0; i < count; ++i) firsts_[i] = static_cast<uint32_t>(i);
  // In order of position, so an earlier member that is itself a repeat has
  // its first member already.
  for (size_t r = frame.repeats_from; r < repeat_firsts_.size(); ++r) {
    auto [position, earlier] = repeat_firsts_[r];
    firsts_[position] = firsts_[earlier];
  }
  const bool at_end = options_.repeated_keys == RepeatedKeys::kLaterWinsAtEnd;
  if (at_end) {
    lasts_.resize(count);
    for (size_t i = 0; i < count; ++i) lasts_[firsts_[i]] = static_cast<uint32_t>(i);
  } else {
    // In order, before anything moves, so the last value of a key wins.
    for (size_t i = 0; i < count; ++i) {
      if (firsts_[i] != i) members_[start + firsts_[i]].value = members_[start + i].value;
    }
  }
  scratch_index_.Reset(count);
  size_t out = start;
  for (size_t i = 0; i < count; ++i) {
    if (at_end ? lasts_[firsts_[i]] != i : firsts_[i] != i) continue;
    scratch_index_.Add(hashes[firsts_[i]]);
    members_[out++] = members_[start + i];
  }
  members_.resize(out);
  std::swap(index, scratch_index_);
}

void TreeBuilder::Finish() {
  assert(frames_.empty());
  tree_->root() = result_;
}

}  // namespace quillet::configstore
