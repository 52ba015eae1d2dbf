// The process environment as an EnvironmentLookup.
#include "base/environment.h"

#include <cstdlib>
#include <string>

namespace quillet::base {

EnvironmentLookup ProcessEnvironment() {
  return [](std::string_view name) -> std::optional<std::string_view> {
    // getenv cannot ask for these: "A=B" would look up "A", "A\0B" would too.
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) {
      return std::nullopt;
    }
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
  };
}

}  // namespace quillet::base
