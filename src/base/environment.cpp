// The process environment as an EnvironmentLookup.
#include "base/environment.h"

#include <cstring>

extern char** environ;

namespace quillet::base {

EnvironmentLookup ProcessEnvironment() {
  return [](std::string_view name) -> std::optional<std::string_view> {
    // No variable is named so: getenv would answer "A=B" with part of A's
    // value, and "A\0B" with A itself.
    if (name.empty() || name.find('=') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    // The entries are compared in place, as getenv does, but without a copy
    // of the name: a call costs no more than the entries' length, however long
    // the name, so callers may try every leading part of a long key. The
    // first entry of the name wins, as with getenv.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const char* text = *entry;
      if (std::strncmp(text, name.data(), name.size()) == 0 && text[name.size()] == '=') {
        return std::string_view(text + name.size() + 1);
      }
    }
    return std::nullopt;
  };
}

}  // namespace quillet::base
