// The dotenv reader: physical lines from the shared line reader, quoted
// values that run over several lines joined into one logical line, each
// logical line matched against the one line form, then its value unquoted,
// unescaped and expanded, and set in the path builder's top-level map, which
// also answers references to earlier keys. Values that need no change stay
// views into the source.
#include "configstore/dotenv_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "configstore/expansion_budget.h"
#include "configstore/line_reader.h"
#include "configstore/path_builder.h"

namespace quillet::configstore {
namespace {

constexpr std::string_view kExport = "export";

bool isSpace(char c) { return OneOf(kAsciiSpace, c); }

// The bytes of a key, by value: the key scan reads every byte of every
// key, and one load per byte beats four range checks.
constexpr std::array<bool, 256> kKeyBytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = base::IsVariableNameByte(static_cast<char>(c)) || c == '.';
  }
  return table;
}();

bool isKeyByte(char c) { return kKeyBytes[static_cast<unsigned char>(c)]; }

bool isReferenceNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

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
  DotenvReader(Tree* tree, const ReaderOptions& options)
      : tree_(tree),
        options_(options),
        budget_(tree->source().size()),
        paths_(tree, {.build = {.fold_keys = options.fold_keys}}) {}

  base::Status Read() {
    text_ = decodedSource();
    // Every key is one of the top-level map's, which is indexed.
    const size_t lines = LineCountBound(text_, 8);
    paths_.Reserve(lines, lines);
    LineReader reader(text_, {.ends = LineEnds::kLineFeedOrCarriageReturn, .skip_utf8_bom = true});
    SourceLine line;
    while (reader.Next(&line)) {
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
    return paths_.Finish();
  }

 private:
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

  // A repeated key takes the later value in its first position. Both texts
  // are stable, as Put needs.
  void put(std::string_view key, std::string_view value) {
    paths_.Put(PathBuilder::kRoot, key, Node::Text(value));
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
    PathBuilder::Id at = paths_.Find(PathBuilder::kRoot, name);
    return at != PathBuilder::kNone ? paths_.value(at).text() : std::string_view();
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
  PathBuilder paths_;
};

}  // namespace

base::Status ReadDotenv(Tree* tree, const ReaderOptions& options) {
  return DotenvReader(tree, options).Read();
}

}  // namespace quillet::configstore
