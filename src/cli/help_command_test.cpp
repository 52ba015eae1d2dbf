/*
 * Compares the text that QuoteWordList builds with exact expected strings, without running a
 * command.
 */
#include "cli/help_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::cli {
namespace {

TEST(QuoteWordListTest, BackquotesWhereTheWordCanStandThere) {
  // The bytes c2 85 are valid UTF-8 but decode to the control character U+0085, so that word is
  // quoted, while c3 a9 stays between backquotes.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "[]"},
      {{"bogus"}, "[`bogus`]"},
      {{"a", "b"}, "[`a` `b`]"},
      {{""}, "[``]"},
      {{"a b\t\"c\"\\"}, "[`a b\t\"c\"\\`]"},
      {{"\xc3\xa9"}, "[`\xc3\xa9`]"},
      {{"a`b"}, "[\"a`b\"]"},
      {{"a\nb", "ok"}, "[\"a\\nb\" `ok`]"},
      {{"\x7f"}, "[\"\\x7f\"]"},
      {{"\xc2\x85"}, "[\"\\u0085\"]"},
      {{"\xff"}, "[\"\\xff\"]"},
      {{"\xef\xbb\xbf"}, "[\"\\ufeff\"]"},
  };
  for (const auto& [words, quoted] : cases) EXPECT_EQ(QuoteWordList(words), quoted);
}

}  // namespace
}  // namespace quillet::cli
