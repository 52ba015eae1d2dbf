// TomlScanner: text checks, blanks and comments, keys, strings, and the
// explicit stack that builds arrays and inline tables. Numbers, dates and
// times are in toml_scalars.cpp.
#include "configstore/toml_scanner.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/byte_words.h"
#include "base/text.h"

namespace quillet::configstore {
namespace {

using namespace toml_bytes;

// Bytes below 0x10 are padded to four digits, so 0x01 in a comment is reported as "control
// character U+0001 in a comment".
std::string controlFault(unsigned char c, const char* where) {
  char text[64];
  std::snprintf(text, sizeof text, "control character U+%04X in %s", c, where);
  return text;
}

}  // namespace

TomlScanner::TomlScanner(Tree* tree)
    : tree_(tree),
      text_(tree->source().data()),
      size_(tree->source().size()),
      // Reopening a dotted map of an inline table copies its entries; a
      // document that makes that cost more than a few times its size is
      // refused rather than read in quadratic time.
      reopen_budget_(4 * tree->source().size() + 4096) {}

// Expects pos_ to stand at the start of a character, as the whole character is quoted in the
// message. Nothing is consumed, so a caller can put the result into a fault raised at the same
// offset.
std::string TomlScanner::found() const {
  if (pos_ >= size_) return "the end of the file";
  unsigned char c = static_cast<unsigned char>(text_[pos_]);
  if (c == '\n' || c == '\r') return "the end of the line";
  if (c == ' ') return "a blank";
  int32_t rune = c;
  std::string quoted = "'";
  if (c >= 0x80) {
    size_t length = 0;
    rune = base::DecodeRune(std::string_view(text_ + pos_, size_ - pos_), &length);
    quoted.append(text_ + pos_, length);
  } else {
    quoted.push_back(static_cast<char>(c));
  }
  // A character that would not show in a message is named by its code point instead: a tab comes
  // out as U+0009.
  if (!base::IsPrintable(rune)) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(rune));
    return text;
  }
  quoted.push_back('\'');
  return quoted;
}

// Returns false in every case, so that a check can record its fault and leave in one return
// statement. A later call overwrites the earlier fault.
bool TomlScanner::Fail(size_t at, std::string what) {
  fault_offset_ = at;
  fault_ = std::move(what);
  return false;
}

