// The INI reader: lines into sections (IniParser), references expanded
// (ini_sections.cpp), then sections into the tree along their dotted names;
// or, for most files, lines straight into the tree (DirectTree).
// Values that are one stretch of a line stay views into the source; joined
// values are copied into the tree.
#include "configstore/ini_reader.h"

#include <array>
#include <charconv>
#include <unordered_set>

#include "base/hash.h"
#include "base/text.h"
#include "configstore/fold.h"
#include "configstore/ini_sections.h"
#include "configstore/key_index.h"
#include "configstore/line_reader.h"
#include "configstore/map_walk.h"
#include "configstore/store.h"
#include "configstore/tree_builder.h"

namespace quillet::configstore {
namespace {

// Files from this size on reserve the tree's memory in one piece.
constexpr size_t kReserveFrom = size_t{1} << 20;

// Blanks around names and values; a lone "\r" counts as one.
constexpr std::string_view kBlanks = kAsciiSpace;
constexpr std::string_view kTripleQuote = "\"\"\"";

// Where `part`, a view into the line's text, begins in it.
size_t indexOf(const SourceLine& line, std::string_view part) {
  return static_cast<size_t>(part.data() - line.text.data());
}

base::Status fault(const SourceLine& line, std::string_view part, std::string_view what) {
  return base::Status::Error(line.FaultAt(indexOf(line, part), what));
}

// Byte classes for scanning a plain line in one pass.
enum ByteClass : uint8_t {
  kBlankByte = 1,
  kLineFeedByte = 2,
  kDelimiterByte = 4,  // "=" or ":"
  kSpecialByte = 8,    // comment starts, backslash, quotes, "["
};

constexpr ByteClasses kBytes([] {
  std::array<uint8_t, 256> classes{};
  for (char c : kBlanks) classes[static_cast<uint8_t>(c)] = kBlankByte;
  classes['\n'] = kLineFeedByte;
  classes['='] = classes[':'] = kDelimiterByte;
  for (char c : std::string_view("#;\\\"'`[")) classes[static_cast<uint8_t>(c)] = kSpecialByte;
  return classes;
}());

// [begin, end) without trailing blanks.
std::string_view trimmedView(const char* begin, const char* end) {
  while (end > begin && kBytes.Of(end[-1]) == kBlankByte) --end;
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

// The quote that opens `text` for a quoted key: """, " or a backquote.
std::string_view keyQuote(std::string_view text) {
  if (text.starts_with(kTripleQuote)) return kTripleQuote;
  if (text.starts_with('"')) return "\"";
  if (text.starts_with('`')) return "`";
  return {};
}

// `value` without one pair of enclosing ' or " that has no other quote of its
// kind between.
std::string_view unquote(std::string_view value) {
  if (value.size() < 2) return value;
  const char quote = value.front();
  if ((quote != '"' && quote != '\'') || value.back() != quote) return value;
  std::string_view inside = value.substr(1, value.size() - 2);
  return inside.find(quote) == std::string_view::npos ? inside : value;
}

// Where values begin: a value that is a stretch of its line starts where it
// was written, so only the others (unquoted, or joined from several lines)
// are noted, and a position is worked out from the source when a message
// needs one. A file of many sections then keeps no list per section.
class ValuePositions : public IniValuePositions {
 public:
  explicit ValuePositions(std::string_view source) : source_(source) {}

  // Notes that the value whose text begins at `text` was written at `at`.
  void Note(const char* text, base::TextPosition at) { moved_.emplace_back(text, at); }

  base::TextPosition Of(const Node& value) const override {
    const char* text = value.text().data();
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
      if (it->first == text) return it->second;
    }
    return base::PositionOf(source_, static_cast<size_t>(text - source_.data()));
  }

 private:
  std::string_view source_;
  std::vector<std::pair<const char*, base::TextPosition>> moved_;
};

// The tree built while the lines are read, for a file where that gives the
// tree that the finished sections would give: one without references and
// without a section header met twice, so sections come in order of first
// appearance with all their keys together. Each section's keys gather in a
// scratch list and become one map of their exact size when the section
// ends; the map goes to the end of the section's path, with keys folded
// when asked. Where folding might make two keys one, or where the section's
// map holds keys already (a deeper section came first), it gives up and
// the file is read the general way.
class DirectTree {
 public:
  DirectTree(Tree* tree, std::string_view delimiter, bool fold_keys)
      : tree_(tree), delimiter_(delimiter), fold_keys_(fold_keys), folder_(tree), walk_(tree) {}

