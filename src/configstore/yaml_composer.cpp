// The YAML composer: node events to a value tree, with anchors, merge keys,
// the key rules of each mapping and the bound on alias expansion.
#include "configstore/yaml_composer.h"

#include <cassert>
#include <functional>

#include "base/text.h"

namespace quillet::configstore {
namespace {

bool sharesTooMuch(uint64_t aliased, uint64_t decoded) {
  return decoded > kAliasFreeNodes &&
         static_cast<double>(aliased) > kMaxAliasShare * static_cast<double>(decoded);
}

// Which keys count as the same for merging: text by its bytes, other kinds
// by kind and value.
std::string mergeIdentity(const Node& key) {
  std::string identity(1,
                       key.IsText() ? 't' : static_cast<char>('0' + static_cast<int>(key.kind())));
  identity.append(key.IsText() ? std::string(key.text()) : TextForm(key));
  return identity;
}

bool isScalarTag(YamlTag tag) { return tag != YamlTag::kNone && tag != YamlTag::kOther; }

}  // namespace

YamlComposer::YamlComposer(Tree* tree, bool fold_keys, bool copy_texts)
    : tree_(tree),
      builder_(tree, {.repeated_keys = RepeatedKeys::kFail,
                      .fold_keys = fold_keys,
                      .max_depth = 2 * kMaxDepth}),
      fold_keys_(fold_keys),
      copy_texts_(copy_texts) {}

bool YamlComposer::fail(std::string message) {
  fault_ = std::move(message);
  return false;
}

std::string_view YamlComposer::stable(std::string_view text) {
  std::string_view source = tree_->source();
  std::less_equal<const char*> at_most;
  if (text.empty()) return {};
  if (!copy_texts_ && at_most(source.data(), text.data()) &&
      at_most(text.data() + text.size(), source.data() + source.size())) {
    return text;
  }
  return tree_->CopyText(text);
}

YamlComposer::Anchor* YamlComposer::bind(std::string_view name) {
  auto found = anchors_.find(name);
  if (found == anchors_.end()) found = anchors_.emplace(tree_->CopyText(name), Anchor()).first;
  Anchor& anchor = found->second;
  anchor = Anchor();
  anchor.occurrence = ++occurrences_;
  return &anchor;
}

bool YamlComposer::count(uint64_t produced) {
  decoded_ += produced;
  aliased_ += produced;
  // Against the nodes decoded so far, not against all that the rest of the
  // file could still bring: a chain of merge keys, each copying the pairs of
  // the one before, would otherwise grow to hundreds of times the file's
  // size before the share became hopeless. Finish checks the whole file.
  if (sharesTooMuch(aliased_, decoded_)) {
    return fail("aliases expand to " + std::to_string(aliased_) +
                " nodes, too large a share of the file's nodes");
  }
  return true;
}

bool YamlComposer::Scalar(std::string_view text, bool plain, YamlTag tag, std::string_view anchor) {
  assert(!key_unsettled());
  ++decoded_;
  Node node;
  if (!ResolveScalar(tree_, text, plain, tag, &node, &fault_)) return false;
  bool is_key = !frames_.empty() && frames_.back().mapping && frames_.back().expect_key;
  std::string_view source;
  if (is_key || !anchor.empty() || (node.IsText() && node.text().data() == text.data())) {
    source = stable(text);
    if (node.IsText() && node.text().data() == text.data()) node = Node::Text(source);
  }
  if (!anchor.empty()) {
    Anchor* bound = bind(anchor);
    bound->node = node;
    bound->source_text = source;
    bound->size = 1;
    bound->complete = true;
  }
  if (frames_.empty()) {
    root_seen_ = true;
    return node.IsNull() || fail("the top level of the document is not a mapping");
  }
  if (is_key) {
    bool merge = (plain && tag == YamlTag::kNone && text == "<<") || tag == YamlTag::kMerge;
    return key(node, source, merge);
  }
  return value(node, false);
}

bool YamlComposer::Alias(std::string_view name) {
  assert(!key_unsettled());
  auto found = anchors_.find(name);
  std::string shown(1, '*');
  shown.append(name);
  if (found == anchors_.end()) return fail("alias " + shown + " names no anchor before it");
  const Anchor& anchor = found->second;
  if (!anchor.complete) return fail("alias " + shown + " is inside the node it names");
  if (!count(anchor.size)) return false;
  if (frames_.empty()) return fail("the top level of the document is not a mapping");
  const Frame& frame = frames_.back();
  if (frame.mapping && frame.expect_key) {
    if (anchor.node.IsContainer()) return fail("a key cannot be a sequence or a mapping");
    return key(anchor.node, anchor.source_text, false);
  }
  return value(anchor.node, false);
}

bool YamlComposer::BeginCollection(bool mapping, bool flow, YamlTag tag, std::string_view anchor) {
  assert(!key_unsettled());
  const char* what = mapping ? "a mapping" : "a sequence";
  flow = flow || (!frames_.empty() && frames_.back().flow);
  size_t& depth = flow ? flow_depth_ : block_depth_;
  if (depth == kMaxDepth) {
    return fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  if (isScalarTag(tag)) return fail(std::string(what) + " cannot have a scalar's tag");
  if (frames_.empty()) {
    root_seen_ = true;
    if (!mapping) return fail("the top level of the document is not a mapping");
    root_is_map_ = true;
  } else if (frames_.back().mapping && frames_.back().expect_key) {
    return fail("a key cannot be a sequence or a mapping");
  }
  if (!(mapping ? builder_.BeginMap() : builder_.BeginList())) return fail(builder_.fault());
  ++depth;
  Frame frame{.mapping = mapping, .top = frames_.empty(), .flow = flow};
  frame.decoded_at_start = decoded_++;
  frame.merge_start = merge_sources_.size();
  if (!anchor.empty()) {
    frame.anchor = bind(anchor);
    frame.occurrence = frame.anchor->occurrence;
  }
  frames_.push_back(frame);
  return true;
}

bool YamlComposer::EndCollection() {
  assert(!key_unsettled());
  Frame frame = frames_.back();
  if (frame.merged && !applyMerges(frame)) return false;
  if (frame.key_set >= 0) key_sets_.pop_back();
  Node node = builder_.End();
  --(frame.flow ? flow_depth_ : block_depth_);
  frames_.pop_back();
  // A later anchoring of the same name inside this node keeps the name.
  if (frame.anchor != nullptr && frame.anchor->occurrence == frame.occurrence) {
    frame.anchor->node = node;
    frame.anchor->size = decoded_ - frame.decoded_at_start;
    frame.anchor->complete = true;
  }
  return frames_.empty() || value(node, true);
}

bool YamlComposer::Finish() {
  assert(!key_unsettled());
  if (sharesTooMuch(aliased_, decoded_)) {
    return fail("aliases expand to " + std::to_string(aliased_) + " of the " +
                std::to_string(decoded_) + " nodes of the file, too large a share");
  }
  if (root_is_map_) builder_.Finish();
  return true;
}

bool YamlComposer::key(const Node& key, std::string_view source_text, bool merge) {
  Frame& frame = frames_.back();
  frame.expect_key = false;
  if (merge) {
    if (fold_keys_) {
      merge_while_folding_ = true;
      return fail("a merge key in a file read with folded keys");
    }
    for (const Entry& member : builder_.OpenMembers()) {
      if (member.key.IsText() && member.key.text() == "<<") frame.merged = true;
    }
    if (frame.merged) return fail("repeated key \"<<\"");
    frame.merged = true;
    frame.pending = Pending::kMerge;
    builder_.Key(Node());  // a placeholder, taken back when the value is in
    return true;
  }
  if (frame.top) {
    if (key.IsNull()) {
      frame.pending = Pending::kDrop;
      builder_.Key(Node());
      return true;
    }
    return textKey(key.IsText() ? key : Node::Text(source_text));
  }
  if (key.IsText()) return textKey(key);
  if (frame.key_set < 0) {
    frame.key_set = static_cast<int32_t>(key_sets_.size());
    key_sets_.emplace_back();
  }
  if (!key_sets_[static_cast<size_t>(frame.key_set)].insert(source_text).second) {
    return fail("repeated key " + base::Quote(source_text));
  }
  builder_.Key(key);
  return true;
}

bool YamlComposer::textKey(Node key) {
  if (frames_.back().merged && key.text() == "<<") return fail("repeated key \"<<\"");
  // A key of a large map is checked by SettleKey, after the reader's next parse.
  return builder_.OfferKey(key) || fail(builder_.fault());
}

bool YamlComposer::value(const Node& node, bool built) {
  Frame& frame = frames_.back();
  if (!built) builder_.Value(node);
  if (!frame.mapping) return true;
  frame.expect_key = true;
  Pending pending = frame.pending;
  frame.pending = Pending::kMember;
  if (pending == Pending::kMember) return true;
  builder_.DropLastMember();
  return pending == Pending::kDrop || addMergeSource(node, built);
}

// The pairs a merge key will copy count as produced nodes, checked before
// they are copied, unless an alias stands for them (it has counted all its
// nodes already): merge keys nested in one another copy the same pairs
// again at every level.
bool YamlComposer::addMergeSource(const Node& node, bool built) {
  if (node.IsMap()) {
    merge_sources_.push_back(node);
    return !built || count(node.size());
  }
  bool all_maps = node.kind() == Kind::kList;
  uint64_t pairs = 0;
  if (all_maps) {
    for (const Node& item : node.items()) {
      all_maps = all_maps && item.IsMap();
      pairs += item.IsMap() ? item.size() : 0;
    }
  }
  if (!all_maps) return fail("a merge key needs a mapping or a sequence of mappings");
  merge_sources_.insert(merge_sources_.end(), node.items().begin(), node.items().end());
  return !built || count(pairs);
}

// Adds the merged pairs after the mapping's own: own keys win, then the
// earlier merged mapping. In the top-level mapping every key is text, so a
// merged key of another kind takes its text form and a null one is left out.
bool YamlComposer::applyMerges(const Frame& frame) {
  std::unordered_set<std::string> seen;
  for (const Entry& member : builder_.OpenMembers()) seen.insert(mergeIdentity(member.key));
  for (size_t i = frame.merge_start; i < merge_sources_.size(); ++i) {
    for (const Entry& entry : merge_sources_[i].entries()) {
      Node key = entry.key;
      if (frame.top && !key.IsText()) {
        if (key.IsNull()) continue;
        key = tree_->NewText(TextForm(key));
      }
      if (!seen.insert(mergeIdentity(key)).second) continue;
      if (!builder_.Key(key)) return fail(builder_.fault());
      builder_.Value(entry.value);
    }
  }
  merge_sources_.resize(frame.merge_start);
  return true;
}

}  // namespace quillet::configstore
