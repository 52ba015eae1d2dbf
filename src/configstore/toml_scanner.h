// TomlScanner: the lexical half of the TOML reader. It walks the source once,
// front to back, and gives the reader what a TOML 1.0 document is made of:
// blanks, comments and line ends between statements, keys (bare, quoted,
// dotted) and values. Scalars come back as finished nodes; arrays and inline
// tables are built through a TreeBuilder with an explicit stack of their own,
// so their nesting depth never reaches the C++ stack and the shared depth
// limit applies. The scanner knows nothing of tables: where a key lands is
// the reader's business (toml_reader.cpp).
#ifndef QUILLET_CONFIGSTORE_TOML_SCANNER_H_
#define QUILLET_CONFIGSTORE_TOML_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "configstore/tree_builder.h"
#include "configstore/value.h"

namespace quillet::configstore {

// Byte classes that both files of the scanner use.
namespace toml_bytes {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }
inline bool isBinaryDigit(char c) { return c == '0' || c == '1'; }

// Keys, number tokens and strings are read a byte at a time, so their
// classes are looked up in one table rather than tested by a chain of ranges.
inline constexpr uint8_t kBareKeyClass = 1;
inline constexpr uint8_t kTokenClass = 2;
inline constexpr uint8_t kEndsBasicTextClass = 4;    // '"', '\\' or a control character
inline constexpr uint8_t kEndsLiteralTextClass = 8;  // '\'' or a control character
struct ByteClasses {
  uint8_t of[256] = {};
  constexpr ByteClasses() {
    for (int c = 0; c < 256; ++c) {
      bool bare = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
      bool token = bare || c == '.' || c == ':' || c == '+';
      bool control = (c < 0x20 && c != '\t') || c == 0x7F;
      of[c] = static_cast<uint8_t>((bare ? kBareKeyClass : 0) | (token ? kTokenClass : 0) |
                                   (control || c == '"' || c == '\\' ? kEndsBasicTextClass : 0) |
                                   (control || c == '\'' ? kEndsLiteralTextClass : 0));
    }
  }
};
inline constexpr ByteClasses kByteClasses;

inline bool isBareKeyByte(char c) {
  return (kByteClasses.of[static_cast<unsigned char>(c)] & kBareKeyClass) != 0;
}

// Bytes that may stand in a number, a boolean, a date or a time.
inline bool isTokenByte(char c) {
  return (kByteClasses.of[static_cast<unsigned char>(c)] & kTokenClass) != 0;
}

// Bytes that a one-line string's text runs up to.
inline bool endsBasicText(char c) {
  return (kByteClasses.of[static_cast<unsigned char>(c)] & kEndsBasicTextClass) != 0;
}
inline bool endsLiteralText(char c) {
  return (kByteClasses.of[static_cast<unsigned char>(c)] & kEndsLiteralTextClass) != 0;
}

// Control characters, which TOML allows in text only as tab (and as line
// ends in multi-line strings).
inline bool isControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

inline int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace toml_bytes

// A dotted key: its elements (views into the tree's source or copies in the
// tree, so they may become keys of the tree) and where each one starts.
struct TomlKey {
  std::vector<std::string_view> parts;
  std::vector<size_t> offsets;
  void clear() {
    parts.clear();
    offsets.clear();
  }
};

class TomlScanner {
 public:
  // Scans tree->source(); `*tree` must outlive the scanner, and the nodes and
  // keys it returns live in the tree.
  explicit TomlScanner(Tree* tree);
  TomlScanner(const TomlScanner&) = delete;
  TomlScanner& operator=(const TomlScanner&) = delete;

  // Checks that the whole source is UTF-8 and skips a leading byte-order
  // mark. False (with the fault set) otherwise. Call once, first.
  bool Start();

  size_t offset() const { return pos_; }
  bool AtEnd() const { return pos_ >= size_; }
  // The byte at the current offset; 0 at the end.
  char Peek() const { return pos_ < size_ ? text_[pos_] : '\0'; }
  // The byte `ahead` bytes further on; 0 past the end.
  char PeekAt(size_t ahead) const { return pos_ + ahead < size_ ? text_[pos_ + ahead] : '\0'; }
  void Advance(size_t bytes = 1) { pos_ += bytes; }

