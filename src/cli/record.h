// Comma-separated records in the format of RFC 4180, as used by text-list flag
// values: `-s a,b` and `-s '"x,y"'`. A text holds one record: a line break
// outside quotes ends it, and only blanks may follow.
#ifndef QUILLET_CLI_RECORD_H_
#define QUILLET_CLI_RECORD_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace quillet::cli {

// Reads the first record of `text` into *fields (replacing what it held).
// Fields are separated by ","; a field that begins with a double quote runs to
// the matching closing quote and may hold commas, line breaks and `""` (one
// quote). Blanks around fields stay part of them. A line break ("\n" or
// "\r\n") outside quotes ends the record; after it only blanks, tabs and line
// breaks may follow, and any other text is a fault ("a line break ends the
// list; separate values with commas") rather than being dropped. An empty text
// gives no fields at all.
//
// On a malformed record *fields is left empty and the error reads
// "parse error on line L, column C: FAULT", where L and C are the 1-based line
// and byte column at which the fault was found.
base::Status ReadRecord(std::string_view text, std::vector<std::string>* fields);

// Writes `fields` as one record without a line break at its end, quoting the
// fields that hold a comma, a double quote or a line-break character.
// ReadRecord(WriteRecord(f)) gives f back, except that a single empty field
// comes back as no fields.
std::string WriteRecord(const std::vector<std::string>& fields);

}  // namespace quillet::cli

#endif  // QUILLET_CLI_RECORD_H_
