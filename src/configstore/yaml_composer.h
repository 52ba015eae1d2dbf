// The YAML composer: turns the node events of one YAML document (scalars,
// aliases, the start and end of sequences and mappings) into a value tree on
// the shared TreeBuilder. It knows nothing of the YAML library; the reader
// feeds it and puts the position of the event in front of its faults.
//
// What it builds:
//  - The top node must be a mapping; a null top node leaves the tree empty.
//  - Sequences become lists, mappings maps. Keys of the top-level mapping are
//    text (their source text); a null top-level key drops its pair. Nested
//    mappings keep the resolved kind of each key until the store folds keys.
//    A sequence or mapping as a key fails. Two keys of one mapping with the
//    same source text fail, whatever their values.
//  - An alias stands for its anchored node, shared rather than copied (the
//    tree is read-only once read). An alias of an anchor whose node is still
//    open fails; so does one naming no anchor.
//  - A merge key (plain "<<" without tag, or any key tagged !!merge) adds the
//    pairs of the mapping it names, or of each mapping of a sequence in turn,
//    after the mapping's own pairs: own keys win, then the earlier merged
//    mapping. Any other merge value fails.
//  - Bounds: block collections nest at most kMaxDepth levels (tree_builder.h),
//    the top-level mapping counting as one, and flow collections at most
//    kMaxDepth inside one another, so a tree is at most 2 * kMaxDepth deep.
//    Nodes that expansion produces (each alias the decoded nodes of its
//    anchored node, each merge key the pairs it copies from a mapping
//    written in place) may make up at most
//    kMaxAliasShare of the nodes decoded so far once there are more than
//    kAliasFreeNodes.
// Nothing recurses on the depth of the input.
#ifndef QUILLET_CONFIGSTORE_YAML_COMPOSER_H_
#define QUILLET_CONFIGSTORE_YAML_COMPOSER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/hash.h"
#include "configstore/tree_builder.h"
#include "configstore/value.h"
#include "configstore/yaml_resolver.h"

namespace quillet::configstore {

// Nodes produced by expansion may make up at most this share of all the
// nodes a file decodes to (every scalar, key, sequence and mapping, with
// each alias counting the nodes of its anchored node and each pair a merge
// key copies from a mapping written in place counting one more). The share is checked at every
// expansion against the nodes decoded so far, so a file that expands fails as soon as it has,
// before the copies of merge keys take memory. Ordinary reuse, such as a block of defaults merged
// into each stage, stays far below it in any file large enough to be checked; a file over it
// decodes to more than ten times the nodes it writes out, which is what an alias bomb does
// ("billion laughs" reaches a share of 0.9999999). Ten times keeps every walk over the finished
// tree (key folding, lookups, flattening a stage) and the pairs copied by merge keys within a small
// multiple of the file's own size.
inline constexpr double kMaxAliasShare = 0.9;
// Files that decode to at most this many nodes pass whatever their share:
// such trees are walked in milliseconds, so small files with heavy reuse of
// anchors are never refused.
inline constexpr uint64_t kAliasFreeNodes = 100'000;

class YamlComposer {
 public:
  // Builds into tree->root(), an empty map. `tree` must outlive the composer;
  // its source() is the text the events come from. With `fold_keys` the keys
  // are folded as the store folds them, map by map while building; a merge
  // key then fails with merge_needs_keys_as_written(), because merged pairs
  // are chosen by their keys as written.
  // With `copy_texts` every text goes into the tree, none is viewed in the
  // source (for a reader that releases the source as it goes).
  YamlComposer(Tree* tree, bool fold_keys, bool copy_texts = false);
  YamlComposer(const YamlComposer&) = delete;
  YamlComposer& operator=(const YamlComposer&) = delete;

  // The node events of the document, in order. `text` and `anchor` need only
  // live for the call (text inside tree->source() is viewed unless
  // copy_texts, other text is copied). Each returns false on a fault, described by fault().
  // A scalar or alias that is a text key of a large mapping leaves its
  // repeat check for SettleKey (key_unsettled()), which must come before the
  // next event.
  bool Scalar(std::string_view text, bool plain, YamlTag tag, std::string_view anchor);
  bool Alias(std::string_view anchor);
  // `flow`: written in flow style ("[...]", "{...}"); a collection inside a
  // flow collection counts as flow whatever the library says.
  bool BeginCollection(bool mapping, bool flow, YamlTag tag, std::string_view anchor);
  bool EndCollection();
  // After the document's last event: checks the share of aliased nodes and
  // makes the built map the tree's root (an empty tree for a null document).
  bool Finish();
  // Checks the last text key for a repeat, which the builder looks up while
  // the reader parses what follows the key. False when it repeats; the fault
  // is the key's, placed at the key's event, and it comes before any fault
  // of what follows (a syntax error in the value included).
  bool SettleKey() { return builder_.SettleKey() || fail(builder_.fault()); }
  bool key_unsettled() const { return builder_.key_offered(); }

  // From now on text inside tree->source() is viewed again, for a reader
  // that stopped releasing the source (texts copied so far stay copies).
  void KeepViews() { copy_texts_ = false; }

  const std::string& fault() const { return fault_; }
  // The last fault was a merge key met while folding keys.
  bool merge_needs_keys_as_written() const { return merge_while_folding_; }

 private:
  // What the current key of a mapping means.
  enum class Pending : uint8_t { kMember, kDrop, kMerge };
  struct Anchor {
    Node node;
    std::string_view source_text;  // of an anchored scalar, for use as a key
    uint64_t size = 0;             // decoded nodes, aliases expanded
    uint64_t occurrence = 0;       // which anchoring of the name this is
    bool complete = false;
  };
  struct Frame {
    bool mapping;
    bool top;
    bool flow = false;
    bool expect_key = true;
    bool merged = false;  // has a merge key
    Pending pending = Pending::kMember;
    int32_t key_set = -1;      // index into key_sets_ once a key is not text
    size_t merge_start = 0;    // where its merge sources begin in merge_sources_
    Anchor* anchor = nullptr;  // the anchor on this collection, if any
    uint64_t occurrence = 0;
    uint64_t decoded_at_start = 0;
  };

  bool fail(std::string message);
  std::string_view stable(std::string_view text);
  Anchor* bind(std::string_view anchor);
  bool count(uint64_t produced);
  bool key(const Node& key, std::string_view source_text, bool merge);
  bool textKey(Node key);
  bool value(const Node& node, bool built);
  bool addMergeSource(const Node& node, bool built);
  bool applyMerges(const Frame& frame);

  Tree* tree_;
  TreeBuilder builder_;
  std::vector<Frame> frames_;
  std::unordered_map<std::string_view, Anchor, base::TextHash> anchors_;  // names in the tree
  uint64_t occurrences_ = 0;
  std::vector<Node> merge_sources_;
  // Source texts of the non-text keys of open mappings that have some.
  std::vector<std::unordered_set<std::string_view, base::TextHash>> key_sets_;
  uint64_t decoded_ = 0;
  uint64_t aliased_ = 0;  // produced by expansion
  size_t flow_depth_ = 0;
  size_t block_depth_ = 0;
  bool root_seen_ = false;
  bool root_is_map_ = false;
  bool fold_keys_;
  bool copy_texts_;
  bool merge_while_folding_ = false;
  std::string fault_;
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_YAML_COMPOSER_H_
