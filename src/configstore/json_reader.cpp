// A strict RFC 8259 reader that builds the value tree in one pass over the
// source. Open containers are kept on explicit stacks (no recursion), their
// elements gathered in scratch vectors and copied into the arena at the
// exact size when the container closes. Strings without escapes or invalid
// UTF-8 stay views into the source; the source buffer is followed by zero
// padding, so scanners may look ahead a few words, and a zero byte at the end
// stops every scan.
#include "configstore/json_reader.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "configstore/fold.h"

namespace quillet::configstore {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  char lower = static_cast<char>(c | 0x20);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// The four hex digits at p as a number, or -1.
int32_t hex4(const char* p) {
  int32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = hexValue(p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The first byte at or after p that ends a plain run inside a string: a quote,
// a backslash, a control byte or a non-ASCII byte. Eight bytes at a time; the
// lowest flagged byte of a word is exact (borrows only carry upwards).
const char* skipPlain(const char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    for (;; p += 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      uint64_t quote = word ^ (kOnes * '"');
      uint64_t backslash = word ^ (kOnes * '\\');
      uint64_t flagged = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                         (word - kOnes * 0x20) | word;
      flagged &= kHigh;
      if (flagged != 0) return p + std::countr_zero(flagged) / 8;
    }
  }
  while (true) {
    auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
    ++p;
  }
}

// Whether a number that does not fit a double is too large (rather than too
// small): the place value of its first significant digit plus its exponent.
bool tooLarge(const char* p, const char* end) {
  if (*p == '-') ++p;
  const char* int_start = p;
  while (p < end && isDigit(*p)) ++p;
  long long place = 0;
  bool found = false;
  for (const char* q = int_start; q < p && !found; ++q) {
    if (*q != '0') place = p - q - 1, found = true;
  }
  if (p < end && *p == '.') {
    const char* frac = ++p;
    while (p < end && isDigit(*p)) ++p;
    for (const char* q = frac; q < p && !found; ++q) {
      if (*q != '0') place = -(q - frac) - 1, found = true;
    }
  }
  long long exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    for (; p < end; ++p) {
      if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return place + exponent >= 0;
}

class JsonReader {
 public:
  JsonReader(Tree* tree, JsonKeys keys)
      : tree_(tree),
        fold_keys_(keys == JsonKeys::kFolded),
        folder_(tree),
        begin_(tree->source().data()),
        end_(begin_ + tree->source().size()),
        p_(begin_) {}

  base::Status Read() {
    skipSpace();
    if (p_ == end_) return error(p_, "unexpected end of input");
    if (std::memcmp(p_, "null", 4) == 0) {
      p_ += 4;
      return finish();
    }
    if (*p_ != '{') return error(p_, "the top-level value is not an object");
    Node root;
    if (!parseNested(&root)) return base::Status::Error(message_);
    base::Status status = finish();
    if (status.ok()) tree_->root() = root;
    return status;
  }

 private:
  // Objects up to this many members are checked for repeats pairwise.
  static constexpr size_t kPairwise = 32;

  struct Frame {
    bool object;
    bool fold = false;  // some member name needs folding
    size_t start = 0;   // where its elements begin in members_ or items_
  };

  base::Status finish() {
    skipSpace();
    if (p_ != end_) return error(p_, "unexpected text after the top-level value");
    return base::Status::Ok();
  }

  void skipSpace() {
    if (!isSpace(*p_)) return;
    ++p_;
    // Indentation comes in runs of blanks: pass them eight at a time.
    if constexpr (std::endian::native == std::endian::little) {
      constexpr uint64_t kBlanks = 0x2020202020202020ULL;
      for (;;) {
        uint64_t word;
        std::memcpy(&word, p_, 8);
        uint64_t other = word ^ kBlanks;
        if (other != 0) {
          p_ += std::countr_zero(other) / 8;
          break;
        }
        p_ += 8;
      }
    }
    while (isSpace(*p_)) ++p_;
  }

  // Records the first failure with its position; returns false for chaining.
  bool fail(const char* at, std::string_view what) {
    size_t line = 1;
    const char* line_start = begin_;
    for (const char* q = begin_; q < at; ++q) {
      if (*q == '\n') ++line, line_start = q + 1;
    }
    message_ = "line " + std::to_string(line) + ", column " + std::to_string(at - line_start + 1) +
               ": " + std::string(what);
    return false;
  }

  base::Status error(const char* at, std::string_view what) {
    fail(at, what);
    return base::Status::Error(message_);
  }

  // Parses the value at p_, which opens an object or array, with everything
  // inside it. One loop handles all levels.
  bool parseNested(Node* result) {
    for (;;) {
      Node value;
      char c = *p_;
      if (c == '{' || c == '[') {
        if (frames_.size() == kMaxJsonDepth) return fail(p_, "nesting deeper than 10000 levels");
        bool object = c == '{';
        frames_.push_back({object, false, object ? members_.size() : items_.size()});
        ++p_;
        skipSpace();
        if (*p_ != (object ? '}' : ']')) {
          if (object && !parseMemberName()) return false;
          continue;  // p_ is at the first element's value
        }
        ++p_;
        frames_.pop_back();
        value = object ? Node::EmptyMap() : tree_->NewList();
      } else if (!parseScalar(&value)) {
        return false;
      }
      // `value` is complete: store it in its container, closing every
      // container that ends right after it.
      for (;;) {
        if (frames_.empty()) {
          *result = value;
          return true;
        }
        Frame& frame = frames_.back();
        if (frame.object) {
          members_.back().value = value;
        } else {
          items_.push_back(value);
        }
        skipSpace();
        if (*p_ == ',') {
          ++p_;
          skipSpace();
          if (frame.object && !parseMemberName()) return false;
          break;
        }
        if (*p_ != (frame.object ? '}' : ']')) {
          return fail(p_, frame.object ? "expected ',' or '}' after an object member"
                                       : "expected ',' or ']' after an array element");
        }
        ++p_;
        value = close(frame);
        frames_.pop_back();
      }
    }
  }

  Node close(const Frame& frame) {
    if (frame.object) {
      std::span<const Entry> members = std::span<const Entry>(members_).subspan(frame.start);
      Node map;
      if (members.size() <= kPairwise) {
        dropDuplicatesPairwise(frame.start);
        members = std::span<const Entry>(members_).subspan(frame.start);
        map = frame.fold ? folder_.Fold(members) : tree_->NewMapFromUnique(members);
      } else if (frame.fold) {
        // Duplicates go first, so the result is the general fold of the map
        // this object would otherwise become.
        map = tree_->NewMapFrom(members);
        map = folder_.Fold(map.entries());
      } else {
        map = tree_->NewMapFrom(members);
      }
      members_.resize(frame.start);
      fingerprints_.resize(frame.start);
      return map;
    }
    Node list = tree_->NewListFrom(std::span<const Node>(items_).subspan(frame.start));
    items_.resize(frame.start);
    return list;
  }

  // A cheap summary of a member name: equal names have equal fingerprints.
  static uint32_t fingerprint(std::string_view name) {
    if (name.empty()) return 0;
    auto byte = [&](size_t i) {
      return static_cast<uint32_t>(static_cast<unsigned char>(name[i]));
    };
    return static_cast<uint32_t>(name.size()) * 0x9E3779B1u ^ byte(0) ^
           (byte(name.size() - 1) << 8) ^ (byte(name.size() / 2) << 16);
  }

  // Removes repeated names from the members from `start` on (a small object):
  // the later value goes to the earlier position. Names are compared only
  // where their fingerprints agree.
  void dropDuplicatesPairwise(size_t start) {
    size_t out = start;
    for (size_t i = start; i < members_.size(); ++i) {
      size_t at = out;
      for (size_t j = start; j < out; ++j) {
        if (fingerprints_[j] == fingerprints_[i] &&
            members_[j].key.text() == members_[i].key.text()) {
          at = j;
          break;
        }
      }
      if (at == out) {
        members_[out] = members_[i];
        fingerprints_[out++] = fingerprints_[i];
      } else {
        members_[at].value = members_[i].value;
      }
    }
    members_.resize(out);
    fingerprints_.resize(out);
  }

  // Whether a member name is not all lower case, checked cheaply for ASCII.
  static bool needsFolding(std::string_view name) {
    bool ascii = true;
    for (char c : name) {
      if (c >= 'A' && c <= 'Z') return true;
      ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    return !ascii && !base::IsLower(name);
  }

  // At a member name: reads it and the colon, and leaves p_ at the value.
  bool parseMemberName() {
    if (*p_ != '"') return fail(p_, "expected a member name in double quotes");
    Node key;
    if (!parseString(&key)) return false;
    if (fold_keys_ && !frames_.back().fold) frames_.back().fold = needsFolding(key.text());
    skipSpace();
    if (*p_ != ':') return fail(p_, "expected ':' after a member name");
    ++p_;
    skipSpace();
    members_.push_back(Entry{key, Node()});
    fingerprints_.push_back(fingerprint(key.text()));
    return true;
  }

  bool parseScalar(Node* out) {
    switch (*p_) {
      case '"':
        return parseString(out);
      case 't':
        return parseLiteral("true", Node::Bool(true), out);
      case 'f':
        return parseLiteral("false", Node::Bool(false), out);
      case 'n':
        return parseLiteral("null", Node(), out);
      default:
        break;
    }
    if (*p_ == '-' || isDigit(*p_)) return parseNumber(out);
    if (p_ == end_) return fail(p_, "unexpected end of input");
    return fail(p_, "unexpected character where a value should be");
  }

  bool parseLiteral(std::string_view word, Node node, Node* out) {
    if (std::memcmp(p_, word.data(), word.size()) != 0) {
      return fail(p_, "invalid literal");
    }
    p_ += word.size();
    *out = node;
    return true;
  }

  bool parseNumber(Node* out) {
    const char* start = p_;
    const char* p = p_;
    bool negative = *p == '-';
    if (negative) ++p;
    uint64_t whole = 0;
    const char* digits = p;
    if (*p == '0') {
      ++p;
    } else if (isDigit(*p)) {
      do whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
      while (isDigit(*p));
    } else {
      return fail(p, "invalid number");
    }
    bool plain = true;
    if (*p == '.') {
      plain = false;
      if (!isDigit(*++p)) return fail(p, "invalid number: no digit after the decimal point");
      while (isDigit(*p)) ++p;
    }
    if (*p == 'e' || *p == 'E') {
      plain = false;
      if (*++p == '+' || *p == '-') ++p;
      if (!isDigit(*p)) return fail(p, "invalid number: no digit in the exponent");
      while (isDigit(*p)) ++p;
    }
    p_ = p;
    // Up to 15 digits every whole number is exact as a double.
    if (plain && p - digits <= 15) {
      auto value = static_cast<double>(whole);
      *out = Node::Float(negative ? -value : value);
      return true;
    }
    double value = 0;
    auto [end, code] = std::from_chars(start, p, value);
    if (code == std::errc::result_out_of_range) {
      if (tooLarge(start, p)) return fail(start, "number too large");
      value = negative ? -0.0 : 0.0;
    } else if (code != std::errc() || end != p) {
      return fail(start, "invalid number");
    }
    *out = Node::Float(value);
    return true;
  }

  // At the opening quote of a string.
  bool parseString(Node* out) {
    const char* start = ++p_;
    const char* p = start;
    for (;;) {
      p = skipPlain(p);
      auto c = static_cast<unsigned char>(*p);
      if (c == '"') {
        *out = tree_->TextView(std::string_view(start, static_cast<size_t>(p - start)));
        p_ = p + 1;
        return true;
      }
      if (c >= 0x80) {
        size_t length = 0;
        if (base::DecodeRune(std::string_view(p, static_cast<size_t>(end_ - p)), &length) >= 0) {
          p += length;
          continue;
        }
      } else if (c != '\\') {
        return failInString(p);
      }
      return parseStringCopy(start, p, out);
    }
  }

  bool failInString(const char* p) {
    return fail(p, p == end_ ? "unterminated string" : "control character in a string");
  }

  // The slow path for a string with escapes or invalid UTF-8: the decoded
  // text is built in decoded_ and copied into the tree. `p` is the first byte
  // that needs decoding.
  bool parseStringCopy(const char* start, const char* p, Node* out) {
    decoded_.assign(start, p);
    for (;;) {
      const char* plain_end = skipPlain(p);
      decoded_.append(p, plain_end);
      p = plain_end;
      auto c = static_cast<unsigned char>(*p);
      if (c == '"') break;
      if (c == '\\') {
        if (!decodeEscape(&p)) return false;
      } else if (c < 0x20) {
        return failInString(p);
      } else {
        size_t length = 0;
        int32_t rune =
            base::DecodeRune(std::string_view(p, static_cast<size_t>(end_ - p)), &length);
        decoded_.append(rune < 0 ? kReplacement : std::string_view(p, length));
        p += length;
      }
    }
    *out = tree_->NewText(decoded_);
    p_ = p + 1;
    return true;
  }

  // At a backslash: appends what the escape stands for and moves past it.
  bool decodeEscape(const char** at) {
    const char* p = *at;
    char simple = 0;
    switch (p[1]) {
      case '"':
        simple = '"';
        break;
      case '\\':
        simple = '\\';
        break;
      case '/':
        simple = '/';
        break;
      case 'b':
        simple = '\b';
        break;
      case 'f':
        simple = '\f';
        break;
      case 'n':
        simple = '\n';
        break;
      case 'r':
        simple = '\r';
        break;
      case 't':
        simple = '\t';
        break;
      case 'u':
        break;
      default:
        return fail(p, p + 1 >= end_ ? "unterminated string" : "invalid escape");
    }
    if (simple != 0) {
      decoded_.push_back(simple);
      *at = p + 2;
      return true;
    }
    int32_t rune = hex4(p + 2);
    if (rune < 0) return fail(p, "invalid \\u escape: four hex digits expected");
    p += 6;
    if (rune >= 0xD800 && rune <= 0xDBFF && p[0] == '\\' && p[1] == 'u') {
      int32_t low = hex4(p + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        rune = 0x10000 + ((rune - 0xD800) << 10) + (low - 0xDC00);
        p += 6;
      }
    }
    // A surrogate left over here has no partner.
    if (rune >= 0xD800 && rune <= 0xDFFF) {
      decoded_.append(kReplacement);
    } else {
      base::AppendRune(&decoded_, rune);
    }
    *at = p;
    return true;
  }

  Tree* tree_;
  bool fold_keys_;
  KeyFolder folder_;
  const char* begin_;
  const char* end_;
  const char* p_;
  std::vector<Frame> frames_;
  std::vector<Entry> members_;
  std::vector<uint32_t> fingerprints_;  // one per entry of members_
  std::vector<Node> items_;
  std::string decoded_;
  std::string message_;
};

}  // namespace

base::Status ReadJson(Tree* tree, JsonKeys keys) { return JsonReader(tree, keys).Read(); }

}  // namespace quillet::configstore
