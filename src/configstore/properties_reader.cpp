// The Java properties reader: the scanner joins continued lines into
// logical lines and decodes each key and value, which go to the path builder
// at once, split into their path; once every key is in, the values that hold
// references are expanded, each once, with the builder answering which keys
// the file has. No step recurses on the input: expansion recurses at most
// kMaxReferenceChain levels, a fixed bound.
#include "configstore/properties_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/position.h"
#include "base/text.h"
#include "configstore/expansion_budget.h"
#include "configstore/line_reader.h"
#include "configstore/path_builder.h"
#include "configstore/store.h"

namespace quillet::configstore {
namespace {

// A chain of this many nested references fails the file.
constexpr uint32_t kMaxReferenceChain = 64;

bool isBlank(char c) { return OneOf(kPropertiesBlanks, c); }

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

class PropertiesReader {
 public:
  PropertiesReader(Tree* tree, const ReaderOptions& options)
      : tree_(tree),
        options_(options),
        budget_(tree->source().size()),
        paths_(tree, {.build = {.fold_keys = options.fold_keys},
                      .too_deep = "key nests maps deeper than 10000 levels"}) {}

  base::Status Read() {
    paths_.Reserve(LineCountBound(tree_->source(), 8));
    if (!scan() || !expandAll()) return base::Status::Error(fault_);
    return paths_.Finish();
  }

 private:
  // ---- Scanning

