/*
 * Checks how an argument list is split into command words and how those words lead to a command,
 * on a small command tree that testTree builds. FindWords is tested alone first, because Resolve
 * calls it again for each command it reaches and depends on it to tell words from flag values. The
 * Resolve tests then compare the command path, the remaining arguments, the error text and the
 * name recorded on the command. No command is run.
 */
#include "cli/resolve.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillet::cli {
namespace {

using Args = std::vector<std::string>;

base::Status noop(Command&, const Args&, Context&) { return base::Status::Ok(); }

// With `runs` false the declaration keeps no run function. Only the first word of `use` names the
// command: "run [file]" is found as "run".
std::unique_ptr<Command> command(std::string use, bool runs) {
  CommandDecl decl;
  decl.use = std::move(use);
  if (runs) decl.run = noop;
  return std::make_unique<Command>(std::move(decl));
}

// tool [--config text, persistent] [-t/--toggle]
//   run [-f/--file text] [-q/--quiet]
//   group
//     leaf
//   solo (also: alt)
std::unique_ptr<Command> testTree() {
  auto root = command("tool", false);
  root->AddPersistentFlag(Flag::Text("config", '\0', "", ""));
  root->AddFlag(Flag::Bool("toggle", 't', false, ""));
  Command* run = root->AddCommand(command("run [file]", true));
  // Declared on run alone, so at the root -f is an unknown shorthand and swallows the argument
  // after it.
  run->AddFlag(Flag::Text("file", 'f', "", ""));
  run->AddFlag(Flag::Bool("quiet", 'q', false, ""));
  Command* group = root->AddCommand(command("group", false));
  group->AddCommand(command("leaf", true));
  CommandDecl solo;
  solo.use = "solo";
  solo.aliases = {"alt"};
  solo.run = noop;
  root->AddCommand(std::make_unique<Command>(std::move(solo)));
  return root;
}

TEST(FindWordsTest, SkipsFlagsAndTheirValues) {
  auto root = testTree();
  // A trailing --config moves the index past the end, which just ends the loop. "-=" holds an
  // equals sign and "-" is too short to be a shorthand, so neither takes the next argument, and
  // neither is a word.
  const std::pair<Args, Args> cases[] = {
      {{}, {}},
      {{"run", "x"}, {"run", "x"}},
      {{"--config", "x", "run"}, {"run"}},
      {{"--config=x", "run"}, {"run"}},
      {{"--toggle", "run"}, {"run"}},  // a known boolean takes no value
      {{"-t", "run"}, {"run"}},
      {{"-f", "run"}, {}},  // unknown here: taken to need a value
      {{"-h", "run"}, {}},  // no help flag before it is attached
      {{"--unknown", "a", "b"}, {"b"}},
      {{"---x", "a", "b"}, {"b"}},
      {{"-=", "run"}, {"run"}},
      {{"-tx", "run"}, {"run"}},  // a longer group stands alone
      {{"-", "run"}, {"run"}},
      {{"", "run", ""}, {"run"}},
      {{"--", "run"}, {}},
      {{"run", "--", "x"}, {"run"}},
      {{"--config"}, {}},
  };
  for (const auto& [args, words] : cases) EXPECT_EQ(FindWords(*root, args), words);
}

// Once attached, the help flag is a known boolean, so run is no longer taken for its value as it
// is in the table above.
TEST(FindWordsTest, KnowsHelpFlagOnceAttached) {
  auto root = testTree();
  root->AttachHelpFlag();
  EXPECT_EQ(FindWords(*root, {"-h", "run"}), Args{"run"});
  EXPECT_EQ(FindWords(*root, {"--help", "run"}), Args{"run"});
}

struct ResolveCase {
  const char* name;
  Args args;
  std::string path;
  Args rest;
};

TEST(ResolveTest, FindsCommandAndItsArguments) {
  // With --config run run, the first run is skipped as a flag value and the second is removed.
  // With -f run, the root finds no words at all, so the walk stays there without an error.
  // Leftover words are rejected only at the root, which is why group bogus succeeds.
  const ResolveCase cases[] = {
      {"NoArguments", {}, "tool", {}},
      {"SubCommand", {"run", "a"}, "tool run", {"a"}},
      {"FlagsBeforeWord", {"--config", "x", "run", "-q"}, "tool run", {"--config", "x", "-q"}},
      {"WordAsFlagValue", {"-f", "run"}, "tool", {"-f", "run"}},
      {"OnlyFirstMatchRemoved", {"run", "run"}, "tool run", {"run"}},
      {"FlagValueEqualToWordStays", {"--config", "run", "run"}, "tool run", {"--config", "run"}},
      {"Nested", {"group", "leaf", "x"}, "tool group leaf", {"x"}},
      {"FurtherName", {"alt"}, "tool solo", {}},
      {"UnknownWordBelowRootAccepted", {"group", "bogus"}, "tool group", {"bogus"}},
      {"WordsOfLeafAccepted", {"run", "bogus"}, "tool run", {"bogus"}},
      {"DoubleDashHidesWord", {"--", "run"}, "tool", {"--", "run"}},
  };
  for (const ResolveCase& c : cases) {
    // Resolve records the typed name on the commands it passes, so each case gets its own tree.
    // The tree must also outlive `found`, whose command points into it.
    auto root = testTree();
    Resolution found = Resolve(*root, c.args);
    EXPECT_TRUE(found.status.ok()) << c.name << ": " << found.status.message();
    EXPECT_EQ(found.command->CommandPath(), c.path) << c.name;
    EXPECT_EQ(found.args, c.rest) << c.name;
  }
}

TEST(ResolveTest, UnknownWordAtRootFails) {
  // Lookup is exact but suggestions ignore case, so Run is unknown and still suggests run. Only
  // the first word is judged: bogus fails although run follows it.
  const std::pair<Args, std::string> cases[] = {
      {{"bogus"}, "unknown command \"bogus\" for \"tool\""},
      {{"Run"}, "unknown command \"Run\" for \"tool\"\n\nDid you mean this?\n\trun\n"},
      {{"ru"}, "unknown command \"ru\" for \"tool\"\n\nDid you mean this?\n\trun\n"},
      {{"-t", "sol"}, "unknown command \"sol\" for \"tool\"\n\nDid you mean this?\n\tsolo\n"},
      {{"bogus", "run"}, "unknown command \"bogus\" for \"tool\""},
  };
  for (const auto& [args, message] : cases) {
    auto root = testTree();
    Resolution found = Resolve(*root, args);
    EXPECT_EQ(found.status.message(), message);
    // A failure still returns a usable command, the root where the walk stopped.
    EXPECT_EQ(found.command, root.get());
  }
}

TEST(ResolveTest, RootWithRuleOrWithoutSubCommandsTakesWords) {
  auto bare = command("bare", true);
  EXPECT_TRUE(Resolve(*bare, {"x"}).status.ok());
  auto ruled = testTree();
  CommandDecl decl = ruled->decl();
  decl.args = [](const Command&, const Args&) { return base::Status::Ok(); };
  auto with_rule = std::make_unique<Command>(decl);
  // Without a sub-command the root would accept the word anyway, and the rule would go untested.
  with_rule->AddCommand(command("run", true));
  Resolution found = Resolve(*with_rule, {"bogus"});
  EXPECT_TRUE(found.status.ok());
  EXPECT_EQ(found.args, Args{"bogus"});
}

TEST(ResolveTest, RecordsNameTypedForCommand) {
  auto root = testTree();
  // Both calls reach the same command, so the second must overwrite the name the first one
  // recorded.
  EXPECT_EQ(Resolve(*root, {"alt"}).command->called_as(), "alt");
  EXPECT_EQ(Resolve(*root, {"solo"}).command->called_as(), "solo");
}

}  // namespace
}  // namespace quillet::cli
