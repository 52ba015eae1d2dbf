#include "base/environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "test_support.h"

namespace quillet::base {
namespace {

using testing::ScopedVariable;

TEST(ProcessEnvironmentTest, ReadsTheProcessAtEachCall) {
  EnvironmentLookup environment = ProcessEnvironment();
  {
    ScopedVariable set("QUILLET_TEST_VARIABLE", "value");
    EXPECT_EQ(environment("QUILLET_TEST_VARIABLE"), std::optional<std::string_view>("value"));
    ScopedVariable empty("QUILLET_TEST_VARIABLE", "");
    EXPECT_EQ(environment("QUILLET_TEST_VARIABLE"), std::optional<std::string_view>(""));
  }
  EXPECT_EQ(environment("QUILLET_TEST_VARIABLE"), std::nullopt);
}

// Asked directly, the C library would find part of the value of
// QUILLET_TEST_VARIABLE for a name with "=", and the variable itself for a
// name cut at its NUL.
TEST(ProcessEnvironmentTest, NamesNoVariableCanHaveFindNothing) {
  ScopedVariable set("QUILLET_TEST_VARIABLE", "B=value");
  EnvironmentLookup environment = ProcessEnvironment();
  EXPECT_EQ(environment(""), std::nullopt);
  EXPECT_EQ(environment("QUILLET_TEST_VARIABLE=B"), std::nullopt);
  EXPECT_EQ(environment(std::string_view("QUILLET_TEST_VARIABLE\0B", 23)), std::nullopt);
}

// Only the whole name matches: neither a leading part of a variable's name
// nor a name that runs on past it.
TEST(ProcessEnvironmentTest, MatchesWholeNamesOnly) {
  ScopedVariable set("QUILLET_TEST_VARIABLE", "value");
  EnvironmentLookup environment = ProcessEnvironment();
  EXPECT_EQ(environment("QUILLET_TEST_VARIABL"), std::nullopt);
  EXPECT_EQ(environment("QUILLET_TEST_VARIABLEX"), std::nullopt);
  EXPECT_EQ(environment(std::string(100000, 'Q')), std::nullopt);
}

}  // namespace
}  // namespace quillet::base