  // Skips spaces and tabs.
  void SkipBlanks();
  // Skips blanks, comments and line ends up to the next statement or the end.
  bool SkipEmptyLines();
  // After a statement: blanks, an optional comment, then a line end or the
  // end of the file. False when something else follows.
  bool EndOfStatement();

  // Reads a dotted key up to (not including) the first character after it
  // and its trailing blanks. False with the fault set on a malformed key.
  bool ScanKey(TomlKey* key);
  // Reads a value into *value. Arrays and inline tables are built with
  // `*builder`, which must be ready for a value (PathBuilder::ValueBuilder:
  // its depth counts the levels above, so the shared limit holds for the
  // whole tree) and must settle a repeated key by kLaterWinsInPlace, which a
  // reopened dotted map of an inline table relies on; this scanner refuses
  // every other repeat itself.
  bool ScanValue(TreeBuilder* builder, Node* value);

  // Sets the fault "expected WHAT, found ..." at the current offset.
  bool Expected(std::string_view what) {
    return fail("expected " + std::string(what) + ", found " + found());
  }
  // Sets the fault at `at` and returns false, for the reader's own checks.
  bool Fail(size_t at, std::string what);
  size_t fault_offset() const { return fault_offset_; }
  const std::string& fault() const { return fault_; }

 private:
  enum class FrameState { kFirst, kNeedItem, kAfterItem };
  // An open array or inline table. An inline table's dotted keys keep the
  // maps of their prefix open in the builder (open_dotted of them, whose
  // names are the top of dotted_path_) until a key with another prefix.
  struct Frame {
    bool table;
    FrameState state;
    size_t open_dotted;
    size_t offset;  // of the opening bracket, for a fault at the end
  };

  bool fail(std::string what) { return Fail(pos_, std::move(what)); }
  // The byte or character at the current offset, as a message names it.
  std::string found() const;
  bool skipComment();
  bool lineEnd();
  bool isNewline() const;

  bool scanQuotedKeyPart(TomlKey* key);
  bool scanScalar(Node* value);
  bool scanContainers(Node* value);
  bool openContainer();
  bool stepArray(Frame* frame, bool* item);
  bool stepTable(Frame* frame, bool* item);
  bool tableKey();
  bool closeDotted(size_t keep);
  bool closeContainer();

  // Strings: *value views into the source where nothing needed decoding.
  bool scanString(Node* value, bool allow_multiline);
  bool scanBasic(std::string_view* out);
  bool scanLiteral(std::string_view* out);
  bool scanMultilineBasic(std::string_view* out);
  bool scanMultilineLiteral(std::string_view* out);
  bool scanEscape(std::string* out);
  bool checkTextByte(unsigned char c, bool multiline);

  // Numbers, booleans, dates and times: the token runs to the next byte that
  // cannot be part of one.
  bool scanToken(Node* value);
  // The most common token, a decimal integer short enough not to overflow,
  // read in one pass; false (nothing read) for any other token.
  bool scanShortDecimal(Node* value);
  bool scanNumber(std::string_view token, size_t at, Node* value);
  bool scanInteger(std::string_view digits, int base, bool negative, size_t at, Node* value);
  bool scanFloat(std::string_view token, size_t at, Node* value);
  bool scanDateTime(std::string_view token, size_t at, Node* value);

  Tree* tree_;
  const char* text_;
  size_t size_;
  size_t pos_ = 0;
  TreeBuilder* builder_ = nullptr;  // of the value being read
  Node finished_;                   // the outermost container, once closed
  std::vector<Frame> frames_;
  std::vector<std::string_view> dotted_path_;
  // Maps that dotted keys inside the current inline value made, by the
  // address of their entries: only those may take further dotted keys.
  std::unordered_set<const Entry*> dotted_maps_;
  // Entries copied to reopen such a map, against the budget below.
  size_t reopened_ = 0;
  size_t reopen_budget_;
  TomlKey key_;  // scratch for keys inside inline tables
  std::string scratch_;
  std::string fault_;
  size_t fault_offset_ = 0;
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_TOML_SCANNER_H_
