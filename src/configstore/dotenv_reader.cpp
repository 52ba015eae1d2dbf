// The dotenv reader: physical lines from the shared line reader, quoted
// values that run over several lines joined into one logical line, each
// logical line matched against the one line form, then its value unquoted,
// unescaped and expanded. Values that need no change stay views into the
// source. Each assignment goes straight into the top-level map, whose room
// comes from the line count; only keys that a reference can name
// (upper-case letters, digits and "_") are also indexed as written, for
// references to earlier keys.
#include "configstore/dotenv_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/hash.h"
#include "base/text.h"
#include "configstore/delay_queue.h"
#include "configstore/expansion_budget.h"
#include "configstore/fold.h"
#include "configstore/key_index.h"
#include "configstore/line_reader.h"

namespace quillet::configstore {
namespace {

constexpr std::string_view kExport = "export";

bool isSpace(char c) { return kAsciiSpace.find(c) != std::string_view::npos; }

bool isKeyByte(char c) { return base::IsVariableNameByte(c) || c == '.'; }

bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }

bool isReferenceNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Byte classes for scanning a plain line in one pass.
enum ByteClass : uint8_t {
  kKeyByte = 1,    // letters, digits, "_" and "."
  kSpaceByte = 2,  // white space other than line ends
  kLineEndByte = 4,
  kSpecialByte = 8,  // "#", "$", "\\", and the quotes
};

constexpr ByteClasses kBytes([] {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '.') {
      classes[c] = kKeyByte;
    }
  }
  for (char c : kAsciiSpace) classes[static_cast<uint8_t>(c)] = kSpaceByte;
  classes['\n'] = classes['\r'] = kLineEndByte;
  for (char c : std::string_view("#$\\\"'")) classes[static_cast<uint8_t>(c)] = kSpecialByte;
  return classes;
}());

size_t skipSpace(std::string_view text, size_t at) {
  while (at < text.size() && isSpace(text[at])) ++at;
  return at;
}

// Whether the last `quote` of `text` is a closing one: present and not
// preceded by a backslash.
bool closesQuote(std::string_view text, char quote) {
  size_t last = text.rfind(quote);
  return last != std::string_view::npos && (last == 0 || text[last - 1] != '\\');
}

// Where in `body` the quote stands that opens a value running on over the
// next lines, or npos. The value part starts after the line's first "=", or
// else after its first ":".
size_t openQuote(std::string_view body) {
  size_t delimiter = body.find('=');
  if (delimiter == std::string_view::npos) delimiter = body.find(':');
  if (delimiter == std::string_view::npos) return std::string_view::npos;
  size_t quote = skipSpace(body, delimiter + 1);
  if (quote == body.size() || (body[quote] != '"' && body[quote] != '\'')) {
    return std::string_view::npos;
  }
  return closesQuote(body.substr(quote + 1), body[quote]) ? std::string_view::npos : quote;
}

// The UTF-16 text `bytes` (without its byte-order mark) as UTF-8. Unpaired
// surrogates and a trailing odd byte become U+FFFD.
std::string fromUtf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  auto unit = [&](size_t at) -> int32_t {
    auto hi = static_cast<unsigned char>(bytes[big_endian ? at : at + 1]);
    auto lo = static_cast<unsigned char>(bytes[big_endian ? at + 1 : at]);
    return (hi << 8) | lo;
  };
  size_t at = 0;
  for (; at + 1 < bytes.size(); at += 2) {
    int32_t code = unit(at);
    if (code >= 0xD800 && code <= 0xDBFF && at + 3 < bytes.size()) {
      int32_t low = unit(at + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        base::AppendRune(&out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
        at += 2;
        continue;
      }
    }
    base::AppendRune(&out, code >= 0xD800 && code <= 0xDFFF ? 0xFFFD : code);
  }
  if (at < bytes.size()) base::AppendRune(&out, 0xFFFD);
  return out;
}

// One matched line: the key and the value as written (quotes included).
struct Assignment {
  std::string_view key;
  std::string_view value;
};

