#include "configstore/toml_nesting.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace quillet::configstore {
namespace {

// `segments` bare key segments joined by dots.
std::string dotted(size_t segments) {
  std::string key = "k";
  for (size_t i = 1; i < segments; ++i) key += ".k";
  return key;
}

std::string brackets(size_t n) { return std::string(n, '['); }

const char kTooDeep[] = "nesting deeper than 10000 levels";
const char kValuesTooDeep[] = "arrays and inline tables nested deeper than 256 levels";

std::string scan(const std::string& text) {
  base::Status status = CheckTomlNesting(text);
  return status.ok() ? "ok" : status.message();
}

TEST(TomlNestingTest, CountsOnlyBracketsOutsideStringsAndComments) {
  const std::string deep = brackets(300);
  const std::pair<std::string, std::string> cases[] = {
      {"a = \"" + deep + "\"", "ok"},
      {"a = \"\\\"" + deep + "\"", "ok"},
      {"a = '" + deep + "'", "ok"},
      {"a = \"\"\"\n" + deep + "\\\"\"\"\n" + deep + "\"\"\"", "ok"},
      {"a = '''\n[" + deep + "\n'''", "ok"},
      {"a = 1 # " + deep + "\n", "ok"},
      {"a = [ # " + deep + "\n]", "ok"},
      {"\"" + deep + "\" = 1", "ok"},
      {"[\"" + deep + "\"]", "ok"},
      // Siblings do not add up; only what is open at once counts.
      {[] {
         std::string text = "a = [";
         for (int i = 0; i < 300; ++i) text += "[[1], {b = [2]}], ";
         return text + "]";
       }(),
       "ok"},
      // A string in between does not hide the brackets after it.
      {"a = [\"]]]\", " + brackets(256), "1:268: " + std::string(kValuesTooDeep)},
      {"a = '''x''', b = " + brackets(257), "1:274: " + std::string(kValuesTooDeep)},
      {"a = {b = " + brackets(256), "1:265: " + std::string(kValuesTooDeep)},
      // Not TOML: scanned as far as it goes, judged by the parser.
      {"a = \"unclosed\n[b]\nc = [1, 2", "ok"},
      {std::string("a = [\0\0]", 8), "ok"},
      {"]]] = }}} ,,, {{{", "ok"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(scan(in), out) << in.substr(0, 80);
}

TEST(TomlNestingTest, CountsTablesOfHeadersKeysAndBrackets) {
  const std::pair<std::string, std::string> cases[] = {
      // The root and 9999 tables.
      {"[" + dotted(9999) + "]", "ok"},
      {"[" + dotted(10000) + "]", "1:1: " + std::string(kTooDeep)},
      {dotted(10000) + " = 1", "ok"},
      {"\n  " + dotted(10001) + " = 1", "2:3: " + std::string(kTooDeep)},
      // Header, key and brackets add up: 1 + 1 + 9996 + 2 levels.
      {"[t]\n" + dotted(9997) + " = [[]]", "ok"},
      {"[t]\n" + dotted(9997) + " = [[[]]]",
       "2:" + std::to_string(dotted(9997).size() + 6) + ": " + kTooDeep},
      // Keys in inline tables count until the next comma.
      {"a = {" + dotted(9998) + " = 1, b = {}}", "ok"},
      {"a = {" + dotted(9999) + " = {}}",
       "1:" + std::to_string(dotted(9999).size() + 9) + ": " + kTooDeep},
      {"a = {b = 1, " + dotted(10000) + " = 1}", "1:13: " + std::string(kTooDeep)},
      // Each [[...]] segment may be an array of tables: 1 + 2 * 4999.
      {"[[" + dotted(4999) + "]]", "ok"},
      {"[[" + dotted(5000) + "]]", "1:1: " + std::string(kTooDeep)},
      {"[[a]]\n[" + dotted(5001) + "]", "ok"},
      {"[[a.b]]\n[" + dotted(9998) + "]", "2:1: " + std::string(kTooDeep)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(scan(in), out) << in.substr(0, 80);
}

}  // namespace
}  // namespace quillet::configstore
