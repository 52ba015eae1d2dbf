// The checks a YAML source passes before libfyaml is given it: bytes the
// library mishandles (NUL, invalid UTF-8) and directives that would make it
// take quadratic time (too many %TAG directives, too long a directive line).
// Each finds the first offending place, so the reader can refuse the file
// with "LINE:COLUMN: what" instead of hanging or reading it wrong.
#ifndef QUILLET_CONFIGSTORE_YAML_INPUT_CHECKS_H_
#define QUILLET_CONFIGSTORE_YAML_INPUT_CHECKS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::configstore {

// libfyaml 0.7.12 takes time quadratic in the number of %TAG directives of
// a document: 40,000 take seconds. Real files have a handful, so a document
// with more than this many fails before the library sees it.
inline constexpr size_t kMaxTagDirectives = 100;

// libfyaml 0.7.12 also takes time quadratic in the length of a directive
// line (it finds each character from the line's start): one of 80,000
// bytes takes 15 s. Real directives are short, so a longer one fails before
// the library sees it.
inline constexpr size_t kMaxDirectiveLength = 1024;

// Where the source first holds a byte the library cannot be given, with
// what is wrong there in *what, or npos. libfyaml 0.7.12 loops forever on
// invalid UTF-8 in a directive and silently ends the input at a NUL byte, so
// both are refused before it sees them (YAML text is Unicode and has no
// NUL). This also refuses UTF-16 and UTF-32 text, which the library reads as
// an empty stream.
size_t FirstForbiddenInYaml(std::string_view text, const char** what);

// Where the first directive the library must not be given begins, or npos,
// with what is wrong with it in *what: one past kMaxTagDirectives %TAG
// directives, or longer than kMaxDirectiveLength. The directives the library
// reads are those of the first document: lines that start with "%", among
// blank and comment lines, up to the first other line (its "---" or its
// content). It never reaches those of later documents, since only the first
// is read.
size_t ExcessYamlDirective(std::string_view text, std::string* what);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_YAML_INPUT_CHECKS_H_