class DotenvReader {
 public:
  // With `fold_keys`, keys are folded as FoldKeys folds them.
  DotenvReader(Tree* tree, const ReaderOptions& options, bool fold_keys)
      : tree_(tree), options_(options), budget_(tree->source().size()), fold_keys_(fold_keys) {}

  auto nameAt() const {
    return [this](uint32_t at) { return named_[at].key.text(); };
  }

  base::Status Read() {
    text_ = decodedSource();
    // Room for an assignment per line: a large file then costs no regrowth,
    // and a file of empty lines reserves no more than about its own size.
    root_ = tree_->NewMap(LineCountBound(text_, 8));
    LineReader reader(text_, {.ends = LineEnds::kLineFeedOrCarriageReturn, .skip_utf8_bom = true});
    SourceLine line;
    while (!reader.AtEnd()) {
      if (readPlainLine(&reader)) continue;
      reader.Next(&line);
      if (!checkLength(line)) return base::Status::Error(fault_);
      std::string_view body = TrimBlanks(line.text, kAsciiSpace);
      if (body.empty() || body[0] == '#') continue;
      std::string_view logical = body;
      if (size_t quote = openQuote(body); quote != std::string_view::npos) {
        if (!joinQuotedLines(&reader, line, body, quote)) return base::Status::Error(fault_);
        logical = joined_;
      }
      Assignment assignment;
      if (!match(logical, line, body, &assignment)) return base::Status::Error(fault_);
      if (!assign(assignment)) {
        return base::Status::Error(line.FaultAt(indexIn(line, body), kExpansionTooLarge));
      }
    }
    flushQueue();
    if (keys_fold_together_) return readFoldingLate();
    tree_->root() = root_;
    return base::Status::Ok();
  }

 private:
  // Reads the next line if it is blank, a comment, or KEY=value where the
  // value is bare or in quotes that close on the line, with no "#", "$" or
  // backslash in it (and no "export"): most lines of a real file, taken in
  // one pass over their bytes with key and value left as views into the
  // text. Returns false, having read nothing, for any other line, which
  // the general path then reads (and faults, where it is malformed).
  bool readPlainLine(LineReader* reader) {
    const char* const line = text_.data() + reader->next_offset();
    const char* const end = text_.data() + text_.size();
    const char* p = kBytes.SkipWhile(line, end, kSpaceByte);
    if (p < end && *p == '#') p = kBytes.SkipUntil(p, end, kLineEndByte);
    if (p < end && kBytes.Of(*p) != kLineEndByte) {
      const char* key = p;
      p = kBytes.SkipWhile(p, end, kKeyByte);
      std::string_view key_text(key, p - key);
      if (key_text.empty() || key_text == kExport || p == end || *p != '=') return false;
      p = kBytes.SkipWhile(p + 1, end, kSpaceByte);
      std::string_view value;
      if (p < end && (*p == '"' || *p == '\'')) {
        const char quote = *p;
        const char* open = p + 1;
        p = kBytes.SkipUntil(open, end, kLineEndByte | kSpecialByte);
        if (p == end || *p != quote) return false;
        value = std::string_view(open, p - open);
        p = kBytes.SkipWhile(p + 1, end, kSpaceByte);
      } else {
        const char* start = p;
        p = kBytes.SkipUntil(p, end, kLineEndByte | kSpecialByte);
        const char* last = p;
        while (last > start && kBytes.Of(last[-1]) == kSpaceByte) --last;
        value = std::string_view(start, last - start);
      }
      if (p < end && kBytes.Of(*p) != kLineEndByte) return false;
      if (static_cast<size_t>(p - line) > kMaxDotenvLineBytes) return false;
      put(key_text, value);
    } else if (static_cast<size_t>(p - line) > kMaxDotenvLineBytes) {
      return false;
    }
    reader->SkipLine(afterLineEnd(p));
    return true;
  }

