// The YAML reader: libfyaml's event loop feeding the composer, and ReadYaml,
// which chooses how a source is read (folding keys while reading, handing
// the source back as reading passes it). The library's parser is set up in
// yaml_library.h, the source checked before it in yaml_input_checks.h,
// positions kept in yaml_positions.h and scalar texts taken in
// yaml_scalars.h; the library's diagnostics are collected, never printed,
// and the first becomes the reader's message.
#include "configstore/yaml_reader.h"

#include <libfyaml.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/large_array.h"
#include "configstore/fold.h"
#include "configstore/yaml_composer.h"
#include "configstore/yaml_library.h"
#include "configstore/yaml_positions.h"
#include "configstore/yaml_resolver.h"
#include "configstore/yaml_scalars.h"

namespace quillet::configstore {
namespace {

class YamlReader {
 public:
  // `release_step`: see SourcePositions; with it every text is copied.
  YamlReader(Tree* tree, bool fold_keys, size_t release_step = 0)
      : tree_(tree),
        positions_(tree->source(), tree, release_step),
        composer_(tree, fold_keys, positions_.releasing()),
        parser_(tree->source()),
        scalars_(tree->source()) {
    // Every text is copied: the tree takes about the source's size, in one
    // block of huge pages rather than thousands of small pages that each
    // fault in (the pages no copy reaches are never touched).
    if (positions_.releasing()) tree->ReserveArena(tree->source().size());
  }

  // Whether Read failed on a merge key while folding keys.
  bool merge_needs_keys_as_written() const { return composer_.merge_needs_keys_as_written(); }

  base::Status Read() {
    if (!scalars_.ok()) return base::Status::Error("1:1: cannot start the YAML parser");
    if (base::Status started = parser_.Start(); !started.ok()) return started;
    for (;;) {
      fy_event* event = parser_.Next();
      // A key's repeat is checked only now, after the parse of what follows
      // it, so that the lookup's cache miss overlaps that parse; its fault
      // still comes first.
      if (unsettled_key_ != nullptr) {
        if (base::Status settled = settleKey(); !settled.ok()) {
          if (event == nullptr) (void)parser_.Fault(positions_);  // keeps a corrupted parser
          if (event != nullptr) parser_.Free(event);
          return settled;
        }
      }
      if (event == nullptr) return parser_.Fault(positions_);
      // Where an event begins is found only where it is needed, as it takes
      // a few calls into the library: the start of each collection, for a
      // fault found when it ends, and the place of a fault.
      const enum fy_event_type type = event->type;
      if (type == FYET_SEQUENCE_START || type == FYET_MAPPING_START) {
        open_starts_.push_back(startOf(event));
      }
      bool finished = false;
      if (!handle(event, &finished)) {
        size_t offset = isCollectionEnd(type) ? open_starts_.back() : startOf(event);
        parser_.Free(event);
        std::string_view fault = fault_.empty() ? std::string_view(composer_.fault()) : fault_;
        return base::Status::Error(positions_.FaultAt(offset, fault));
      }
      // A scalar's start is its text's (fy_event_start_mark), found already.
      const fy_mark* mark = type == FYET_SCALAR ? scalar_start_
                            : isNodeStart(type) ? fy_event_start_mark(event)
                                                : nullptr;
      const size_t passed = mark != nullptr ? mark->input_pos : 0;  // the mark goes with the event
      if (isCollectionEnd(type)) open_starts_.pop_back();
      if (composer_.key_unsettled()) {
        unsettled_key_ = event;  // freed once settled, as its fault is placed at it
      } else {
        parser_.Free(event);
      }
      if (finished) {
        positions_.PassAll();
        return base::Status::Ok();
      }
      if (passed != 0) pass(passed);
    }
  }

 private:
  // Feeds one event to the composer; *finished once the first document (or
  // an empty stream) has ended.
  bool handle(fy_event* event, bool* finished) {
    switch (event->type) {
      case FYET_SCALAR: {
        fy_token* value = event->scalar.value;
        enum fy_scalar_style style = fy_token_scalar_style(value);
        scalar_start_ = fy_token_start_mark(value);
        std::string_view text;
        if (!scalars_.Get(value, scalar_start_, style, &text)) {
          fault_ = "the YAML library cannot decode this scalar";
          return false;
        }
        return composer_.Scalar(text, style == FYSS_PLAIN, tagOf(event->scalar.tag),
                                YamlTokenText(event->scalar.anchor));
      }
      case FYET_ALIAS:
        return composer_.Alias(YamlTokenText(event->alias.anchor));
      case FYET_SEQUENCE_START:
        return composer_.BeginCollection(false, isFlow(event), tagOf(event->sequence_start.tag),
                                         YamlTokenText(event->sequence_start.anchor));
      case FYET_MAPPING_START:
        return composer_.BeginCollection(true, isFlow(event), tagOf(event->mapping_start.tag),
                                         YamlTokenText(event->mapping_start.anchor));
      case FYET_SEQUENCE_END:
      case FYET_MAPPING_END:
        return composer_.EndCollection();
      case FYET_DOCUMENT_END:
        *finished = true;
        return composer_.Finish();
      case FYET_STREAM_END:
        *finished = true;
        return true;
      case FYET_DOCUMENT_START:
        scalars_.StartDocument(event);
        return true;
      default:
        return true;
    }
  }

