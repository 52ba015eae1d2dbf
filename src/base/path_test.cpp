/*
 * Pins path cleaning, joining and directory extraction with literal inputs and results; being
 * purely lexical, none of the named paths has to exist.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace quillet::base {
namespace {

TEST(CleanPathTest, LexicalRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"./conf//app.json", "conf/app.json"},
      {"a/b/../c.json", "a/c.json"},
      {"../a", "../a"},
      {"../../a/..", "../.."},
      {"a/../..", ".."},
      {"/../a", "/a"},
      {"/a/b/", "/a/b"},
      {"a/./b/.", "a/b"},
      {"a/..", "."},
      {"..", ".."},
      {"/..", "/"},
  };
  // The input is printed on failure, since the row would otherwise be unknown.
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanPath(in), out) << in;
}

TEST(JoinPathTest, JoinsAndCleans) {
  EXPECT_EQ(JoinPath("/home/u", ".quillet.json"), "/home/u/.quillet.json");
  EXPECT_EQ(JoinPath("/", "config.json"), "/config.json");
  EXPECT_EQ(JoinPath("", "config.json"), "config.json");
  // The joined text is "a//../b": the empty element is skipped, then ".." removes "a".
  EXPECT_EQ(JoinPath("a/", "../b"), "b");
}

TEST(DirNameTest, CleanedDirectoryPart) {
  EXPECT_EQ(DirName("app.json"), ".");
  EXPECT_EQ(DirName("/app.json"), "/");
  EXPECT_EQ(DirName("conf//sub/app.json"), "conf/sub");
  // With no "/" to find, this takes the early return and never reaches CleanPath.
  EXPECT_EQ(DirName(""), ".");
}

}  // namespace
}  // namespace quillet::base