  // The offset just past the line end at `p` ("\n", "\r\n" or a lone "\r"),
  // or the text's size where p is its end.
  size_t afterLineEnd(const char* p) const {
    size_t at = static_cast<size_t>(p - text_.data());
    if (at == text_.size()) return at;
    if (text_[at] == '\r' && at + 1 < text_.size() && text_[at + 1] == '\n') return at + 2;
    return at + 1;
  }

  // The source as UTF-8: the source itself, or UTF-16 converted into the
  // tree's memory.
  std::string_view decodedSource() {
    std::string_view source = tree_->source();
    bool little = source.starts_with("\xFF\xFE");
    if (!little && !source.starts_with("\xFE\xFF")) return source;
    return tree_->CopyText(fromUtf16(source.substr(2), !little));
  }

  bool checkLength(const SourceLine& line) {
    if (line.text.size() <= kMaxDotenvLineBytes) return true;
    fault_ = line.FaultAt(kMaxDotenvLineBytes, "line longer than 65535 bytes");
    return false;
  }

  // Appends the lines after `opening` up to the one that closes the quote at
  // body[quote].
  bool joinQuotedLines(LineReader* reader, const SourceLine& opening, std::string_view body,
                       size_t quote) {
    joined_.assign(body);
    SourceLine line;
    while (reader->Next(&line)) {
      if (!checkLength(line)) return false;
      joined_.push_back('\n');
      joined_.append(line.text);
      if (closesQuote(line.text, body[quote])) return true;
    }
    fault_ = opening.FaultAt(indexIn(opening, body) + quote, "quoted value is not closed");
    return false;
  }

  static size_t indexIn(const SourceLine& line, std::string_view part) {
    return static_cast<size_t>(part.data() - line.text.data());
  }

  // Matches the logical line `logical`, which begins with `body` (the trimmed
  // first physical line `line`), against the line form.
  bool match(std::string_view logical, const SourceLine& line, std::string_view body,
             Assignment* out) {
    auto fail = [&](size_t at, std::string_view what) {
      fault_ = line.FaultAt(indexIn(line, body) + at, what);
      return false;
    };
    size_t at = 0;
    bool exported = false;
    if (logical.starts_with(kExport) && logical.size() > kExport.size() &&
        isSpace(logical[kExport.size()])) {
      size_t key = skipSpace(logical, kExport.size());
      if (key < logical.size() && isKeyByte(logical[key])) {
        exported = true;
        at = key;
      }
    }
    size_t key_start = at;
    while (at < logical.size() && isKeyByte(logical[at])) ++at;
    if (at == key_start) return fail(at, "expected a key of letters, digits, \"_\" and \".\"");
    out->key = logical.substr(key_start, at - key_start);

    size_t next = skipSpace(logical, at);
    if (next < logical.size() && logical[next] == '=') {
      at = skipSpace(logical, next + 1);
    } else if (next == at && next < logical.size() && logical[next] == ':') {
      if (next + 1 == logical.size() || !isSpace(logical[next + 1])) {
        return fail(next + 1, "\":\" must be followed by white space");
      }
      at = skipSpace(logical, next + 1);
    } else if (exported && (next == logical.size() || logical[next] == '#')) {
      return fail(next, "\"export\" names a key without a value");
    } else {
      return fail(next, "expected \"=\" or \":\" after the key");
    }
    out->value = valueText(logical.substr(at));
    return true;
  }

