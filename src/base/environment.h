// Environment lookups passed as values, so that code which reads variables
// (the store's overrides, the dotenv and properties readers) can be run
// in-process by tests with an environment of their own.
#ifndef QUILLET_BASE_ENVIRONMENT_H_
#define QUILLET_BASE_ENVIRONMENT_H_

#include <functional>
#include <optional>
#include <string_view>

namespace quillet::base {

// The value of the variable `name`, or nullopt when it is unset (or no
// variable can have that name). The view stays valid until the environment
// it reads from changes.
using EnvironmentLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

// The process environment, read at each call.
EnvironmentLookup ProcessEnvironment();

}  // namespace quillet::base

#endif  // QUILLET_BASE_ENVIRONMENT_H_