  // Starts the section `name`, after End of the one before.
  void Begin(std::string_view name) { name_ = name; }
  // A key of the current section, with its value.
  void Add(Node key, Node value) { members_.push_back(Entry{key, value}); }
  // Puts the current section's keys into the tree. False when it gives up.
  bool End() {
    if (members_.empty()) {  // a section without keys leaves no trace
      if (!name_.empty()) empty_.insert(name_);
      return true;
    }
    Node map = tree_->NewMapFrom(members_);  // a repeated key: later value, first place
    members_.clear();
    if (fold_keys_) folder_.FoldMap(&map);
    Node* slot = walk();
    if (slot == nullptr || slot->size() != 0) return false;
    *slot = map;
    return true;
  }
  // Whether a section `name` ended without keys.
  bool WasEmpty(std::string_view name) const { return !empty_.empty() && empty_.contains(name); }

 private:
  // The slot of the map at the end of the current section's path, made
  // where missing as Tree::MapAtPath makes it, the elements folded when
  // folding; or null where an element meets a key that it might not equal
  // as written. Goes on from the longest prefix shared with the path walked
  // before (MapWalk).
  Node* walk() {
    SplitKeyInto(name_, delimiter_, &path_);
    return walk_.MapAt(path_,
                       [this](Node* map, std::string_view element) { return step(map, element); });
  }

  // One element of a walk from the map *map.
  Node* step(Node* map, std::string_view element) {
    std::string_view key = element;
    bool changed = false;
    if (fold_keys_ && KeyNeedsFolding(Node::Text(element)) && !base::IsLower(element)) {
      key = tree_->CopyText(base::ToLower(element));
      changed = true;
    }
    Entry* found = tree_->FindEntry(map, key);
    if (found == nullptr) return tree_->Put(map, Node::Text(key), Node::EmptyMap());
    // The key found equals `element` as written only if neither was folded:
    // a key that stayed as written is still a view into the source.
    if (fold_keys_ && (changed || !inSource(found->key.text()))) return nullptr;
    if (!found->value.IsMap()) found->value = Node::EmptyMap();
    return &found->value;
  }

  bool inSource(std::string_view text) const {
    const std::string_view source = tree_->source();
    return text.data() >= source.data() &&
           text.data() + text.size() <= source.data() + source.size();
  }

  Tree* tree_;
  std::string_view delimiter_;
  bool fold_keys_;
  KeyFolder folder_;
  std::string_view name_;
  std::vector<Entry> members_;
  std::unordered_set<std::string_view> empty_;  // sections that ended without keys
  std::vector<std::string_view> path_;
  MapWalk walk_;
};

class IniParser {
 public:
  // With `direct`, the parser feeds the keys to it and gives up (gave_up())
  // where the file needs the general way.
  IniParser(Tree* tree, std::string_view delimiter, DirectTree* direct = nullptr)
      : tree_(tree),
        delimiter_(delimiter),
        lines_(tree->source(), {.ends = LineEnds::kLineFeed, .skip_utf8_bom = true}),
        positions_(tree->source()),
        direct_(direct) {}

  bool gave_up() const { return gave_up_; }

  auto nameAt() const {
    return [this](uint32_t at) { return sections_[at].name; };
  }

  base::Status Parse() {
    SourceLine line;
    while (!lines_.AtEnd()) {
      if (readPlainLine()) continue;
      lines_.Next(&line);
      std::string_view body = TrimLeadingBlanks(line.text, kBlanks);
      if (body.empty() || body[0] == '#' || body[0] == ';') continue;
      base::Status status = body[0] == '[' ? header(line, body) : keyLine(line, body);
      if (!status.ok()) return status;
    }
    if (direct_ != nullptr && !direct_->End()) return giveUp();
    return base::Status::Ok();
  }

  std::vector<IniSection>& sections() { return sections_; }
  const IniValuePositions& positions() const { return positions_; }
  // The index of "DEFAULT" in sections(), or sections().size() if none.
  size_t default_section() const {
    uint32_t at = index_.Find(kIniDefaultSection, base::HashText(kIniDefaultSection), nameAt());
    return at == KeyIndex::kNone ? sections_.size() : at;
  }

 private:
  // Reads the next line if it is blank, a comment, or "key = value" with a
  // bare key and a value with no quotes, comment or backslash: most lines
  // of a real file, taken in one pass over their bytes with key and value
  // left as views into the source. Returns false, having read nothing, for
  // any other line, which the general path then reads (and faults, where it
  // is malformed).
  bool readPlainLine() {
    const std::string_view source = tree_->source();
    const char* const end = source.data() + source.size();
    const char* p = kBytes.SkipWhile(source.data() + lines_.next_offset(), end, kBlankByte);
    if (p < end && (*p == '#' || *p == ';')) p = kBytes.SkipUntil(p, end, kLineFeedByte);
    if (p < end && *p != '\n') {
      const char* key = p;
      p = kBytes.SkipUntil(p, end, kLineFeedByte | kDelimiterByte | kSpecialByte);
      if (p == key || p == end || kBytes.Of(*p) != kDelimiterByte) return false;
      std::string_view key_text = trimmedView(key, p);
      const char* value = kBytes.SkipWhile(p + 1, end, kBlankByte);
      p = kBytes.SkipUntil(value, end, kLineFeedByte | kSpecialByte);
      if (p < end && *p != '\n') return false;
      put(key_text, tree_->TextView(trimmedView(value, p)));
    }
    lines_.SkipLine(p == end ? source.size() : static_cast<size_t>(p - source.data()) + 1);
    return true;
  }

