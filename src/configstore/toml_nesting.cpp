// The nesting scan: a lexer that knows just enough of TOML (strings, comments,
// keys, table headers and brackets) to follow the depth of every value. It
// keeps its open brackets in a vector, so it does not recurse either. Where
// the text is not TOML it skips ahead and lets the parser find the fault; all
// it must get right is the depth of text the parser would accept.
#include "configstore/toml_nesting.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/position.h"
#include "configstore/tree_builder.h"

namespace quillet::configstore {
namespace {

bool isBareKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool endsScalar(char c) { return c == ',' || c == ']' || c == '}' || c == '#' || c == '\n'; }

class NestingScan {
 public:
  explicit NestingScan(std::string_view text) : text_(text) {}

  base::Status Run() {
    while (!atEnd()) {
      char c = peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '#') {
        skipComment();
      } else if (!(c == '[' ? header() : keyValue())) {
        return base::Status::Error(fault_);
      }
    }
    return base::Status::Ok();
  }

 private:
  // An open array or inline table: the bracket that closes it and the number
  // of key segments on the path to it.
  struct Open {
    char close;
    size_t path;
  };

  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  bool looksAt(std::string_view what) const {
    return !atEnd() && text_.substr(pos_).starts_with(what);
  }

  // The most levels a container can lie at: the top-level table, one table
  // per key segment on its path, an array of tables for as many of those
  // segments as any [[...]] header has, and the open brackets.
  size_t depthOf(size_t path, size_t brackets) const {
    return 1 + path + std::min(path, array_header_segments_) + brackets;
  }

  bool fits(size_t path, size_t brackets, size_t at) {
    if (brackets > kMaxTomlValueNesting) {
      return fail(at, "arrays and inline tables nested deeper than " +
                          std::to_string(kMaxTomlValueNesting) + " levels");
    }
    if (depthOf(path, brackets) > kMaxDepth) {
      return fail(at, "nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    return true;
  }

  bool fail(size_t at, std::string_view what) {
    fault_ = base::FaultAt(text_, at, what);
    return false;
  }

  void skipBlanks() {
    while (peek() == ' ' || peek() == '\t') ++pos_;
  }

  // Inside arrays and inline tables: blanks, line breaks and comments.
  void skipSpace() {
    for (;;) {
      char c = peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '#') {
        skipComment();
      } else {
        return;
      }
    }
  }

  void skipComment() {
    while (!atEnd() && peek() != '\n') ++pos_;
  }

  // At a quote: one string of any of the four forms. A single-line string
  // ends at its line's end at the latest, so the lines stay in step even
  // where it is not closed.
  void skipString() {
    char quote = peek();
    std::string_view triple = quote == '"' ? "\"\"\"" : "'''";
    if (looksAt(triple)) {
      pos_ += 3;
      while (!atEnd() && !looksAt(triple)) pos_ += quote == '"' && peek() == '\\' ? 2 : 1;
      pos_ = std::min(pos_ + 3, text_.size());
      for (int extra = 0; extra < 2 && peek() == quote; ++extra) ++pos_;  // quotes before the end
      return;
    }
    skipLineString();
  }

  void skipLineString() {
    char quote = peek();
    ++pos_;
    while (!atEnd() && peek() != quote && peek() != '\n') {
      bool escape =
          quote == '"' && peek() == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] != '\n';
      pos_ += escape ? 2 : 1;
    }
    if (peek() == quote) ++pos_;
  }

  void skipScalar() {
    while (!atEnd() && !endsScalar(peek())) ++pos_;
  }

  // A dotted key; returns its number of segments, 0 where no key starts.
  size_t scanKey() {
    size_t segments = 0;
    for (;;) {
      skipBlanks();
      char c = peek();
      if (c == '"' || c == '\'') {
        skipLineString();
      } else if (isBareKeyCharacter(c)) {
        while (isBareKeyCharacter(peek())) ++pos_;
      } else {
        return segments;
      }
      ++segments;
      skipBlanks();
      if (peek() != '.') return segments;
      ++pos_;
    }
  }

  bool header() {
    size_t start = pos_;
    bool array = looksAt("[[");
    pos_ += array ? 2 : 1;
    size_t segments = scanKey();
    if (array) array_header_segments_ = std::max(array_header_segments_, segments);
    header_path_ = segments;
    return fits(segments, 0, start);
  }

  bool keyValue() {
    size_t start = pos_;
    size_t segments = scanKey();
    if (segments == 0) {
      ++pos_;  // not a key: the parser reports it
      return true;
    }
    size_t path = header_path_ + segments - 1;
    if (!fits(path, 0, start)) return false;
    skipBlanks();
    if (peek() != '=') return true;
    ++pos_;
    return value(path);
  }

  // After the "=" of a statement: its value, whatever the brackets in it.
  bool value(size_t path) {
    open_.clear();
    size_t current = path;  // key segments on the path to the next value
    bool want_value = true;
    for (;;) {
      open_.empty() ? skipBlanks() : skipSpace();
      if (atEnd()) return true;
      char c = peek();
      if (open_.empty() && (!want_value || c == '\n' || c == '#')) return true;
      if (c == ']' || c == '}' || c == ',') {
        if (open_.empty()) return true;
        ++pos_;
        if (c != ',') {
          open_.pop_back();
          want_value = false;
          continue;
        }
        current = open_.back().path;
        want_value = true;
        if (open_.back().close == '}' && !inlineKey(&current)) return false;
      } else if (!want_value) {
        skipScalar();  // not TOML: carry on to the next comma or bracket
      } else if (c == '[' || c == '{') {
        if (!fits(current, open_.size() + 1, pos_)) return false;
        open_.push_back(Open{c == '[' ? ']' : '}', current});
        ++pos_;
        if (c == '{' && !inlineKey(&current)) return false;
      } else {
        c == '"' || c == '\'' ? skipString() : skipScalar();
        want_value = false;
      }
    }
  }

  // After "{" or a comma in an inline table: the key and its "=", if any.
  bool inlineKey(size_t* current) {
    skipSpace();
    size_t start = pos_;
    size_t segments = scanKey();
    if (segments == 0) return true;
    *current = open_.back().path + segments - 1;
    if (!fits(*current, open_.size(), start)) return false;
    skipBlanks();
    if (peek() == '=') ++pos_;
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  size_t header_path_ = 0;            // segments of the last table header
  size_t array_header_segments_ = 0;  // the most segments of a [[...]] header so far
  std::vector<Open> open_;
  std::string fault_;
};

}  // namespace

base::Status CheckTomlNesting(std::string_view text) { return NestingScan(text).Run(); }

}  // namespace quillet::configstore
