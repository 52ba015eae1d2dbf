// The checks of a YAML source before the library reads it: a scan for NUL
// and invalid UTF-8 that skips plain ASCII eight bytes at a time, and a scan
// of the first document's directive lines.
#include "configstore/yaml_input_checks.h"

#include <algorithm>
#include <cstdint>

#include "base/byte_words.h"
#include "base/text.h"

namespace quillet::configstore {
namespace {

// The first position from `at` on, in steps of eight bytes, whose eight bytes
// are not all ASCII and non-zero, or the end: most YAML is ASCII, and this
// spares the byte-wise test below most of it.
size_t endOfPlainAscii(std::string_view text, size_t at) {
  while (text.size() - at >= sizeof(uint64_t)) {
    if (base::MarkZeroOrHigh(base::LoadWord(text.data() + at)) != 0) return at;
    at += sizeof(uint64_t);
  }
  return at;
}

bool isTagDirective(std::string_view line) {
  return line.starts_with("%TAG") && (line.size() == 4 || line[4] == ' ' || line[4] == '\t');
}

}  // namespace

size_t FirstForbiddenInYaml(std::string_view text, const char** what) {
  for (size_t at = 0; at < text.size();) {
    at = endOfPlainAscii(text, at);
    if (at == text.size()) break;
    auto c = static_cast<unsigned char>(text[at]);
    if (c == 0) {
      *what = "a NUL character is not allowed in YAML";
      return at;
    }
    if (c < 0x80) {
      ++at;
      continue;
    }
    size_t length = 1;
    if (base::DecodeRune(text.substr(at), &length) < 0) {
      *what = "invalid UTF-8";
      return at;
    }
    at += length;
  }
  return std::string_view::npos;
}

size_t ExcessYamlDirective(std::string_view text, std::string* what) {
  size_t directives = 0;
  for (size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0; at < text.size();) {
    size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (line.starts_with('%')) {
      if (line.size() > kMaxDirectiveLength) {
        *what = "a directive longer than " + std::to_string(kMaxDirectiveLength) + " bytes";
        return at;
      }
      if (isTagDirective(line) && ++directives > kMaxTagDirectives) {
        *what =
            "more than " + std::to_string(kMaxTagDirectives) + " %TAG directives in one document";
        return at;
      }
    } else if (size_t first = line.find_first_not_of(" \t");
               first != std::string_view::npos && line[first] != '#') {
      return std::string_view::npos;
    }
    at = end + 1;
  }
  return std::string_view::npos;
}

}  // namespace quillet::configstore
