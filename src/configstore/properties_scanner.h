// The scanner of the Java properties reader: it turns the file's text into
// records of key, key path, value and position, one per logical line, with
// continuations joined and escapes decoded. The common line, one physical
// line without a backslash, is taken in one pass over its bytes, which also
// splits its key and notes whether its value holds a reference; a line with
// a backslash, which may continue on the next lines or hold escapes, is
// joined and decoded apart. Both yield the same record for the same text.
#ifndef QUILLET_CONFIGSTORE_PROPERTIES_SCANNER_H_
#define QUILLET_CONFIGSTORE_PROPERTIES_SCANNER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/position.h"
#include "configstore/line_reader.h"
#include "configstore/value.h"

namespace quillet::configstore {

// One key and its value. The texts view into the tree's source or memory;
// `path` is valid until the next call of PropertiesScanner::Next.
struct PropertiesRecord {
  std::string_view key;                                 // decoded
  std::string_view value;                               // decoded, references not yet expanded
  const std::vector<std::string_view>* path = nullptr;  // key split on the delimiter
  base::TextPosition at;                                // where the key begins
  bool refers = false;                                  // the value holds "${"
};

class PropertiesScanner {
 public:
  // `*tree` must outlive the scanner; decoded texts are copied into its memory.
  PropertiesScanner(Tree* tree, std::string_view key_delimiter);

  // Sets *record to the next record and returns true; false at the end of
  // the source or at a fault, which fault() then holds ("LINE:COLUMN: what").
  bool Next(PropertiesRecord* record);
  const std::string& fault() const { return fault_; }

 private:
  bool scanLine(PropertiesRecord* record, bool* found);
  bool scanPlain(size_t body, PropertiesRecord* record);
  size_t scanPlainKey(size_t at);
  bool scanPlainValue(size_t at, size_t* end, bool* refers);
  size_t findClass(size_t at, uint8_t classes) const;
  size_t separatorEnd(size_t at) const;
  size_t skipBlanks(size_t at) const;
  size_t lineEnd(size_t at) const;
  size_t pastLineEnd(size_t end) const;
  base::TextPosition positionAt(size_t at) const;

  bool scanEscaped(size_t body, PropertiesRecord* record);
  bool nextLine(SourceLine* line);
  bool joinContinuations(SourceLine line);
  bool parseLogicalLine(PropertiesRecord* record);
  bool decode(size_t begin, size_t end, std::string_view* out);
  void appendUnit(int32_t unit, int32_t* high_surrogate);
  void flushSurrogate(int32_t* high_surrogate);

  Tree* tree_;
  std::string_view source_;
  std::string_view delimiter_;
  std::array<uint8_t, 256> classes_{};  // the byte classes below, by byte
  size_t next_ = 0;                     // start of the next unread physical line
  size_t line_start_ = 0;               // start of the current physical line
  size_t number_ = 0;                   // of the current physical line
  LogicalLine logical_;
  std::string decoded_;
  std::vector<std::string_view> path_;
  std::string fault_;
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_PROPERTIES_SCANNER_H_