  // The value at the start of `rest`, up to the comment: a quoted string if
  // only blanks and a comment follow its closing quote, else the text up to
  // the first "#".
  static std::string_view valueText(std::string_view rest) {
    if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
      size_t close = rest.find(rest[0], 1);
      while (close != std::string_view::npos && rest[close - 1] == '\\') {
        close = rest.find(rest[0], close + 1);
      }
      if (close != std::string_view::npos) {
        size_t after = skipSpace(rest, close + 1);
        if (after == rest.size() || rest[after] == '#') return rest.substr(0, close + 1);
      }
    }
    return rest.substr(0, rest.find('#'));
  }

  // Unquotes, unescapes and expands the value, and sets the key. False when
  // the expansion budget runs out.
  bool assign(const Assignment& assignment) {
    std::string_view value = TrimBlanks(assignment.value, kAsciiSpace);
    bool enclosed = value.size() >= 2 && value.front() == value.back();
    bool in_tree = false;  // *value was copied into the tree
    if (enclosed && value.front() == '\'') {
      value = value.substr(1, value.size() - 2);
    } else {
      if (enclosed && value.front() == '"') value = unescape(value.substr(1, value.size() - 2));
      if (!expand(&value, &in_tree)) return false;
    }
    put(stable(assignment.key, false), stable(value, in_tree));
    return true;
  }

  // Records the assignment, under the folded key when folding; a key that a
  // reference can name is also indexed, as written, with its latest value.
  void put(std::string_view key, std::string_view value) {
    Queued queued{Node::Text(key), Node::Text(value), 0, {}};
    // Keys are ASCII, so only "A" to "Z" fold.
    if (fold_keys_ && std::any_of(key.begin(), key.end(), isAsciiUpper)) {
      lowered_.assign(key);
      for (char& c : lowered_) c = isAsciiUpper(c) ? static_cast<char>(c + ('a' - 'A')) : c;
      queued.key = Node::Text(tree_->CopyText(lowered_));
      queued.written = key;
    }
    queued.hash = base::HashText(queued.key.text());
    enqueue(queued);
    if (!std::all_of(key.begin(), key.end(), isReferenceNameByte)) return;
    uint32_t at = named_index_.FindOrAdd(key, base::HashText(key),
                                         static_cast<uint32_t>(named_.size()), nameAt());
    if (at == KeyIndex::kNone) {
      named_.push_back(Entry{Node::Text(key), Node::Text(value)});
    } else {
      named_[at].value = Node::Text(value);
    }
  }

  // An assignment on its way into the map; `written` is the key as written
  // where folding changed it.
  struct Queued {
    Node key;
    Node value;
    uint64_t hash;
    std::string_view written;
  };

  // Assignments wait a few lines before they enter the map, so that the
  // index slot each needs, fetched from memory when it is queued, has
  // arrived by then: a large file's index is far bigger than the cache.
  void enqueue(const Queued& queued) {
    Tree::PrefetchSlot(root_, queued.hash);
    queue_.Push(queued, [this](const Queued& oldest) { insert(oldest); });
  }

  void flushQueue() {
    queue_.Flush([this](const Queued& queued) { insert(queued); });
  }

  // A repeated key keeps its first position and takes the later value. A
  // folded key met again must have been written the same way: two keys
  // that fold to one take FoldKeys' rule instead (see readFoldingLate).
  void insert(const Queued& queued) {
    bool added = false;
    const size_t at = tree_->PutHashed(&root_, queued.key, queued.value, queued.hash, &added);
    if (added) {
      if (!queued.written.empty()) written_.push_back({at, queued.written});
    } else if (writtenKey(at) != (queued.written.empty() ? queued.key.text() : queued.written)) {
      keys_fold_together_ = true;
    }
  }

  // The key at `position` of the map as first written.
  std::string_view writtenKey(size_t position) const {
    auto found = std::lower_bound(written_.begin(), written_.end(), position,
                                  [](const auto& entry, size_t at) { return entry.first < at; });
    if (found != written_.end() && found->first == position) return found->second;
    return root_.entries()[position].key.text();
  }

  // Reads the file again with its keys as written, and folds them after.
  base::Status readFoldingLate() {
    tree_->root() = Node::EmptyMap();
    base::Status status = DotenvReader(tree_, options_, false).Read();
    if (status.ok()) FoldKeys(tree_, &tree_->root(), FoldInto::kListsToo);
    return status;
  }

  // Double-quoted text with \n, \r and backslashes before other characters
  // (but "$") decoded. A view into `text` or into unescaped_.
  std::string_view unescape(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) return text;
    unescaped_.clear();
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\' || i + 1 == text.size() || text[i + 1] == '$') {
        unescaped_.push_back(text[i]);
        continue;
      }
      char escaped = text[++i];
      unescaped_.push_back(escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped);
    }
    return unescaped_;
  }

  // The length of the reference ($NAME, ${NAME}, ${NAME or $NAME}) at
  // text[at], or 0; *name is its name.
  static size_t referenceAt(std::string_view text, size_t at, std::string_view* name) {
    size_t i = at + 1;
    if (i < text.size() && text[i] == '{') ++i;
    size_t name_start = i;
    while (i < text.size() && isReferenceNameByte(text[i])) ++i;
    if (i == name_start) return 0;
    *name = text.substr(name_start, i - name_start);
    if (i < text.size() && text[i] == '}') ++i;
    return i - at;
  }

  // The value of the earlier key `name`, or empty text. It lives in the tree
  // or the source.
  std::string_view earlier(std::string_view name) const {
    uint32_t at = named_index_.Find(name, base::HashText(name), nameAt());
    return at != KeyIndex::kNone ? named_[at].value.text() : std::string_view();
  }

  // The environment variable if set (even to empty text), else the earlier
  // key's value, else empty text.
  std::string_view lookup(std::string_view name) const {
    if (std::optional<std::string_view> value = options_.environment(name)) return *value;
    return earlier(name);
  }

  // Replaces the references in *value. When there was one, the result is
  // in the tree (or the source) and *in_tree set. False when the budget runs
  // out.
  bool expand(std::string_view* value, bool* in_tree) {
    std::string_view text = *value;
    if (text.find('$') == std::string_view::npos) return true;
    std::string_view name;
    if (text[0] == '$' && referenceAt(text, 0, &name) == text.size() &&
        !options_.environment(name)) {
      // The value is one reference to an earlier key: share its text, so
      // that many references to one long value cost no copies.
      *value = earlier(name);
      *in_tree = true;
      return true;
    }
    std::string expanded;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '$') {
        if (size_t length = referenceAt(text, i + 1, &name)) {
          expanded.append(text.substr(i + 1, length));  // as written, without the backslash
          i += length;
          continue;
        }
      } else if (text[i] == '$') {
        if (size_t length = referenceAt(text, i, &name)) {
          std::string_view found = lookup(name);
          if (!budget_.Take(found.size())) return false;
          expanded.append(found);
          i += length - 1;
          continue;
        }
      }
      expanded.push_back(text[i]);
    }
    *value = tree_->CopyText(expanded);
    *in_tree = true;
    return true;
  }

  // `text` in memory that outlives the read: itself when it is in the tree
  // already or views into the (decoded) source, else a copy in the tree.
  std::string_view stable(std::string_view text, bool in_tree) {
    bool in_source =
        text.data() >= text_.data() && text.data() + text.size() <= text_.data() + text_.size();
    return in_tree || in_source ? text : tree_->CopyText(text);
  }

  Tree* tree_;
  const ReaderOptions& options_;
  ExpansionBudget budget_;
  std::string_view text_;  // the source as UTF-8
  std::string joined_;     // a logical line of several physical lines
  std::string unescaped_;  // a double-quoted value after unescaping
  std::string fault_;
  const bool fold_keys_;
  // The top-level map, filled as the lines are read (under folded keys when
  // folding); text in the tree or the source.
  Node root_;
  // The positions of the map whose keys folding changed, in order, with the
  // keys as first written.
  std::vector<std::pair<size_t, std::string_view>> written_;
  bool keys_fold_together_ = false;
  DelayQueue<Queued> queue_;
  std::string lowered_;
  // The keys made only of reference-name bytes, each with its latest value,
  // and their index. Positions are 32-bit: a file of 2^32 keys would not fit
  // in memory.
  std::vector<Entry> named_;
  KeyIndex named_index_;
};

}  // namespace

base::Status ReadDotenv(Tree* tree, const ReaderOptions& options) {
  return DotenvReader(tree, options, false).Read();
}

base::Status ReadDotenvFoldingKeys(Tree* tree, const ReaderOptions& options) {
  return DotenvReader(tree, options, true).Read();
}

}  // namespace quillet::configstore
