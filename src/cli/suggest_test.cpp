#include "cli/suggest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillet::cli {
namespace {

TEST(EditDistanceTest, CountsByteEdits) {
  struct Case {
    const char* a;
    const char* b;
    size_t distance;
  };
  const Case cases[] = {
      {"", "", 0},
      {"", "abc", 3},
      {"abc", "", 3},
      {"environment", "environment", 0},
      {"enviroment", "environment", 1},    // one deletion
      {"environmentx", "environment", 1},  // one insertion
      {"envirenment", "environment", 1},   // one substitution
      {"nevironment", "environment", 2},   // a swap costs two
      {"kitten", "sitting", 3},
      {"hlp", "help", 1},
      {"Help", "help", 1},   // case counts here; callers lower-case
      {"\xc3\xa9", "e", 2},  // bytes, not characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

std::unique_ptr<Command> group(std::string use) {
  CommandDecl decl;
  decl.use = std::move(use);
  return std::make_unique<Command>(std::move(decl));
}

std::unique_ptr<Command> leaf(std::string use, bool hidden = false) {
  CommandDecl decl;
  decl.use = std::move(use);
  decl.hidden = hidden;
  decl.run = [](Command&, const std::vector<std::string>&, Context&) { return base::Status::Ok(); };
  return std::make_unique<Command>(std::move(decl));
}

// A root with: status, stash (hidden), help (the help command), start,
// group (no run, no sub-commands: not available).
std::unique_ptr<Command> suggestionTree() {
  auto root = group("tool");
  root->AddCommand(leaf("status"));
  root->AddCommand(leaf("stash", true));
  root->SetHelpCommand(root->AddCommand(leaf("help")));
  root->AddCommand(leaf("start [name]"));
  root->AddCommand(group("group"));
  return root;
}

TEST(SuggestCommandsTest, PrefixOrDistanceOverAvailableCommandsInAddedOrder) {
  auto root = suggestionTree();
  struct Case {
    const char* word;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"st", {"status", "start"}},    // prefix of both, in the order added
      {"STATUS", {"status"}},         // case ignored
      {"stat", {"status", "start"}},  // prefix of one, distance 1 of the other
      {"sttus", {"status"}},
      {"stxtux", {"status"}},         // distance 2
      {"sxtxux", {}},                 // distance 3
      {"stas", {"status", "start"}},  // hidden stash (distance 1) is never named
      {"hlp", {}},                    // the help command is never named
      {"grop", {}},                   // unavailable commands are never named
      {"statusstatusstatus", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SuggestCommands(*root, c.word), c.names) << c.word;
}

TEST(SuggestCommandsTest, HugeWordIsCheap) {
  auto root = suggestionTree();
  EXPECT_TRUE(SuggestCommands(*root, std::string(1 << 20, 'x')).empty());
}

TEST(SuggestionBlockTest, EmptyWithoutNamesElseTabIndentedLines) {
  EXPECT_EQ(SuggestionBlock({}), "");
  EXPECT_EQ(SuggestionBlock({"status", "start"}), "\n\nDid you mean this?\n\tstatus\n\tstart\n");
}

}  // namespace
}  // namespace quillet::cli
