// The Java properties reader in three steps: the scanner joins continued
// lines into logical lines and decodes each key and value; the expander
// replaces references, each value once, remembering every expanded value so
// that many references to one long value cost one expansion; the last step
// walks each key's path with Tree::MapAtPath. No step recurses on the input:
// expansion recurses at most kMaxReferenceChain levels, a fixed bound.
#include "configstore/properties_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/hash.h"
#include "base/position.h"
#include "base/text.h"
#include "configstore/delay_queue.h"
#include "configstore/expansion_budget.h"
#include "configstore/fold.h"
#include "configstore/key_index.h"
#include "configstore/line_reader.h"
#include "configstore/map_walk.h"
#include "configstore/tree_builder.h"

namespace quillet::configstore {
namespace {

// Files from this size on reserve the tree's memory in one piece.
constexpr size_t kReserveFrom = size_t{1} << 20;

// A chain of this many nested references fails the file.
constexpr uint32_t kMaxReferenceChain = 64;

// One key of the file, or an environment variable that a value refers to.
struct Property {
  std::string_view key;
  // The decoded value, and after expansion the expanded one. Views into the
  // source or into the tree's memory.
  std::string_view value;
  base::TextPosition at;  // where the key starts, for faults
  // In a tree built by grouped paths: the key's slot there, where the
  // expanded value goes. Null for an environment variable.
  Node* slot = nullptr;
  enum class State : uint8_t { kRaw, kExpanding, kExpanded } state = State::kRaw;
  uint32_t height = 0;  // longest chain of references below this value
};

bool isBlank(char c) { return kPropertiesBlanks.find(c) != std::string_view::npos; }

// Byte classes for scanning a plain line in one pass.
enum ByteClass : uint8_t {
  kBlankByte = 1,      // space, tab, form feed
  kSeparatorByte = 2,  // '=' or ':'
  kLineEndByte = 4,    // '\n' or '\r'
  kBackslashByte = 8,
  kDollarByte = 16,  // may begin a reference
};

constexpr ByteClasses kBytes([] {
  std::array<uint8_t, 256> classes{};
  for (char c : kPropertiesBlanks) classes[static_cast<uint8_t>(c)] = kBlankByte;
  classes['='] = classes[':'] = kSeparatorByte;
  classes['\n'] = classes['\r'] = kLineEndByte;
  classes['\\'] = kBackslashByte;
  classes['$'] = kDollarByte;
  return classes;
}());

// Whether `text` ends with an odd number of backslashes: a line continuation.
bool continues(std::string_view text) {
  size_t last = text.find_last_not_of('\\');
  size_t backslashes = text.size() - (last == std::string_view::npos ? 0 : last + 1);
  return backslashes % 2 == 1;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the \u escape at text[at] ("\uXXXX"), or -1 if malformed.
int32_t unicodeEscape(std::string_view text, size_t at) {
  if (text.size() - at < 6) return -1;
  int32_t unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    int digit = hexDigit(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// A logical line: physical lines joined at continuations. Where a piece of
// the joined text came from, so that faults name the physical line.
class LogicalLine {
 public:
  std::string_view text() const { return text_; }
  bool copied() const { return !pieces_.empty(); }

  void Start(const SourceLine& line, std::string_view body) {
    text_ = body;
    first_ = line;
    pieces_.clear();
  }
  // Adds the physical line `line`, of which `body` is the part to join.
  void Join(const SourceLine& line, std::string_view body) {
    if (pieces_.empty()) {
      joined_.assign(text_);
      pieces_.push_back({0, first_, indexIn(first_, text_)});
    }
    pieces_.push_back({joined_.size(), line, indexIn(line, body)});
    joined_.append(body);
    text_ = joined_;
  }
  // Drops the continuation backslash at the end of the text.
  void DropLastByte() {
    if (pieces_.empty()) {
      text_.remove_suffix(1);
    } else {
      joined_.pop_back();
      text_ = joined_;
    }
  }

  std::string FaultAt(size_t index, std::string_view what) const {
    auto [line, in_line] = locate(index);
    return line->FaultAt(in_line, what);
  }
  base::TextPosition PositionAt(size_t index) const {
    auto [line, in_line] = locate(index);
    return {line->number, line->offset - line->start + in_line + 1};
  }

 private:
  struct Piece {
    size_t start;  // in the joined text
    SourceLine line;
    size_t index;  // where the piece starts in line.text
  };
  static size_t indexIn(const SourceLine& line, std::string_view part) {
    return static_cast<size_t>(part.data() - line.text.data());
  }
  // The physical line that byte `index` of the text is on, and its index there.
  std::pair<const SourceLine*, size_t> locate(size_t index) const {
    if (pieces_.empty()) return {&first_, indexIn(first_, text_) + index};
    auto after = std::upper_bound(pieces_.begin(), pieces_.end(), index,
                                  [](size_t i, const Piece& piece) { return i < piece.start; });
    const Piece& piece = *(after - 1);
    return {&piece.line, piece.index + index - piece.start};
  }

  std::string_view text_;
  SourceLine first_;
  std::string joined_;
  std::vector<Piece> pieces_;
};

class PropertiesReader {
 public:
  PropertiesReader(Tree* tree, const ReaderOptions& options)
      : tree_(tree), options_(options), budget_(tree->source().size()) {}

  // Reads the file, with keys folded when `fold_keys`. Most files keep the
  // keys of each map together: their tree is built in the one pass of the
  // scan, and only the values with references are listed, to be expanded
  // once every key is in the tree. Any other file is scanned again into the
  // key list, which settles repeats, expands references and builds the tree
  // in order of first appearance.
  base::Status Read(bool fold_keys) {
    // References name keys as written, so where a value may hold one the
    // keys are folded only after expansion. Without "$" or a backslash and
    // "u" (a \u escape can write "$") in the file, no value can.
    const std::string_view source = tree_->source();
    const bool may_refer =
        source.find('$') != std::string_view::npos || source.find("\\u") != std::string_view::npos;
    const bool fold_late = fold_keys && may_refer;
    // The tree takes about as many bytes as the file: in one piece.
    if (source.size() >= kReserveFrom) tree_->ReserveArena(source.size());
    {
      GroupedPaths grouped(tree_, fold_keys && !may_refer);
      grouped_ = &grouped;
      const bool scanned = scan();
      grouped_ = nullptr;
      if (scanned) {
        grouped.Finish();
        if (!expandReferrers()) return base::Status::Error(fault_);
        if (fold_late) FoldKeys(tree_, &tree_->root(), FoldInto::kListsToo);
        return base::Status::Ok();
      }
      if (!regrouped_) return base::Status::Error(fault_);
      regrouped_ = false;
      referrers_.clear();
    }
    if (!scan() || !expandAll() || !buildTree()) return base::Status::Error(fault_);
    if (fold_keys) FoldKeys(tree_, &tree_->root(), FoldInto::kListsToo);
    return base::Status::Ok();
  }

 private:
  // ---- Scanning

  bool scan() {
    // Room for a key per line: a large file then costs no regrowth of the
    // list or its index. Files of very short lines may still grow them, but
    // a file of empty lines reserves no more than about its own size.
    if (grouped_ == nullptr) {
      const size_t lines = LineCountBound(tree_->source(), 8);
      // Environment variables that values name join the list after the keys:
      // room for some of them too, so that a full list does not move (copying
      // every key) when the first is added.
      properties_.reserve(lines + lines / 16 + 16);
      index_.Reset(lines);
    }
    // A UTF-8 byte-order mark would otherwise become part of the first key.
    LineReader reader(tree_->source(),
                      {.ends = LineEnds::kLineFeedOrCarriageReturn, .skip_utf8_bom = true});
    SourceLine line;
    while (!reader.AtEnd()) {
      if (scanPlainLine(&reader)) continue;
      if (regrouped_) return false;
      reader.Next(&line);
      std::string_view body = TrimLeadingBlanks(line.text, kPropertiesBlanks);
      if (body.empty() || body[0] == '#' || body[0] == '!') continue;
      logical_.Start(line, body);
      if (!joinContinuations(&reader, line)) return false;
      if (!parseLogicalLine()) return false;
    }
    if (grouped_ == nullptr) flushQueue();
    return true;
  }

  // Reads the next line if it is blank, a comment, or a key and value with
  // no backslash in either: most lines of a real file, taken in one pass over
  // their bytes with the key and value left as views into the source. Returns
  // false, having read nothing, for a line that needs the general path
  // (escapes and continuations).
  bool scanPlainLine(LineReader* reader) {
    const std::string_view source = tree_->source();
    const char* const begin = source.data();
    const char* const end = begin + source.size();
    const char* p = kBytes.SkipWhile(begin + reader->next_offset(), end, kBlankByte);
    if (p < end && (*p == '#' || *p == '!')) p = kBytes.SkipUntil(p, end, kLineEndByte);
    if (p == end || kBytes.Of(*p) == kLineEndByte) {  // blank or comment
      reader->SkipLine(afterLineEnd(source, p));
      return true;
    }
    const char* key = p;
    p = kBytes.SkipUntil(p, end, kBlankByte | kSeparatorByte | kLineEndByte | kBackslashByte);
    if (p < end && *p == '\\') return false;
    const char* key_end = p;
    p = kBytes.SkipWhile(p, end, kBlankByte);
    if (p < end && kBytes.Of(*p) == kSeparatorByte) p = kBytes.SkipWhile(p + 1, end, kBlankByte);
    const char* value = p;
    bool may_refer = false;
    for (;;) {
      p = kBytes.SkipUntil(p, end, kLineEndByte | kBackslashByte | kDollarByte);
      if (p == end || *p != '$') break;
      may_refer = true;
      ++p;
    }
    if (p < end && *p == '\\') return false;

    Property property;
    // A value without "$" has nothing to expand: it is final as read.
    if (!may_refer) property.state = Property::State::kExpanded;
    property.key = std::string_view(key, key_end - key);
    property.value = std::string_view(value, p - value);
    property.at = {reader->next_number(),
                   static_cast<size_t>(key - begin) - reader->next_start() + 1};
    if (!add(property)) return false;
    reader->SkipLine(afterLineEnd(source, p));
    return true;
  }

  // The offset just past the line end at `p` ("\n", "\r\n" or a lone "\r"),
  // or the source's size where p is its end.
  static size_t afterLineEnd(std::string_view source, const char* p) {
    size_t at = static_cast<size_t>(p - source.data());
    if (at == source.size()) return at;
    if (source[at] == '\r' && at + 1 < source.size() && source[at + 1] == '\n') return at + 2;
    return at + 1;
  }

  // Joins the lines that continue the logical line begun on `line`.
  bool joinContinuations(LineReader* reader, SourceLine line) {
    while (continues(logical_.text())) {
      if (!line.ended) {
        fault_ = logical_.FaultAt(logical_.text().size() - 1, "backslash at the end of the file");
        return false;
      }
      logical_.DropLastByte();
      // A continuation into the end of the file, or into an empty line, ends
      // the logical line.
      if (!reader->Next(&line)) return true;
      std::string_view body = TrimLeadingBlanks(line.text, kPropertiesBlanks);
      if (body.empty()) return true;
      logical_.Join(line, body);
    }
    return true;
  }

  bool parseLogicalLine() {
    std::string_view text = logical_.text();
    size_t key_end = 0;
    while (key_end < text.size()) {
      char c = text[key_end];
      if (c == '\\') {
        key_end += 2;  // the escaped byte is part of the key whatever it is
        continue;
      }
      if (isBlank(c) || c == '=' || c == ':') break;
      ++key_end;
    }
    key_end = std::min(key_end, text.size());
    size_t value_start = key_end;
    while (value_start < text.size() && isBlank(text[value_start])) ++value_start;
    if (value_start < text.size() && (text[value_start] == '=' || text[value_start] == ':')) {
      ++value_start;
    }
    while (value_start < text.size() && isBlank(text[value_start])) ++value_start;

    Property property;
    property.at = logical_.PositionAt(0);
    if (!decode(0, key_end, &property.key)) return false;
    if (!decode(value_start, text.size(), &property.value)) return false;
    return add(property);
  }

  // Decodes logical_.text()[begin, end) into *out, which then views into
  // the source or into the tree's memory.
  bool decode(size_t begin, size_t end, std::string_view* out) {
    std::string_view text = logical_.text().substr(0, end);
    std::string_view part = text.substr(begin);
    if (part.find('\\') == std::string_view::npos) {
      *out = logical_.copied() ? tree_->CopyText(part) : part;
      return true;
    }
    decoded_.clear();
    int32_t high_surrogate = -1;  // a \u high surrogate waiting for its pair
    for (size_t i = begin; i < end; ++i) {
      char c = text[i];
      if (c != '\\' || i + 1 == end) {
        flushSurrogate(&high_surrogate);
        decoded_.push_back(c);
        continue;
      }
      char escaped = text[++i];
      if (escaped != 'u') {
        flushSurrogate(&high_surrogate);
        decoded_.push_back(unescape(escaped));
        continue;
      }
      int32_t unit = unicodeEscape(text, i - 1);
      if (unit < 0) {
        fault_ = logical_.FaultAt(i - 1, "malformed \\uXXXX escape");
        return false;
      }
      i += 4;
      appendUnit(unit, &high_surrogate);
    }
    flushSurrogate(&high_surrogate);
    *out = tree_->CopyText(decoded_);
    return true;
  }

  static char unescape(char escaped) {
    switch (escaped) {
      case 't':
        return '\t';
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 'f':
        return '\f';
      default:
        return escaped;
    }
  }

  // Appends one UTF-16 code unit from a \u escape: a surrogate pair becomes
  // one character, a surrogate without its pair U+FFFD.
  void appendUnit(int32_t unit, int32_t* high_surrogate) {
    if (unit >= 0xDC00 && unit <= 0xDFFF && *high_surrogate >= 0) {
      base::AppendRune(&decoded_, 0x10000 + ((*high_surrogate - 0xD800) << 10) + (unit - 0xDC00));
      *high_surrogate = -1;
      return;
    }
    flushSurrogate(high_surrogate);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      *high_surrogate = unit;
    } else {
      base::AppendRune(&decoded_, unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
  }

  void flushSurrogate(int32_t* high_surrogate) {
    if (*high_surrogate < 0) return;
    base::AppendRune(&decoded_, 0xFFFD);
    *high_surrogate = -1;
  }

  // Takes a key of the file: into the grouped build while it lasts, else
  // into the key list. False when the grouped build gives up (regrouped_
  // set), which ends the scan.
  bool add(const Property& property) {
    if (grouped_ == nullptr) {
      enqueue(property, base::HashText(property.key));
      return true;
    }
    splitKey(property.key, &path_);
    if (!grouped_->Set(path_, Node::Text(property.value))) return regroup();
    // A value that may refer to keys waits, as written, for every key of
    // the file.
    if (property.state != Property::State::kExpanded &&
        property.value.find("${") != std::string_view::npos) {
      referrers_.push_back(property);
    }
    return true;
  }

  bool regroup() {
    regrouped_ = true;
    return false;
  }

  // Queues a key of the file for addKey. Keys wait a few lines in a queue
  // so that the index slot each needs, fetched from memory when it is
  // queued, has arrived by the time it is used: a large file's index is
  // far bigger than the cache. The order of keys is kept.
  void enqueue(const Property& property, uint64_t hash) {
    index_.Prefetch(hash);
    queue_.Push({property, hash},
                [this](const Queued& oldest) { addKey(oldest.property, oldest.hash); });
  }

  // Adds every queued key; the scan ends with this.
  void flushQueue() {
    queue_.Flush([this](const Queued& queued) { addKey(queued.property, queued.hash); });
  }

  // A repeated key keeps its first position and takes the later value.
  void addKey(const Property& property, uint64_t hash) {
    uint32_t found = findOrAdd(property.key, hash);
    if (found == KeyIndex::kNone) {
      properties_.push_back(property);
    } else {
      properties_[found] = property;
    }
  }

  // ---- Reference expansion

  // After a grouped build: expands the values that hold references, with
  // the keys of the tree as the file's keys, and puts each expanded value
  // in its key's slot. A value that a later one of its key replaced is not
  // expanded. The tree's keys are still as written.
  bool expandReferrers() {
    if (referrers_.empty()) return true;
    index_.Reset(2 * referrers_.size());
    properties_.reserve(2 * referrers_.size());
    for (Property& referrer : referrers_) {
      splitKey(referrer.key, &path_);
      referrer.slot = slotAtPath(path_);
      // Grouped paths keep a slot for every key, with the key's last value:
      // a slot holding other text belongs to a later line of the key.
      assert(referrer.slot != nullptr);
      if (referrer.slot == nullptr || referrer.slot->text().data() != referrer.value.data()) {
        continue;
      }
      if (findOrAdd(referrer.key, base::HashText(referrer.key)) == KeyIndex::kNone) {
        properties_.push_back(referrer);
      }
    }
    if (!expandAll()) return false;
    for (const Property& property : properties_) {
      if (property.slot != nullptr) *property.slot = Node::Text(property.value);
    }
    return true;
  }

  // The text slot of the key at `path` in the tree, or null.
  Node* slotAtPath(std::span<const std::string_view> path) {
    Node* node = &tree_->root();
    for (std::string_view element : path) {
      if (!node->IsMap()) return nullptr;
      node = tree_->FindMutable(node, element);
      if (node == nullptr) return nullptr;
    }
    return node->IsText() ? node : nullptr;
  }

  bool expandAll() {
    file_keys_ = properties_.size();
    for (size_t i = 0; i < file_keys_; ++i) {
      if (properties_[i].state == Property::State::kRaw && !expand(i, 0)) return false;
    }
    return true;
  }

  // Expands the value of properties_[slot], reached through `depth` nested
  // references. properties_ may grow meanwhile, so slots are indices.
  bool expand(size_t slot, uint32_t depth) {
    properties_[slot].state = Property::State::kExpanding;
    std::string_view raw = properties_[slot].value;
    std::string expanded;
    uint32_t height = 0;
    size_t copied = 0;  // raw[0, copied) is in `expanded`
    for (size_t at = raw.find("${"); at != std::string_view::npos; at = raw.find("${", copied)) {
      size_t close = raw.find('}', at + 2);
      if (close == std::string_view::npos) return fail(slot, "reference without closing \"}\"");
      size_t target = slotOf(raw.substr(at + 2, close - at - 2), slot);
      if (!resolve(slot, target, depth)) return false;
      height = std::max(height, properties_[target].height + 1);
      if (height >= kMaxReferenceChain) return fail(slot, "64 nested references");
      std::string_view value = properties_[target].value;
      if (at == 0 && close + 1 == raw.size()) {
        // The value is one reference: share the referenced text.
        return finish(slot, value, height);
      }
      if (!budget_.Take(at - copied + value.size())) return fail(slot, kExpansionTooLarge);
      expanded.append(raw.substr(copied, at - copied)).append(value);
      copied = close + 1;
    }
    if (copied == 0) return finish(slot, raw, 0);
    if (!budget_.Take(raw.size() - copied)) return fail(slot, kExpansionTooLarge);
    expanded.append(raw.substr(copied));
    return finish(slot, tree_->CopyText(expanded), height);
  }

  // Makes sure the value of `target`, referred to from `slot`, is expanded.
  bool resolve(size_t slot, size_t target, uint32_t depth) {
    switch (properties_[target].state) {
      case Property::State::kExpanded:
        return true;
      case Property::State::kExpanding:
        return fail(slot, "circular reference to \"" + std::string(properties_[target].key) + "\"");
      case Property::State::kRaw:
        if (depth + 1 >= kMaxReferenceChain) return fail(slot, "64 nested references");
        return expand(target, depth + 1);
    }
    return true;
  }

  bool finish(size_t slot, std::string_view value, uint32_t height) {
    Property& property = properties_[slot];
    property.value = value;
    property.height = height;
    property.state = Property::State::kExpanded;
    return true;
  }

  // The slot for `name`: a key of the file, or else the environment variable
  // of that name (empty text when unset), read once.
  size_t slotOf(std::string_view name, size_t referrer) {
    uint32_t found = findOrAdd(name, base::HashText(name));
    if (found != KeyIndex::kNone) return found;
    if (!referrers_.empty()) {
      // After a grouped build the other keys of the file are in the tree
      // alone. Their values hold no reference: those are all listed.
      splitKey(name, &path_);
      if (Node* slot = slotAtPath(path_)) {
        Property key;
        key.key = name;
        key.value = slot->text();
        key.slot = slot;
        key.state = Property::State::kExpanded;
        properties_.push_back(key);
        return properties_.size() - 1;
      }
    }
    Property variable;
    variable.key = name;
    if (std::optional<std::string_view> value = options_.environment(name)) {
      variable.value = tree_->CopyText(*value);
    }
    // Faults inside a variable's value are reported where it was referred to.
    variable.at = properties_[referrer].at;
    properties_.push_back(variable);
    return properties_.size() - 1;
  }

  // The position of the property `key`, or KeyIndex::kNone after recording
  // that the next one pushed will be it.
  uint32_t findOrAdd(std::string_view key, uint64_t hash) {
    return index_.FindOrAdd(key, hash, position(),
                            [this](uint32_t at) { return properties_[at].key; });
  }

  // The position the next property will have. Positions are 32-bit: a file
  // with more keys than that could not be held in memory anyway.
  uint32_t position() const { return static_cast<uint32_t>(properties_.size()); }

  bool fail(size_t slot, std::string_view what) {
    fault_ = base::FaultAt(properties_[slot].at, what);
    return false;
  }

  // ---- Tree

  bool buildTree() {
    std::vector<std::string_view> path;
    MapWalk walk(tree_);
    for (size_t i = 0; i < file_keys_; ++i) {
      const Property& property = properties_[i];
      splitKey(property.key, &path);
      // Every element but the last is a map, below the top-level one.
      if (path.size() > kMaxDepth) {
        return fail(i, "key nests maps deeper than " + std::to_string(kMaxDepth) + " levels");
      }
      std::string_view last = path.back();
      path.pop_back();
      tree_->Put(walk.MapAt(path), Node::Text(last), Node::Text(property.value));
    }
    return true;
  }

  void splitKey(std::string_view key, std::vector<std::string_view>* path) const {
    SplitKeyInto(key, options_.key_delimiter, path);
  }

  Tree* tree_;
  const ReaderOptions& options_;
  ExpansionBudget budget_;
  LogicalLine logical_;
  std::string decoded_;
  // The grouped build while the scan feeds it, and whether it gave up.
  GroupedPaths* grouped_ = nullptr;
  bool regrouped_ = false;
  // Of a grouped build: the keys whose values may hold references, with
  // those values, in file order.
  std::vector<Property> referrers_;
  std::vector<std::string_view> path_;  // the split key, for the grouped build
  // The file's keys in order of first appearance, then the environment
  // variables that values refer to.
  std::vector<Property> properties_;
  size_t file_keys_ = 0;
  KeyIndex index_;
  // Keys read but not yet added (see add).
  struct Queued {
    Property property;
    uint64_t hash;
  };
  DelayQueue<Queued> queue_;
  std::string fault_;
};

}  // namespace

base::Status ReadProperties(Tree* tree, const ReaderOptions& options) {
  return PropertiesReader(tree, options).Read(false);
}

base::Status ReadPropertiesFoldingKeys(Tree* tree, const ReaderOptions& options) {
  return PropertiesReader(tree, options).Read(true);
}

}  // namespace quillet::configstore
