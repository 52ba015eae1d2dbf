// The process environment as an EnvironmentLookup.
#include "base/environment.h"

extern char** environ;

namespace quillet::base {
namespace {

// The value part of the entry "NAME=VALUE" when NAME is `name`, else null.
const char* valueIfNamed(const char* entry, std::string_view name) {
  size_t i = 0;
  while (i < name.size() && entry[i] != '=' && entry[i] != '\0' && entry[i] == name[i]) ++i;
  return i == name.size() && entry[i] == '=' ? entry + i + 1 : nullptr;
}

}  // namespace

EnvironmentLookup ProcessEnvironment() {
  return [](std::string_view name) -> std::optional<std::string_view> {
    if (name.empty()) return std::nullopt;
    // Each entry is compared in place up to its first "=", so a call costs no
    // more than the entries' length however long the name is, and callers may
    // try every leading part of a long key. A name holding "=" or a NUL byte
    // never matches, since no entry's name holds either (getenv would answer
    // "A=B" with part of A's value). The first entry of the name wins, as with
    // getenv.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      if (const char* value = valueIfNamed(*entry, name)) return std::string_view(value);
    }
    return std::nullopt;
  };
}

}  // namespace quillet::base