  bool scan() {
    // A UTF-8 byte-order mark would otherwise become part of the first key.
    LineReader reader(tree_->source(),
                      {.ends = LineEnds::kLineFeedOrCarriageReturn, .skip_utf8_bom = true});
    SourceLine line;
    while (reader.Next(&line)) {
      std::string_view body = TrimLeadingBlanks(line.text, kPropertiesBlanks);
      if (body.empty() || body[0] == '#' || body[0] == '!') continue;
      logical_.Start(line, body);
      if (!joinContinuations(&reader, line)) return false;
      if (!parseLogicalLine()) return false;
    }
    return true;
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

    std::string_view key;
    std::string_view value;
    if (!decode(0, key_end, &key)) return false;
    if (!decode(value_start, text.size(), &value)) return false;
    add(key, value, logical_.PositionAt(0));
    return true;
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

  // Sets the key's value by the key-path rule; a value that may refer to
  // keys waits, as written, for every key of the file. A key nested too
  // deep is left out: the builder keeps the fault for Finish, so faults of
  // the scan and of expansion come first.
  void add(std::string_view key, std::string_view value, base::TextPosition at) {
    SplitKeyInto(key, options_.key_delimiter, &path_);
    PathBuilder::SetResult result;
    const PathBuilder::Id id = paths_.SetAtPath(path_, Node::Text(value), at, &result);
    if (id == PathBuilder::kNone) return;
    const bool refers = value.find("${") != std::string_view::npos;
    // A path's first value has nothing listed yet.
    if (result == PathBuilder::SetResult::kAdded && !refers) return;
    Expansion* expansion = expansionOf(id);
    if (expansion == nullptr && !refers) return;
    if (expansion == nullptr) {
      Expansion listed;
      listed.node = id;
      listed.at = at;
      listed.name = key;
      referrers_.push_back(listed);
      expansion_of_[id] = static_cast<uint32_t>(referrers_.size() - 1);
      return;
    }
    // A later value of the key replaces the one listed.
    expansion->at = at;
    expansion->state = refers ? State::kRaw : State::kExpanded;
  }

  // ---- Reference expansion

  enum class State : uint8_t { kRaw, kExpanding, kExpanded };
  // A value with references, or an environment variable that one names.
  struct Expansion {
    PathBuilder::Id node = PathBuilder::kNone;  // kNone for a variable
    base::TextPosition at;                      // where faults in it are reported
    std::string_view name;
    std::string_view value;  // a variable's value
    State state = State::kRaw;
    uint32_t height = 0;  // longest chain of references below this value
  };

  Expansion* expansionOf(PathBuilder::Id id) {
    auto found = expansion_of_.find(id);
    return found == expansion_of_.end() ? nullptr : &referrers_[found->second];
  }

  bool expandAll() {
    for (size_t i = 0; i < referrers_.size(); ++i) {
      if (referrers_[i].state == State::kRaw && !expand(i, 0)) return false;
    }
    return true;
  }

  std::string_view valueOf(size_t slot) const {
    const Expansion& expansion = referrers_[slot];
    return expansion.node == PathBuilder::kNone ? expansion.value
                                                : paths_.value(expansion.node).text();
  }

  // Expands the value of referrers_[slot], reached through `depth` nested
  // references. referrers_ may grow meanwhile, so slots are indices.
  bool expand(size_t slot, uint32_t depth) {
    referrers_[slot].state = State::kExpanding;
    std::string_view raw = valueOf(slot);
    std::string expanded;
    uint32_t height = 0;
    size_t copied = 0;  // raw[0, copied) is in `expanded`
    for (size_t at = raw.find("${"); at != std::string_view::npos; at = raw.find("${", copied)) {
      size_t close = raw.find('}', at + 2);
      if (close == std::string_view::npos) return fail(slot, "reference without closing \"}\"");
      std::string_view value;
      uint32_t below = 0;
      if (!resolve(slot, raw.substr(at + 2, close - at - 2), depth, &value, &below)) return false;
      height = std::max(height, below + 1);
      if (height >= kMaxReferenceChain) return fail(slot, "64 nested references");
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

  // The expanded value of `name` as referred to from `slot`: a key of the
  // file, else the environment variable (empty text when unset), with the
  // height of its chain of references.
  bool resolve(size_t slot, std::string_view name, uint32_t depth, std::string_view* value,
               uint32_t* height) {
    SplitKeyInto(name, options_.key_delimiter, &lookup_path_);
    const PathBuilder::Id id = paths_.FindPath(lookup_path_);
    size_t target = 0;
    if (id != PathBuilder::kNone && paths_.has_value(id)) {
      auto found = expansion_of_.find(id);
      if (found == expansion_of_.end()) {  // a value without references
        *value = paths_.value(id).text();
        *height = 0;
        return true;
      }
      target = found->second;
    } else {
      target = variableSlot(name, slot);
    }
    switch (referrers_[target].state) {
      case State::kExpanded:
        break;
      case State::kExpanding:
        return fail(slot, "circular reference to \"" + std::string(referrers_[target].name) + "\"");
      case State::kRaw:
        if (depth + 1 >= kMaxReferenceChain) return fail(slot, "64 nested references");
        if (!expand(target, depth + 1)) return false;
        break;
    }
    *value = valueOf(target);
    *height = referrers_[target].height;
    return true;
  }

  // The slot of the environment variable `name`, read once; faults inside
  // its value are reported where it was first referred to.
  size_t variableSlot(std::string_view name, size_t referrer) {
    auto [found, added] = variables_.try_emplace(name, referrers_.size());
    if (!added) return found->second;
    Expansion variable;
    variable.name = name;
    if (std::optional<std::string_view> value = options_.environment(name)) {
      variable.value = tree_->CopyText(*value);
    }
    variable.at = referrers_[referrer].at;
    referrers_.push_back(variable);
    return found->second;
  }

  bool finish(size_t slot, std::string_view value, uint32_t height) {
    Expansion& expansion = referrers_[slot];
    if (expansion.node == PathBuilder::kNone) {
      expansion.value = value;
    } else {
      paths_.SetExpanded(expansion.node, Node::Text(value));
    }
    expansion.height = height;
    expansion.state = State::kExpanded;
    return true;
  }

  bool fail(size_t slot, std::string_view what) {
    fault_ = base::FaultAt(referrers_[slot].at, what);
    return false;
  }

  Tree* tree_;
  const ReaderOptions& options_;
  ExpansionBudget budget_;
  PathBuilder paths_;
  LogicalLine logical_;
  std::string decoded_;
  std::vector<std::string_view> path_;         // the split key of the line
  std::vector<std::string_view> lookup_path_;  // the split name of a reference
  // The values with references, in the order they were met, then the
  // environment variables they name; the index of each key's and name's.
  std::vector<Expansion> referrers_;
  std::unordered_map<PathBuilder::Id, uint32_t> expansion_of_;
  std::unordered_map<std::string_view, size_t> variables_;
  std::string fault_;
};

}  // namespace

base::Status ReadProperties(Tree* tree, const ReaderOptions& options) {
  return PropertiesReader(tree, options).Read();
}

}  // namespace quillet::configstore
