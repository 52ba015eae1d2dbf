// Compiling multibyte locales for tests that run real shells in them: a
// locale of the C locale's data with a chosen character set, made with
// localedef into a directory that LOCPATH then names.
#ifndef QUILLET_TESTS_LOCALE_SUPPORT_H_
#define QUILLET_TESTS_LOCALE_SUPPORT_H_

#include <fstream>
#include <ostream>
#include <string>

#include "program_runner.h"
#include "shell_support.h"

namespace quillet::testing {

struct LocaleCase {
  const char* name;
  const char* charmap;
  bool short_charmap = false;  // compile a copy with the characters of one and two bytes only
};

inline void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.charmap; }

// GB18030 maps all of Unicode, most of it in four-byte sequences, and
// compiling them all takes localedef half a minute. How a program splits
// bytes into characters comes from the converter that the code set name
// selects, not from this table, so a copy without the four-byte characters
// and without the widths (which name them) splits bytes the same way.
// Writes that copy of `charmap` to `path`; returns why it could not.
inline std::string WriteShortCharmap(const std::string& charmap, const std::string& path) {
  std::string gzip = FindProgram("gzip");
  if (gzip.empty()) return "gzip is not installed";
  RunResult full = RunProgram(gzip, {"-dc", "/usr/share/i18n/charmaps/" + charmap + ".gz"});
  if (full.status != 0) return "cannot read charmap " + charmap + ": " + full.err;
  std::string kept;
  bool in_widths = false;
  size_t start = 0;
  while (start < full.out.size()) {
    size_t end = full.out.find('\n', start);
    if (end == std::string::npos) end = full.out.size();
    std::string line = full.out.substr(start, end - start);
    start = end + 1;
    if (line == "WIDTH" || line == "END WIDTH") {
      in_widths = line == "WIDTH";
      continue;
    }
    size_t bytes = 0;
    for (size_t at = line.find("/x"); at != std::string::npos; at = line.find("/x", at + 2)) {
      ++bytes;
    }
    if (!in_widths && (line.empty() || line[0] != '<' || bytes <= 2)) kept += line + "\n";
  }
  std::ofstream(path, std::ios::binary) << kept;
  return "";
}

// Compiles locale `name` for `locale_case` into `dir` and checks that a
// program run with LOCPATH=`dir` sees its character set. Returns why it
// could not.
inline std::string CompileLocale(const std::string& dir, const std::string& name,
                                 const LocaleCase& locale_case) {
  std::string localedef = FindProgram("localedef");
  std::string locale = FindProgram("locale");
  if (localedef.empty() || locale.empty()) return "localedef or locale is not installed";
  std::string charmap = locale_case.charmap;
  if (locale_case.short_charmap) {
    std::string why = WriteShortCharmap(charmap, dir + "/" + charmap);
    if (!why.empty()) return why;
    charmap = dir + "/" + charmap;
  }
  // Shift_JIS puts the yen sign at 0x5C; the warning about that is expected.
  RunResult made =
      RunProgram(localedef, {"--no-warnings=ascii", "-i", "C", "-f", charmap, dir + "/" + name});
  if (made.status != 0) {
    return "localedef cannot make a " + std::string(locale_case.charmap) +
           " locale (package locales): " + made.err;
  }
  RunOptions options;
  options.clear_env = true;
  options.env["LOCPATH"] = dir;
  options.env["LC_ALL"] = name;
  RunResult seen = RunProgram(locale, {"charmap"}, options);
  if (seen.out != locale_case.charmap + std::string("\n")) {
    return "the compiled locale gives charmap " + seen.out + seen.err;
  }
  return "";
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_LOCALE_SUPPORT_H_
