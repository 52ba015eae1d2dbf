// Running a reader in-process on a text, with an environment of the test's
// own, for the unit tests of readers that expand environment references.
#ifndef QUILLET_TESTS_READER_TEST_SUPPORT_H_
#define QUILLET_TESTS_READER_TEST_SUPPORT_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "configstore/readers.h"
#include "configstore/value.h"
#include "tree_dump.h"

namespace quillet::testing {

using Variables = std::map<std::string, std::string>;

// Reads `text` with `read`, the environment holding exactly `variables`;
// with `fold_keys` as the store reads.
inline ParsedTree ReadText(configstore::ReadFunction read, std::string_view text,
                           const Variables& variables = {}, bool fold_keys = false) {
  configstore::ReaderOptions options;
  options.fold_keys = fold_keys;
  options.environment = [&variables](std::string_view name) -> std::optional<std::string_view> {
    auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  return ParseText(text, [&](configstore::Tree* tree) { return read(tree, options); });
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_READER_TEST_SUPPORT_H_
