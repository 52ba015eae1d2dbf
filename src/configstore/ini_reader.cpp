// The INI reader: lines into records (section, key, value) as they come;
// the records grouped by section in order of first appearance, as the tree
// takes them; each section's keys set in the map at the section's path by
// the path builder, which settles repeats and collisions and folds keys;
// references expanded between the two, with lookups answered from the
// builder's values as written. Values that are one stretch of a line stay
// views into the source; joined values are copied into the tree.
#include "configstore/ini_reader.h"

#include <charconv>

#include "base/hash.h"
#include "base/hash_index.h"
#include "base/text.h"
#include "configstore/ini_sections.h"
#include "configstore/line_reader.h"
#include "configstore/path_builder.h"
#include "configstore/store.h"

namespace quillet::configstore {
namespace {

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

// One key line: its section (an index into the scanner's sections) with the
// key and value as written. 32 bytes: a large file holds one per line.
struct IniRecord {
  uint32_t section;
  uint32_t key_size;
  const char* key_data;
  Node value;
  std::string_view key() const { return {key_data, key_size}; }
};
static_assert(sizeof(IniRecord) == 32);

// The scanner: lines into sections and records, in file order.
class IniScanner {
 public:
  IniScanner(Tree* tree, std::string_view delimiter)
      : tree_(tree),
        delimiter_(delimiter),
        lines_(tree->source(), {.ends = LineEnds::kLineFeed, .skip_utf8_bom = true}),
        positions_(tree->source()) {}

  // Whether the section at position `at` of index_ (its place in
  // sections_) is named `name`.
  auto named(std::string_view name) const {
    return [this, name](uint32_t at) { return sections_[at].name == name; };
  }

  base::Status Scan() {
    SourceLine line;
    while (lines_.Next(&line)) {
      std::string_view body = TrimLeadingBlanks(line.text, kBlanks);
      if (body.empty() || body[0] == '#' || body[0] == ';') continue;
      base::Status status = body[0] == '[' ? header(line, body) : keyLine(line, body);
      if (!status.ok()) return status;
    }
    return base::Status::Ok();
  }

  std::vector<IniSection>& sections() { return sections_; }
  const base::LargeVector<IniRecord>& records() const { return records_; }
  // Where each section's header first stood (DEFAULT before any: 1:1).
  base::TextPosition header_at(size_t section) const { return header_at_[section]; }
  const IniValuePositions& positions() const { return positions_; }
  // The index of "DEFAULT" in sections(), or sections().size() if none.
  size_t default_section() const {
    uint32_t at = index_.Find(base::HashKey(kIniDefaultSection), named(kIniDefaultSection));
    return at == base::HashIndex::kNone ? sections_.size() : at;
  }

 private:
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
    current_ = sectionNamed(name, line.PositionAt(indexOf(line, body)));
    return base::Status::Ok();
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

  // A new section is the index's next position, as it is sections_'s.
  size_t sectionNamed(std::string_view name, base::TextPosition header) {
    uint32_t at = index_.FindOrAdd(base::HashKey(name), named(name));
    if (at != base::HashIndex::kNone) return at;
    sections_.emplace_back();
    sections_.back().name = name;
    header_at_.push_back(header);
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
      rest = rest.substr(std::min(FindOneOf(rest, "=:"), rest.size()));
    } else {
      size_t delimiter = FindOneOf(body, "=:");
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
    text =
        TrimTrailingBlanks(text.substr(0, std::min(FindOneOf(text, "#;"), text.size())), kBlanks);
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
    if (sections_.empty()) sectionNamed(kIniDefaultSection, {});  // keys above every header
    IniSection& section = sections_[current_];
    const std::string_view written = keyText(key, &section.dashes);
    records_.push_back({static_cast<uint32_t>(current_), static_cast<uint32_t>(written.size()),
                        written.data(), value});
  }

  // The key `key`, where "-" is numbered by the section's count *dashes.
  std::string_view keyText(std::string_view key, uint32_t* dashes) {
    if (key != "-") return key;
    char numbered[16] = "#";
    auto end = std::to_chars(numbered + 1, numbered + sizeof(numbered), ++*dashes).ptr;
    return tree_->CopyText(std::string_view(numbered, static_cast<size_t>(end - numbered)));
  }

