// JsonScanner: the tokens of JSON text (RFC 8259) over a tree's padded
// source: blanks, strings, numbers and the three literals. It builds scalar
// nodes but no containers; the JSON reader and the JSON form of HCL put the
// structure together. The source is followed by zero padding, so scans may
// look a few words ahead, and a zero byte at the end stops every scan.
#ifndef QUILLET_CONFIGSTORE_JSON_SCANNER_H_
#define QUILLET_CONFIGSTORE_JSON_SCANNER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/position.h"
#include "configstore/value.h"

namespace quillet::configstore {

// The double nearest to `number`, a decimal number the caller has checked
// (optional "-", digits, optional fraction and exponent). False when it is
// too large for a double; one too small becomes zero of its sign.
bool DecimalToDouble(std::string_view number, double* out);

enum class JsonNumbers {
  kFloat,       // every number is a floating-point number
  kWholeAsInt,  // one without fraction or exponent is a whole number ("int")
};

class JsonScanner {
 public:
  // Scans tree->source(); text that needs no decoding stays a view into it,
  // decoded text is copied into `*tree`, which must outlive the scanner.
  explicit JsonScanner(Tree* tree, JsonNumbers numbers = JsonNumbers::kFloat);
  JsonScanner(const JsonScanner&) = delete;
  JsonScanner& operator=(const JsonScanner&) = delete;

  // From now on every string is copied into the tree, and every `step` bytes
  // (at least a page) the memory of the source behind the position goes back
  // to the system (Tree::ReleaseSource), so a large file does not stay in
  // memory twice, as source and as tree. Fault positions stay exact.
  void CopyTextAndRelease(size_t step);

  // The byte at the position (a zero byte at the end) and moving past it.
  char Peek() const { return *p_; }
  void Advance() { ++p_; }
  bool AtEnd() const { return p_ == end_; }
  // The position as an offset into the source.
  size_t Offset() const { return static_cast<size_t>(p_ - begin_); }
  // Whether the text at the position starts with `word`.
  bool LooksAt(std::string_view word) const;
  void Skip(size_t bytes) { p_ += bytes; }
  // Moves past blanks: space, tab, line feed, carriage return. Called
  // between every two tokens, so the common case (no blank) stays inline.
  void SkipSpace() {
    char c = *p_;
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') skipBlanks();
  }

  // Each Scan starts at the first byte of its token and, on success, leaves
  // the position after it. On failure it returns false and Fault() says
  // what and where.
  // At '"': a string. Invalid UTF-8 and unpaired surrogates become U+FFFD.
  bool ScanString(Node* out);
  // At '"' of a member name: ScanString, except that once text is copied
  // (CopyTextAndRelease) a name equal to a recent one shares its copy.
  bool ScanMemberName(Node* out);
  // At '-' or a digit: a number, of the kind the scanner was made for. A
  // whole number outside the signed 64-bit range is an error.
  bool ScanNumber(Node* out);
  // A string, number, true, false or null.
  bool ScanScalar(Node* out);

  // Records a fault at the position (or at `at`); returns false.
  bool Fail(std::string_view what) { return FailAt(p_, what); }
  bool FailAt(const char* at, std::string_view what);
  bool FailAtOffset(size_t offset, std::string_view what) { return FailAt(begin_ + offset, what); }
  // The first recorded fault as "LINE:COLUMN: what".
  const std::string& Fault() const { return fault_; }

 private:
  void skipBlanks();
  bool scanLiteral(std::string_view word, Node node, Node* out);
  bool scanStringCopy(const char* start, const char* p, Node* out);
  bool decodeEscape(const char** at);
  bool failInString(const char* p);

  bool wholeNumber(const char* start, const char* end, bool negative, Node* out);
  void releaseBehind();
  Node keep(std::string_view text);
  base::TextPosition positionOf(const char* at) const;

  Tree* tree_;
  JsonNumbers numbers_;
  const char* begin_;
  const char* end_;
  const char* p_;
  std::string decoded_;
  std::string fault_;
  // Releasing the source: every `release_step_` bytes, up to the start of
  // the token being scanned. The lines before `counted_` were counted before
  // their bytes went: `counted_lines_` line feeds, the last line starting at
  // `counted_line_start_`.
  size_t release_step_ = 0;
  const char* next_release_ = nullptr;
  size_t counted_ = 0;
  size_t counted_lines_ = 0;
  size_t counted_line_start_ = 0;
  // Copies of recent member names by hash, one per slot, while naming_.
  // A slot keeps the hash's upper half, so a name that differs from the
  // cached one is told apart without reading the cached copy, which lies
  // anywhere in the tree.
  static constexpr size_t kNameCache = 4096;
  struct CachedName {
    std::string_view text;
    uint32_t check = 0;
    bool matched = false;
  };
  std::vector<CachedName> names_;
  bool naming_ = false;
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_JSON_SCANNER_H_
