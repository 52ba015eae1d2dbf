// HclScanner: the tokens of HCL version 1 native syntax over a tree's padded
// source: identifiers, quoted strings, heredocs, numbers, booleans and
// punctuation, with blanks and the three comment forms skipped. It decodes
// literals into nodes but knows nothing of structure; the HCL reader puts
// the tree together. The source must already be known to be UTF-8 without
// zero bytes (CheckHclText), so the zero padding after it marks the end.
#ifndef QUILLET_CONFIGSTORE_HCL_SCANNER_H_
#define QUILLET_CONFIGSTORE_HCL_SCANNER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "configstore/value.h"

namespace quillet::configstore {

enum class HclToken : uint8_t {
  kEnd,         // the end of the input
  kIdentifier,  // value(): its text
  kString,      // value(): the decoded text
  kHeredoc,     // value(): the text of its lines
  kWhole,       // value(): a whole number of type "int"
  kFloat,       // value(): a floating-point number
  kBool,        // value(): true or false
  kAssign,      // =
  kComma,
  kLeftBrace,
  kRightBrace,
  kLeftBracket,
  kRightBracket,
};

// Checks that `text` is UTF-8 without zero bytes; otherwise returns false
// and sets *fault to "LINE:COLUMN: what" for the first offending byte.
bool CheckHclText(std::string_view text, std::string* fault);

// Whether `text` is a whole number as HCL writes one (an optional sign, then
// decimal digits, 0x or 0X and hexadecimal digits, or 0 and octal digits)
// that fits 64 signed bits; its value goes to *out.
bool ParseHclWhole(std::string_view text, int64_t* out);

class HclScanner {
 public:
  // Scans tree->source(); text that needs no decoding stays a view into it,
  // decoded text is copied into `*tree`, which must outlive the scanner.
  explicit HclScanner(Tree* tree);
  HclScanner(const HclScanner&) = delete;
  HclScanner& operator=(const HclScanner&) = delete;

  // Moves to the next token, past blanks and comments. False on a fault,
  // which Fault() then describes.
  bool Next();

  HclToken token() const { return token_; }
  // The literal or identifier of the current token (null for punctuation).
  const Node& value() const { return value_; }
  // The current token as written in the source.
  std::string_view written() const { return {start_, static_cast<size_t>(p_ - start_)}; }

  // Records a fault at the start of the current token; returns false.
  bool Fail(std::string_view what) { return failAt(start_, what); }
  // The first recorded fault as "LINE:COLUMN: what".
  const std::string& Fault() const { return fault_; }

 private:
  bool skipBlanksAndComments();
  bool scanIdentifier();
  bool scanNumber();
  bool scanString();
  bool scanStringCopy(const char* from);
  bool decodeEscape(const char** at);
  bool scanHeredoc();
  bool failAt(const char* at, std::string_view what);

  Tree* tree_;
  const char* begin_;
  const char* end_;
  const char* p_;      // after the current token
  const char* start_;  // the current token's first byte
  HclToken token_ = HclToken::kEnd;
  Node value_;
  std::string decoded_;
  std::string fault_;
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_HCL_SCANNER_H_
