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

namespace quillet::testing {

using Variables = std::map<std::string, std::string>;

struct ParsedTree {
  base::Status status;
  std::unique_ptr<configstore::Tree> tree;
};

// Reads `text` with `read`, the environment holding exactly `variables`.
inline ParsedTree ReadText(configstore::ReadFunction read, std::string_view text,
                           const Variables& variables = {}) {
  ParsedTree parsed{base::Status(),
                    std::make_unique<configstore::Tree>(configstore::SourceBuffer::Copy(text))};
  configstore::ReaderOptions options;
  options.environment = [&variables](std::string_view name) -> std::optional<std::string_view> {
    auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  parsed.status = read(parsed.tree.get(), options);
  return parsed;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_READER_TEST_SUPPORT_H_
