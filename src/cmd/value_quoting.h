// Writing a value between the double quotes of an export line so that a
// shell reads back exactly its bytes and runs none of them, also in a locale
// whose characters span several bytes (GB18030, GBK, BIG5, BIG5-HKSCS,
// Shift_JIS, EUC-JP, EUC-KR, EUC-TW, JOHAB, GB2312) and whatever the value
// holds.
#ifndef QUILLET_CMD_VALUE_QUOTING_H_
#define QUILLET_CMD_VALUE_QUOTING_H_

#include <string_view>

#include "base/output.h"

namespace quillet::cmd {

// Writes `value` for use between double quotes: \, ", $ and ` get a
// backslash before them. Where a byte of 0x80 or above is followed by a
// digit, a NUL or a character that takes a backslash, and where the bytes
// 0x8E, 0xA1-0xB0 are followed by a byte below 0x80 or end the value, the
// quotes are closed and reopened ("") between the two bytes. A value with no
// byte of 0x80 or above is written as it is apart from the backslashes. NUL
// bytes are written as they are: bash and dash drop them while reading, zsh
// keeps them.
void WriteDoubleQuotedValue(std::string_view value, base::Output& out);

}  // namespace quillet::cmd

#endif  // QUILLET_CMD_VALUE_QUOTING_H_