  Tree* tree_;
  std::string_view delimiter_;
  LineReader lines_;
  std::vector<IniSection> sections_;
  std::vector<base::TextPosition> header_at_;
  base::LargeVector<IniRecord> records_;
  ValuePositions positions_;
  base::HashIndex index_;  // sections_ by name: position i is sections_[i]
  size_t current_ = 0;     // before any header: "DEFAULT", made on its first key
};

// The records in the order the tree takes them: by section in order of first
// appearance, each section's in file order (a stable counting sort; a file
// whose sections each come in one piece is in that order already, and
// *order is then left empty, meaning file order).
void groupBySection(const base::LargeVector<IniRecord>& records, size_t sections,
                    base::LargeVector<uint32_t>* order) {
  bool grouped = true;
  for (size_t i = 1; i < records.size() && grouped; ++i) {
    grouped = records[i - 1].section <= records[i].section;
  }
  if (grouped) return;
  order->resize(records.size());
  std::vector<uint32_t> next(sections + 1, 0);
  for (const IniRecord& record : records) ++next[record.section + 1];
  for (size_t s = 1; s <= sections; ++s) next[s] += next[s - 1];
  for (uint32_t i = 0; i < records.size(); ++i) (*order)[next[records[i].section]++] = i;
}

class IniBuilder {
 public:
  IniBuilder(Tree* tree, const ReaderOptions& options)
      : tree_(tree),
        options_(options),
        // A section path of kMaxDepth elements (the scanner refuses more)
        // sits below the top-level map.
        paths_(tree, {.build = {.fold_keys = options.fold_keys}, .max_levels = kMaxDepth + 1}) {}

  base::Status Read() {
    IniScanner scanner(tree_, options_.key_delimiter);
    base::Status status = scanner.Scan();
    if (!status.ok()) return status;
    std::vector<IniSection>& sections = scanner.sections();
    const base::LargeVector<IniRecord>& records = scanner.records();
    paths_.Reserve(records.size() + sections.size());
    // References need each section's keys, as written: listed only then.
    const bool expanding = tree_->source().find("%(") != std::string_view::npos;
    if (expanding) keys_.assign(sections.size(), {});
    std::vector<PathBuilder::Id> maps(sections.size(), PathBuilder::kNone);
    std::vector<std::string_view> path;
    base::LargeVector<uint32_t> order;
    groupBySection(records, sections.size(), &order);
    for (size_t i = 0; i < records.size(); ++i) {
      const IniRecord& record = records[order.empty() ? i : order[i]];
      PathBuilder::Id& map = maps[record.section];
      if (map == PathBuilder::kNone) {  // the section's first key: its turn
        SplitKeyInto(sections[record.section].name, options_.key_delimiter, &path);
        map = paths_.MapAtPath(PathBuilder::kRoot, path, scanner.header_at(record.section));
        if (map == PathBuilder::kNone) return paths_.status();
      }
      PathBuilder::SetResult result;
      const PathBuilder::Id key = paths_.SetIn(map, record.key(), record.value, &result);
      if (expanding && result == PathBuilder::SetResult::kAdded) {
        keys_[record.section].push_back(key);
      }
    }
    if (expanding) {
      status = expand(&scanner);
      if (!status.ok()) return status;
    }
    return paths_.Finish();
  }

 private:
  // Expands references with the sections' keys as written: each section's
  // keys in order of first appearance with their last values, then the
  // expanded values back into the builder.
  base::Status expand(IniScanner* scanner) {
    std::vector<IniSection>& sections = scanner->sections();
    std::vector<Entry> entries;
    for (size_t s = 0; s < sections.size(); ++s) {
      entries.clear();
      for (PathBuilder::Id id : keys_[s]) entries.push_back({keyOf(id), paths_.value(id)});
      sections[s].keys = tree_->NewMapFromUnique(entries);
    }
    base::Status status =
        ExpandIniSections(tree_, &sections, scanner->default_section(), options_.key_delimiter,
                          tree_->source().size(), scanner->positions());
    if (!status.ok()) return status;
    for (size_t s = 0; s < sections.size(); ++s) {
      const auto expanded = sections[s].keys.entries();
      for (size_t i = 0; i < expanded.size(); ++i)
        paths_.SetExpanded(keys_[s][i], expanded[i].value);
    }
    return base::Status::Ok();
  }

  Node keyOf(PathBuilder::Id id) const { return Node::Text(paths_.key(id)); }

  Tree* tree_;
  const ReaderOptions& options_;
  PathBuilder paths_;
  // Each section's keys in the builder, in order of first appearance.
  std::vector<std::vector<PathBuilder::Id>> keys_;
};

}  // namespace

base::Status ReadIni(Tree* tree, const ReaderOptions& options) {
  return IniBuilder(tree, options).Read();
}

}  // namespace quillet::configstore