// Checking the encoding once here lets the later passes look at single bytes and copy the rest
// through unexamined. A fault points at the first byte of the bad sequence, not at the byte inside
// it that broke the rule.
bool TomlScanner::Start() {
  size_t i = 0;
  while (i < size_) {
    // Eight bytes with no high bit set are all ASCII and are passed in one step. The bound keeps
    // the load inside the source; a shorter tail goes through the byte path below.
    if (i + 8 <= size_) {
      if ((base::LoadWord(text_ + i) & base::kByteHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    unsigned char c = static_cast<unsigned char>(text_[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    uint32_t rune;
    // 0xC0 and 0xC1 are left out because they could only start two-byte forms of characters below
    // 0x80. That is why the overlong test further down covers lengths 3 and 4 alone.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      rune = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      rune = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      rune = c & 0x07;
    } else {
      return Fail(i, "invalid UTF-8");
    }
    if (i + length > size_) return Fail(i, "invalid UTF-8");
    // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
    // 0x20AC.
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text_[i + k]);
      if ((next & 0xC0) != 0x80) return Fail(i, "invalid UTF-8");
      rune = rune << 6 | (next & 0x3F);
    }
    // Lead bytes alone do not rule these out: E0 80 80 has the right shape but decodes to 0, and
    // F4 90 80 80 decodes to 0x110000, one past the last code point.
    bool overlong = (length == 3 && rune < 0x800) || (length == 4 && rune < 0x10000);
    if (overlong || (rune >= 0xD800 && rune <= 0xDFFF) || rune > 0x10FFFF) {
      return Fail(i, "invalid UTF-8");
    }
    i += length;
  }
  if (size_ >= 3 && std::memcmp(text_, "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  return true;
}

// Blanks, comments and line ends.

void TomlScanner::SkipBlanks() {
  while (text_[pos_] == ' ' || text_[pos_] == '\t') ++pos_;  // the padding stops it
}

// A lone carriage return counts as a line end here, so that callers go on to lineEnd, which
// refuses it with a message of its own.
bool TomlScanner::isNewline() const { return text_[pos_] == '\n' || text_[pos_] == '\r'; }

// Expects isNewline() to hold. Takes a line feed or a CR LF pair as one line end; on a lone
// carriage return pos_ stays on it, so the fault points there.
bool TomlScanner::lineEnd() {
  if (text_[pos_] == '\r') {
    if (text_[pos_ + 1] != '\n') return fail("carriage return without a line feed");
    ++pos_;
  }
  ++pos_;
  return true;
}

// Stops in front of the line end rather than behind it, leaving the caller to pass it through
// lineEnd and its carriage return check.
bool TomlScanner::skipComment() {
  ++pos_;  // '#'
  for (;; ++pos_) {
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    // The size test has to come before the control test, or the padding behind the source could be
    // reported as a character of the comment.
    if (pos_ >= size_ || c == '\n' || c == '\r') return true;
    if (isControl(c)) return fail(controlFault(c, "a comment"));
  }
}

bool TomlScanner::SkipEmptyLines() {
  for (;;) {
    SkipBlanks();
    if (AtEnd()) return true;
    if (text_[pos_] == '#' && !skipComment()) return false;
    // A comment on the last line may run up to the end of the source, so the end is tested again
    // before looking for a line end.
    if (AtEnd()) return true;
    if (!isNewline()) return true;
    if (!lineEnd()) return false;
  }
}

bool TomlScanner::EndOfStatement() {
  SkipBlanks();
  if (text_[pos_] == '#' && !skipComment()) return false;
  if (AtEnd()) return true;
  // This is what refuses two statements on one line: in "a = 1 b = 2" the fault lands on the b.
  if (!isNewline()) {
    return fail("expected the end of the line, found " + found());
  }
  return lineEnd();
}

// Keys.

bool TomlScanner::ScanKey(TomlKey* key) {
  key->clear();
  for (;;) {
    // Bare parts are most keys, and are read here; quoted ones apart.
    const size_t start = pos_;
    while (isBareKeyByte(text_[pos_])) ++pos_;
    // An empty run of bare bytes means a quote or a mistake, and scanQuotedKeyPart tells which.
    // The same path catches "a." followed by "=", since a dot sends the loop back for another
    // part.
    if (pos_ > start) {
      key->parts.emplace_back(text_ + start, pos_ - start);
      key->offsets.push_back(start);
    } else if (!scanQuotedKeyPart(key)) {
      return false;
    }
    SkipBlanks();
    if (text_[pos_] != '.') return true;
    ++pos_;
    SkipBlanks();
  }
}

// The recorded offset is that of the opening quote. Keys have no multi-line form: a key that
// starts with three quotes reads as an empty part, and the third quote is left for the caller to
// trip over.
bool TomlScanner::scanQuotedKeyPart(TomlKey* key) {
  const size_t start = pos_;
  std::string_view part;
  if (text_[pos_] == '"') {
    if (!scanBasic(&part)) return false;
  } else if (text_[pos_] == '\'') {
    if (!scanLiteral(&part)) return false;
  } else {
    return fail("expected a key, found " + found());
  }
  key->parts.push_back(part);
  key->offsets.push_back(start);
  return true;
}

// Strings.

bool TomlScanner::scanString(Node* value, bool allow_multiline) {
  std::string_view text;
  bool ok;
  bool triple = text_[pos_ + 1] == text_[pos_] && text_[pos_ + 2] == text_[pos_];
  if (text_[pos_] == '"') {
    ok = triple && allow_multiline ? scanMultilineBasic(&text) : scanBasic(&text);
  } else {
    ok = triple && allow_multiline ? scanMultilineLiteral(&text) : scanLiteral(&text);
  }
  if (!ok) return false;
  *value = Node::Text(text);
  return true;
}

// A fault on byte `c` inside a string that is not closed yet.
bool TomlScanner::checkTextByte(unsigned char c, bool multiline) {
  // The end of the source is tested first because the scanning loops also stop on the padding,
  // which must not be reported as a control character.
  if (pos_ >= size_) {
    return fail(multiline ? "multi-line string not closed before the end of the file"
                          : "string not closed before the end of the file");
  }
  if (!multiline && (c == '\n' || c == '\r')) {
    return fail("string not closed before the end of the line");
  }
  return fail(controlFault(c, "a string"));
}

// Text without a backslash is returned as a view into the source. From the first backslash on, it
// is decoded into scratch_ and then copied into the tree, since the next string to be decoded
// reuses scratch_.
bool TomlScanner::scanBasic(std::string_view* out) {
  size_t start = ++pos_;
  while (!endsBasicText(text_[pos_])) ++pos_;  // the padding stops it
  unsigned char end = static_cast<unsigned char>(text_[pos_]);
  if (end == '"') {
    *out = std::string_view(text_ + start, pos_ - start);
    ++pos_;
    return true;
  }
  if (end != '\\') return checkTextByte(end, false);
  // Escapes: the text is decoded into the tree.
  scratch_.assign(text_ + start, pos_ - start);
  // scratch_ already holds the text before the first backslash. For a\tb it starts as "a",
  // scanEscape adds the tab, and the b is appended here.
  for (;;) {
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') break;
    if (c == '\\') {
      if (!scanEscape(&scratch_)) return false;
      continue;
    }
    if (isControl(c)) return checkTextByte(c, false);
    scratch_.push_back(static_cast<char>(c));
    ++pos_;
  }
  ++pos_;
  *out = tree_->CopyText(scratch_);
  return true;
}

// Expects pos_ on the backslash. On success the decoded character is appended to *out and pos_ is
// behind the escape.
bool TomlScanner::scanEscape(std::string* out) {
  char c = text_[pos_ + 1];
  const char* simple = nullptr;
  switch (c) {
    case 'b':
      simple = "\b";
      break;
    case 't':
      simple = "\t";
      break;
    case 'n':
      simple = "\n";
      break;
    case 'f':
      simple = "\f";
      break;
    case 'r':
      simple = "\r";
      break;
    case '"':
      simple = "\"";
      break;
    case '\\':
      simple = "\\";
      break;
    default:
      break;
  }
  if (simple != nullptr) {
    out->push_back(*simple);
    pos_ += 2;
    return true;
  }
  if (c != 'u' && c != 'U') {
    if (pos_ + 1 >= size_) return fail("string not closed before the end of the file");
    // Moves onto the character after the backslash, so that both found() and the fault offset
    // refer to it.
    ++pos_;
    return fail("unknown escape sequence: a backslash before " + found());
  }
  size_t digits = c == 'u' ? 4 : 8;
  uint32_t rune = 0;
  // The bytes are tested in order and the loop leaves at the first that is no hexadecimal digit,
  // so a closing quote or line end inside a short escape is never stepped over.
  for (size_t i = 0; i < digits; ++i) {
    char h = text_[pos_ + 2 + i];
    if (!isHexDigit(h)) {
      return fail(std::string("\\") + c + " needs " + std::to_string(digits) +
                  " hexadecimal digits");
    }
    // Eight digits of four bits fill the 32 bits of rune exactly, so the shift loses nothing.
    rune = rune << 4 | static_cast<uint32_t>(hexValue(h));
  }
  // Surrogates are refused even in pairs, as each escape must name a character by itself. Testing
  // the range here also keeps a value such as FFFFFFFF from turning negative in the cast below.
  if (rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) {
    return fail("escape \\" + std::string(text_ + pos_ + 1, digits + 1) +
                " is not a Unicode scalar value");
  }
  base::AppendRune(out, static_cast<int32_t>(rune));
  pos_ += 2 + digits;
  return true;
}

// Literal strings have no escapes, so the result is a view into the source in every case.
bool TomlScanner::scanLiteral(std::string_view* out) {
  size_t start = ++pos_;
  while (!endsLiteralText(text_[pos_])) ++pos_;  // the padding stops it
  unsigned char end = static_cast<unsigned char>(text_[pos_]);
  if (end != '\'') return checkTextByte(end, false);
  *out = std::string_view(text_ + start, pos_ - start);
  ++pos_;
  return true;
}

// After the opening delimiter of a multi-line string: a line end right there
// is not part of the text.
static size_t firstLineEnd(const char* text, size_t pos) {
  if (text[pos] == '\n') return pos + 1;
  // A carriage return without a line feed is not skipped; the string loop that follows then
  // refuses it as a control character.
  if (text[pos] == '\r' && text[pos + 1] == '\n') return pos + 2;
  return pos;
}

bool TomlScanner::scanMultilineBasic(std::string_view* out) {
  pos_ = firstLineEnd(text_, pos_ + 3);
  scratch_.clear();
  for (;;) {
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"' && text_[pos_ + 1] == '"' && text_[pos_ + 2] == '"') {
      // Up to two quotes just before the closing ones belong to the text.
      size_t run = 3;
      while (run < 5 && text_[pos_ + run] == '"') ++run;
      // Five quotes at the end give run 5: two go to the text and three close the string. A sixth
      // is not taken and is left for the caller to reject.
      scratch_.append(run - 3, '"');
      pos_ += run;
      break;
    }
    if (c == '\\') {
      // A backslash that ends a line takes the line end and the blanks and
      // line ends after it.
      size_t after = pos_ + 1;
      while (text_[after] == ' ' || text_[after] == '\t') ++after;
      // Blanks between the backslash and the line end are allowed. If anything else follows them,
      // pos_ has not moved and scanEscape judges the backslash, refusing one before a blank.
      if (text_[after] == '\n' || (text_[after] == '\r' && text_[after + 1] == '\n')) {
        pos_ = after;
        for (;;) {
          char w = text_[pos_];
          if (w == ' ' || w == '\t' || w == '\n') {
            ++pos_;
          } else if (w == '\r' && text_[pos_ + 1] == '\n') {
            pos_ += 2;
          } else {
            break;
          }
        }
        continue;
      }
      if (!scanEscape(&scratch_)) return false;
      continue;
    }
    if (c == '\n' || (c == '\r' && text_[pos_ + 1] == '\n')) {
      // Line ends are kept as line feeds.
      scratch_.push_back('\n');
      pos_ += c == '\n' ? 1 : 2;
      continue;
    }
    // Line feeds and CR LF pairs were handled above, so a carriage return that gets here stands
    // alone and is a fault.
    if (isControl(c)) return checkTextByte(c, true);
    scratch_.push_back(static_cast<char>(c));
    ++pos_;
  }
  *out = tree_->CopyText(scratch_);
  return true;
}

bool TomlScanner::scanMultilineLiteral(std::string_view* out) {
  pos_ = firstLineEnd(text_, pos_ + 3);
  size_t start = pos_;
  bool crlf = false;
  for (;;) {
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == '\'' && text_[pos_ + 1] == '\'' && text_[pos_ + 2] == '\'') break;
    // A CR LF pair is only noted here. The text can stay a view into the source if there is none;
    // otherwise it is copied below without the carriage returns.
    if (c == '\r' && text_[pos_ + 1] == '\n') {
      crlf = true;
      pos_ += 2;
      continue;
    }
    if (c != '\n' && isControl(c)) return checkTextByte(c, true);
    ++pos_;
  }
  size_t run = 3;
  while (run < 5 && text_[pos_ + run] == '\'') ++run;
  // Quotes beyond three belong to the text: with four at the end, run is 4 and the text ends one
  // byte after pos_, taking in the first quote.
  size_t end = pos_ + run - 3;
  pos_ += run;
  std::string_view text(text_ + start, end - start);
  if (!crlf) {
    *out = text;
    return true;
  }
  scratch_.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    scratch_.push_back(text[i]);
  }
  *out = tree_->CopyText(scratch_);
  return true;
}

// Scalars.

bool TomlScanner::scanScalar(Node* value) {
  char c = text_[pos_];
  if (c == '"' || c == '\'') return scanString(value, true);
  // The byte after the word must not continue a token. Without that test "truest" would be read as
  // true with "st" left over; as it is, it falls through to "expected a value".
  if (c == 't' && std::memcmp(text_ + pos_, "true", 4) == 0 && !isTokenByte(text_[pos_ + 4])) {
    pos_ += 4;
    *value = Node::Bool(true);
    return true;
  }
  if (c == 'f' && std::memcmp(text_ + pos_, "false", 5) == 0 && !isTokenByte(text_[pos_ + 5])) {
    pos_ += 5;
    *value = Node::Bool(false);
    return true;
  }
  if (isDigit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') return scanToken(value);
  return fail("expected a value, found " + found());
}

// Values, arrays and inline tables.

bool TomlScanner::ScanValue(TreeBuilder* builder, Node* value) {
  char c = text_[pos_];
  if (c != '[' && c != '{') return scanScalar(value);
  // Scalars never reach the builder through this path; they are handed back in *value alone.
  builder_ = builder;
  return scanContainers(value);
}

bool TomlScanner::scanContainers(Node* value) {
  // A value that failed halfway leaves its frames and dotted names behind, so the state is cleared
  // on entry rather than on exit.
  frames_.clear();
  dotted_path_.clear();
  dotted_maps_.clear();
  if (!openContainer()) return false;
  while (!frames_.empty()) {
    // This reference does not survive a push or pop of frames_: openContainer may move the frames,
    // and a step that closes the container removes this one. After the step it must not be used
    // again.
    Frame& frame = frames_.back();
    bool item = false;
    if (!(frame.table ? stepTable(&frame, &item) : stepArray(&frame, &item))) return false;
    // No item means that a comma was taken or the container was closed. The next round looks at
    // whatever frame is then on top, and the loop ends once the outermost one is gone.
    if (!item) continue;
    char c = text_[pos_];
    if (c == '[' || c == '{') {
      if (!openContainer()) return false;
      continue;
    }
    // Only scalars are passed on here. A nested container is added to its parent by the builder's
    // End when it closes.
    Node scalar;
    if (!scanScalar(&scalar)) return false;
    builder_->Value(scalar);
  }
  *value = finished_;
  return true;
}

bool TomlScanner::openContainer() {
  bool table = text_[pos_] == '{';
  // pos_ moves after this test, so a nesting fault points at the bracket that went too deep.
  if (!(table ? builder_->BeginMap() : builder_->BeginList())) return fail(builder_->fault());
  frames_.push_back(Frame{table, FrameState::kFirst, 0, pos_});
  ++pos_;
  return true;
}

// One step inside an array: blanks, line ends and comments, then a closing
// bracket, a comma, or the start of an element (*item).
bool TomlScanner::stepArray(Frame* frame, bool* item) {
  if (!SkipEmptyLines()) return false;
  if (AtEnd()) return fail("array not closed before the end of the file");
  char c = text_[pos_];
  // Tested before the state, so "[]" and a trailing comma as in "[1, ]" are both accepted.
  // stepTable checks the state at this point instead, because inline tables allow no trailing
  // comma.
  if (c == ']') {
    ++pos_;
    return closeContainer();
  }
  if (frame->state == FrameState::kAfterItem) {
    if (c != ',') return fail("expected ',' or ']' after an array element, found " + found());
    ++pos_;
    frame->state = FrameState::kNeedItem;
    return true;
  }
  // Set before the element is read, because an element that is itself a container pushes a frame
  // and may leave this pointer dangling. For "[,]" the comma is taken as the start of an element
  // and scanScalar refuses it.
  frame->state = FrameState::kAfterItem;
  *item = true;
  return true;
}

// One step inside an inline table: a closing brace, a comma, or a key and
// its "=" (*item: the value follows).
bool TomlScanner::stepTable(Frame* frame, bool* item) {
  SkipBlanks();
  char c = text_[pos_];
  if (AtEnd()) return fail("inline table not closed before the end of the file");
  if (isNewline() || c == '#') return fail("an inline table must stay on one line");
  if (c == '}') {
    // In "{}" the state is still kFirst, so an empty table passes; "{a = 1, }" arrives here with
    // kNeedItem and is refused.
    if (frame->state == FrameState::kNeedItem) {
      return fail("a comma may not follow the last pair of an inline table");
    }
    ++pos_;
    return closeContainer();
  }
  if (frame->state == FrameState::kAfterItem) {
    if (c != ',')
      return fail("expected ',' or '}' after a pair of an inline table, found " + found());
    ++pos_;
    frame->state = FrameState::kNeedItem;
    return true;
  }
  if (!tableKey()) return false;
  frames_.back().state = FrameState::kAfterItem;
  *item = true;
  return true;
}

// Reads a key of an inline table, its "=" and the blanks after it, and gives
// the key to the builder, opening or reopening the maps of a dotted prefix.
bool TomlScanner::tableKey() {
  TomlKey& key = key_;
  if (!ScanKey(&key)) return false;
  if (text_[pos_] != '=') return Expected("'=' after a key");
  ++pos_;
  SkipBlanks();
  Frame& frame = frames_.back();
  const size_t prefix = key.parts.size() - 1;
  // dotted_path_ holds the names of all open inline tables, outer ones first. The innermost
  // table's share is the last open_dotted of them, starting at base.
  const size_t base = dotted_path_.size() - frame.open_dotted;
  size_t common = 0;
  // Counts the leading prefix maps that can stay open. After a.b.x, the key a.c.y shares only a,
  // so common is 1: b is closed and c is opened.
  while (common < frame.open_dotted && common < prefix &&
         dotted_path_[base + common] == key.parts[common]) {
    ++common;
  }
  if (!closeDotted(common)) return false;
  for (size_t i = common; i < prefix; ++i) {
    std::string_view part = key.parts[i];
    const Node* earlier = builder_->Earlier(part);
    std::span<const Entry> reopened;
    if (earlier != nullptr) {
      // Maps written with braces are not in dotted_maps_, so "a = {b = 1}, a.c = 2" is refused. An
      // empty map can only be such a one, since a dotted prefix is opened for a key that goes into
      // it.
      if (!earlier->IsMap() || earlier->size() == 0 ||
          dotted_maps_.count(earlier->entries().data()) == 0) {
        return Fail(key.offsets[i], "key " + base::Quote(part) +
                                        " is already defined and cannot take further keys");
      }
      reopened = earlier->entries();  // in the tree: stays valid
      // Each reopening copies every entry gathered so far, so keys that alternate between two
      // prefixes cost more each time. The running total, not the size of one copy, is held against
      // the budget.
      reopened_ += reopened.size();
      if (reopened_ > reopen_budget_) {
        return Fail(key.offsets[i], "an inline table reopens its dotted keys too often");
      }
    }
    // A closed map cannot be extended, so a new one is opened under the same key and filled with
    // the old entries. In "{a.b = 1, c = 2, a.d = 3}" the second a starts with b and then receives
    // d.
    builder_->Key(Node::Text(part));
    if (!builder_->BeginMap()) return Fail(key.offsets[i], builder_->fault());
    for (const Entry& entry : reopened) {
      builder_->Key(entry.key);
      builder_->Value(entry.value);
    }
    dotted_path_.push_back(part);
    ++frame.open_dotted;
  }
  std::string_view last = key.parts.back();
  // The entries copied into a reopened map count as earlier ones here, so "a.b = 1, c = 2, a.b =
  // 3" is still caught. So is "a.b = 1, a = 2", where a was closed just before.
  if (builder_->Earlier(last) != nullptr) {
    return Fail(key.offsets.back(), "key " + base::Quote(last) + " defined twice");
  }
  builder_->Key(Node::Text(last));
  return true;
}

// Closes the maps of the innermost inline table's dotted prefix beyond its
// first `keep`, remembering them as maps that dotted keys made.
bool TomlScanner::closeDotted(size_t keep) {
  // Closes from the inside out, as the builder's End acts on its innermost open map, which is the
  // one named by the last element of dotted_path_.
  Frame& frame = frames_.back();
  while (frame.open_dotted > keep) {
    Node map = builder_->End();
    dotted_maps_.insert(map.entries().data());
    // A reopened map went to a repeat of its key, which wins in the first
    // entry's place at the end; the first entry, which later lookups find,
    // holds the latest version meanwhile.
    Node* first = builder_->EarlierToChange(dotted_path_.back());
    assert(first != nullptr);  // its key is in this map
    // In "{a.b = 1, c = 2, a.d = 3, e = 4, a.f = 5}" the third a is filled from the first entry.
    // Without this update that entry would still hold b alone, and d would be lost.
    if (first != nullptr) *first = map;
    dotted_path_.pop_back();
    --frame.open_dotted;
  }
  return true;
}

bool TomlScanner::closeContainer() {
  // The prefix maps lie above the table in the builder, so they must be closed first; otherwise
  // End would close one of them in place of the table. The frame is still needed for this and is
  // popped last.
  if (frames_.back().table && !closeDotted(0)) return false;
  finished_ = builder_->End();
  frames_.pop_back();
  return true;
}

}  // namespace quillet::configstore