  // Settles the key of unsettled_key_ and frees that event; a repeat's
  // fault is placed at the key.
  base::Status settleKey() {
    base::Status status = base::Status::Ok();
    if (!composer_.SettleKey()) {
      status = base::Status::Error(positions_.FaultAt(startOf(unsettled_key_), composer_.fault()));
    }
    parser_.Free(unsettled_key_);
    unsettled_key_ = nullptr;
    return status;
  }

  static bool isCollectionEnd(enum fy_event_type type) {
    return type == FYET_SEQUENCE_END || type == FYET_MAPPING_END;
  }

  // Releasing the source pays where the file holds many small nodes, whose
  // tree is large beside the source and whose texts are cheap to copy. A
  // file of fewer than one node in this many bytes (long texts) has a small
  // tree; it keeps its source and views its texts rather than copy them.
  static constexpr size_t kReleaseBytesPerNode = 256;

  // The reader has passed a node that begins at `offset`. At the first step
  // of the release, the nodes so far decide whether it goes on.
  void pass(size_t offset) {
    ++nodes_passed_;
    if (!release_decided_ && positions_.Due(offset)) {
      release_decided_ = true;
      if (nodes_passed_ * kReleaseBytesPerNode < offset) {
        positions_.Stop();
        composer_.KeepViews();
      }
    }
    positions_.Pass(offset);
  }

  // Events that begin a node, whose offsets follow the reading order.
  static bool isNodeStart(enum fy_event_type type) {
    return type == FYET_SCALAR || type == FYET_ALIAS || type == FYET_SEQUENCE_START ||
           type == FYET_MAPPING_START;
  }

  static bool isFlow(fy_event* event) { return fy_event_get_node_style(event) == FYNS_FLOW; }

  static YamlTag tagOf(fy_token* tag) { return TagFromName(YamlTokenText(tag)); }

  // Where the node of an event begins in the source: at its tag or anchor
  // if it has one, at the opening quote of a quoted scalar and at the "*" of
  // an alias (the library marks the text after them). Events without a
  // place of their own (an implicit document end) stand at the end.
  size_t startOf(fy_event* event) const {
    const fy_mark* mark = fy_event_start_mark(event);
    if (mark == nullptr || mark->line < 0) return tree_->source().size();
    size_t offset = mark->input_pos;
    bool quoted = false;
    if (event->type == FYET_SCALAR) {
      enum fy_scalar_style style = fy_token_scalar_style(event->scalar.value);
      quoted = style == FYSS_SINGLE_QUOTED || style == FYSS_DOUBLE_QUOTED;
    }
    if ((quoted || event->type == FYET_ALIAS) && offset > 0) --offset;
    if (fy_token* tag = fy_event_get_tag_token(event)) offset = std::min(offset, tokenStart(tag));
    if (fy_token* anchor = fy_event_get_anchor_token(event)) {
      offset = std::min(offset, tokenStart(anchor) - 1);  // before the "&"
    }
    return offset;
  }

  size_t tokenStart(fy_token* token) const {
    const fy_mark* mark = fy_token_start_mark(token);
    return mark != nullptr && mark->input_pos > 0 ? mark->input_pos : 1;
  }

  Tree* tree_;
  SourcePositions positions_;
  YamlComposer composer_;
  std::string fault_;                      // the reader's own fault, where the composer has none
  std::vector<size_t> open_starts_;        // where each open collection begins
  const fy_mark* scalar_start_ = nullptr;  // of the scalar being handled
  fy_event* unsettled_key_ = nullptr;      // the event of a key the composer has not settled
  size_t nodes_passed_ = 0;
  bool release_decided_ = false;
  LibraryParser parser_;
  ScalarText scalars_;
};

}  // namespace

base::Status ReadYaml(Tree* tree, YamlKeys keys, size_t release_from) {
  std::string_view source = tree->source();
  const bool writes_merge = source.find("<<") != std::string_view::npos;
  // A released source cannot be read again, nor can a fault be placed at
  // the start of a mapping long passed: only merge keys need either, and a
  // merge key is written "<<" or tagged (with a "!").
  size_t release_step = 0;
  if (source.size() >= release_from && !writes_merge &&
      source.find('!') == std::string_view::npos) {
    release_step = std::clamp<size_t>(release_from / 16, 4096, base::kHugePage / 4);
  }
  // Folding while building saves the store a second copy of every map whose
  // keys change. It is exact unless a merge key is met: a file that writes
  // "<<" is read as written at once, and one that merges through a tag is
  // read again as written.
  if (keys == YamlKeys::kFoldedUnlessMerging && !writes_merge) {
    YamlReader folding(tree, true, release_step);
    base::Status status = folding.Read();
    if (status.ok() || !folding.merge_needs_keys_as_written()) return status;
  }
  base::Status status = YamlReader(tree, false, release_step).Read();
  if (status.ok() && keys == YamlKeys::kFoldedUnlessMerging) {
    FoldKeys(tree, &tree->root(), FoldInto::kListsToo);
  }
  return status;
}

}  // namespace quillet::configstore