  base::Status header(const SourceLine& line, std::string_view body) {
    size_t close = body.rfind(']');
    if (close == std::string_view::npos) {
      return fault(line, body.substr(body.size()), "section header without \"]\"");
    }
    if (close == 1) return fault(line, body, "empty section name");
    std::string_view name = body.substr(1, close - 1);
    if (tooDeep(name)) {
      return fault(line, body,
                   "section name nests deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    if (direct_ == nullptr) {
      current_ = sectionNamed(name);
      return base::Status::Ok();
    }
    // A header met again continues its section: the direct way gives up
    // where that section holds keys (End finds its map filled) or was
    // empty (it might get keys now, in its first place).
    if (!direct_->End() || direct_->WasEmpty(name)) return giveUp();
    in_section_ = true;
    direct_dashes_ = 0;
    direct_->Begin(name);
    return base::Status::Ok();
  }

  base::Status giveUp() {
    gave_up_ = true;
    return base::Status::Error("read the general way");
  }

  // Whether `name` splits into more than kMaxDepth elements.
  bool tooDeep(std::string_view name) const {
    if (delimiter_.empty()) return false;
    size_t elements = 1;
    for (size_t at = name.find(delimiter_); at != std::string_view::npos;
         at = name.find(delimiter_, at + delimiter_.size())) {
      if (++elements > kMaxDepth) return true;
    }
    return false;
  }

  // Section positions are 32-bit: a file of 2^32 sections would not fit in
  // memory.
  size_t sectionNamed(std::string_view name) {
    uint32_t at = index_.FindOrAdd(name, base::HashText(name),
                                   static_cast<uint32_t>(sections_.size()), nameAt());
    if (at != KeyIndex::kNone) return at;
    sections_.emplace_back();
    sections_.back().name = name;
    return sections_.size() - 1;
  }

  base::Status keyLine(const SourceLine& line, std::string_view body) {
    std::string_view key;
    std::string_view rest;  // from the delimiter on
    if (std::string_view quote = keyQuote(body); !quote.empty()) {
      size_t close = body.find(quote, quote.size());
      if (close == std::string_view::npos)
        return fault(line, body, "quoted key without closing quote");
      key = TrimBlanks(body.substr(quote.size(), close - quote.size()), kBlanks);
      if (key.empty()) return fault(line, body, "empty quoted key");
      rest = body.substr(close + quote.size());
      rest = rest.substr(std::min(rest.find_first_of("=:"), rest.size()));
    } else {
      size_t delimiter = body.find_first_of("=:");
      if (delimiter == 0) return fault(line, body, "line begins with a delimiter");
      key = TrimTrailingBlanks(body.substr(0, std::min(delimiter, body.size())), kBlanks);
      rest = body.substr(std::min(delimiter, body.size()));
    }
    if (rest.empty()) return fault(line, rest, "key without \"=\" or \":\"");
    std::string_view value_text = TrimLeadingBlanks(rest.substr(1), kBlanks);
    Node value;
    base::Status status = readValue(line, value_text, &value);
    if (!status.ok()) return status;
    if (value.text().data() != value_text.data()) {
      positions_.Note(value.text().data(), line.PositionAt(indexOf(line, value_text)));
    }
    put(key, value);
    return base::Status::Ok();
  }

  base::Status readValue(const SourceLine& line, std::string_view text, Node* value) {
    for (std::string_view quote : {kTripleQuote, std::string_view("`")}) {
      if (text.size() > quote.size() && text.starts_with(quote)) {
        return quotedValue(line, text, quote, value);
      }
    }
    text = TrimTrailingBlanks(text, kBlanks);
    if (text.ends_with('\\')) {
      *value = continuedValue(text);
      return base::Status::Ok();
    }
    text = TrimTrailingBlanks(text.substr(0, std::min(text.find_first_of("#;"), text.size())),
                              kBlanks);
    *value = tree_->TextView(unquote(text));
    return base::Status::Ok();
  }

  // A value in """ or backquotes: up to the last closing quote of the first
  // line that has one, line breaks included as "\n".
  base::Status quotedValue(const SourceLine& line, std::string_view text, std::string_view quote,
                           Node* value) {
    std::string_view inside = text.substr(quote.size());
    size_t close = inside.rfind(quote);
    if (close != std::string_view::npos) {
      *value = tree_->TextView(inside.substr(0, close));
      return base::Status::Ok();
    }
    std::string joined(inside);
    SourceLine next;
    while (lines_.Next(&next)) {
      close = next.text.rfind(quote);
      joined.append("\n").append(next.text.substr(0, std::min(close, next.text.size())));
      if (close != std::string_view::npos) {
        *value = tree_->NewText(joined);
        return base::Status::Ok();
      }
    }
    return fault(line, text,
                 quote.size() == 1 ? "backquoted value not closed before the end"
                                   : "triple-quoted value not closed before the end");
  }

  // A value ending in a backslash: the backslash goes and the next line,
  // trimmed, is appended, while the result ends in a backslash; an empty
  // line or the end of the file stops it.
  Node continuedValue(std::string_view text) {
    std::string joined(text.substr(0, text.size() - 1));
    SourceLine next;
    while (lines_.Next(&next)) {
      std::string_view more = TrimBlanks(next.text, kBlanks);
      if (more.empty()) break;
      joined.append(more);
      if (!joined.ends_with('\\')) break;
      joined.pop_back();
    }
    return tree_->NewText(joined);
  }

  void put(std::string_view key, Node value) {
    if (direct_ != nullptr) {
      if (!in_section_) direct_->Begin(kIniDefaultSection);  // keys above every header
      in_section_ = true;
      direct_->Add(keyNode(key, &direct_dashes_), value);
      return;
    }
    if (sections_.empty()) sectionNamed(kIniDefaultSection);  // keys above every header
    IniSection& section = sections_[current_];
    tree_->Put(&section.keys, keyNode(key, &section.dashes), value);
  }

  // The key `key`, where "-" is numbered by the section's count *dashes.
  Node keyNode(std::string_view key, uint32_t* dashes) {
    if (key != "-") return tree_->TextView(key);
    char numbered[16] = "#";
    auto end = std::to_chars(numbered + 1, numbered + sizeof(numbered), ++*dashes).ptr;
    return tree_->NewText(std::string_view(numbered, static_cast<size_t>(end - numbered)));
  }

  Tree* tree_;
  std::string_view delimiter_;
  LineReader lines_;
  std::vector<IniSection> sections_;
  ValuePositions positions_;
  KeyIndex index_;      // sections_ by name
  size_t current_ = 0;  // before any header: "DEFAULT", made on its first key
  DirectTree* direct_;
  bool gave_up_ = false;
  bool in_section_ = false;     // the direct way: a header or a key came
  uint32_t direct_dashes_ = 0;  // the direct way: keys "-" of the section so far
};

// Puts every section with keys into the tree, in order of first appearance.
void buildTree(Tree* tree, std::vector<IniSection>& sections, std::string_view delimiter) {
  MapWalk walk(tree);
  std::vector<std::string_view> path;
  for (IniSection& section : sections) {
    if (section.keys.size() == 0) continue;
    SplitKeyInto(section.name, delimiter, &path);
    Node* map = walk.MapAt(path);
    if (map->size() == 0) {
      *map = section.keys;  // the section's own map, moved rather than copied
      continue;
    }
    for (const Entry& entry : section.keys.entries()) tree->Put(map, entry.key, entry.value);
  }
}

// Reads the file into the tree, with keys folded when `fold_keys`: the
// direct way where it applies, else by sections, expanded and then built.
base::Status readIni(Tree* tree, const ReaderOptions& options, bool fold_keys) {
  if (tree->source().find("%(") == std::string_view::npos) {
    // The tree takes about as many bytes as the file: in one piece.
    if (tree->source().size() >= kReserveFrom) tree->ReserveArena(tree->source().size());
    DirectTree direct(tree, options.key_delimiter, fold_keys);
    IniParser parser(tree, options.key_delimiter, &direct);
    base::Status status = parser.Parse();
    if (!parser.gave_up()) return status;
    tree->root() = Node::EmptyMap();
  }
  IniParser parser(tree, options.key_delimiter);
  base::Status status = parser.Parse();
  if (!status.ok()) return status;
  status = ExpandIniSections(tree, &parser.sections(), parser.default_section(),
                             options.key_delimiter, tree->source().size(), parser.positions());
  if (!status.ok()) return status;
  buildTree(tree, parser.sections(), options.key_delimiter);
  if (fold_keys) FoldKeys(tree, &tree->root(), FoldInto::kListsToo);
  return base::Status::Ok();
}

}  // namespace

base::Status ReadIni(Tree* tree, const ReaderOptions& options) {
  return readIni(tree, options, false);
}

base::Status ReadIniFoldingKeys(Tree* tree, const ReaderOptions& options) {
  return readIni(tree, options, true);
}

}  // namespace quillet::configstore
