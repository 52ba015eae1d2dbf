// Finding real shells for tests that check our output in them. Outside CI a
// missing shell skips the test with a message; in CI (QUILLET_CI set) the
// set-up step installs every shell, so a missing one fails the test.
#ifndef QUILLET_TESTS_SHELL_SUPPORT_H_
#define QUILLET_TESTS_SHELL_SUPPORT_H_

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quillet::testing {

// The full path of `name` found on PATH, or empty.
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// `text` as one single-quoted shell word, whatever bytes it holds.
inline std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline bool InCi() {
  const char* ci = std::getenv("QUILLET_CI");
  return ci != nullptr && *ci != '\0';
}

}  // namespace quillet::testing

// Sets `var` to the path of program `name`, or skips (fails in CI) the test.
#define QUILLET_REQUIRE_PROGRAM(var, name)                                         \
  std::string var = ::quillet::testing::FindProgram(name);                         \
  if (var.empty()) {                                                               \
    if (::quillet::testing::InCi()) FAIL() << (name) << " is not installed";       \
    GTEST_SKIP() << (name) << " is not installed; tools/bootstrap.sh installs it"; \
  }

#endif  // QUILLET_TESTS_SHELL_SUPPORT_H_
