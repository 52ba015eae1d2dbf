/*
 * Checks the help output byte for byte on small command trees built in memory. The helpers feed
 * this: decl describes a command, and usageOf and helpOf render one into a string through an
 * output sink. The first tests take the pieces alone (flag lines, trimming, use line), and the
 * later ones compare whole usage and help texts, so a change in spacing or section order shows up
 * as a failed comparison.
 */
#include "cli/help.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillet::cli {
namespace {

// Stands in as a command's action: having one at all is what makes a command count as runnable.
base::Status noop(Command&, const std::vector<std::string>&, Context&) {
  return base::Status::Ok();
}

// With `runs` false the action stays unset, so the command is listed or gets a use line of its own
// only through other means, such as sub-commands.
CommandDecl decl(std::string use, bool runs, std::string short_description = "") {
  CommandDecl decl;
  decl.use = std::move(use);
  decl.short_description = std::move(short_description);
  if (runs) decl.run = noop;
  return decl;
}

// The string must outlive the sink that writes to it, and it is read only after the flush, so
// nothing still held by the output is missing.
std::string usageOf(const Command& command) {
  std::string text;
  base::Output out(base::Output::StringSink(&text));
  WriteUsage(command, out);
  (void)out.Flush();
  return text;
}

std::string helpOf(const Command& command) {
  std::string text;
  base::Output out(base::Output::StringSink(&text));
  WriteHelp(command, out);
  (void)out.Flush();
  return text;
}

// The longest left part, "  -l, --items strings", is 21 columns wide, so each help text starts
// after 24. A flag without shorthand gets six blanks to keep the names in line, and a false
// default is not shown.
TEST(FlagLinesTest, AlignsHelpThreeColumnsAfterLongestLeftPart) {
  auto items = Flag::TextList("items", 'l', {"d"}, "some items");
  auto mode = Flag::Text("mode", '\0', "auto", "a mode");
  auto verbose = Flag::Bool("verbose", 'v', false, "be loud");
  EXPECT_EQ(FlagLines({items.get(), mode.get(), verbose.get()}),
            "  -l, --items strings   some items (default [d])\n"
            "      --mode string     a mode (default \"auto\")\n"
            "  -v, --verbose         be loud");
}

// The blank after "first" survives because a line break and more text follow it; only the tail of
// the last line goes.
TEST(FlagLinesTest, TrimsOnlyTheEndOfTheBlock) {
  auto a = Flag::Bool("a", '\0', false, "first ");
  auto b = Flag::Bool("b", '\0', false, "last \t ");
  EXPECT_EQ(FlagLines({a.get(), b.get()}), "      --a   first \n      --b   last");
  EXPECT_EQ(FlagLines({}), "");
}

TEST(TrimTrailingSpaceTest, RemovesUnicodeSpaceAtEndOnly) {
  EXPECT_EQ(TrimTrailingSpace(" a b \n\t"), " a b");
  // The two bytes are one character, U+00A0, and must be removed together.
  EXPECT_EQ(TrimTrailingSpace("a\xc2\xa0"), "a");
  EXPECT_EQ(TrimTrailingSpace(" \n "), "");
  EXPECT_EQ(TrimTrailingSpace(""), "");
}

TEST(UseLineTest, PathUseAndFlagsMark) {
  auto root = std::make_unique<Command>(decl("tool", true));
  EXPECT_EQ(UseLine(*root), "tool");  // no flags at all
  root->AddPersistentFlag(Flag::Text("config", '\0', "", ""));
  EXPECT_EQ(UseLine(*root), "tool [flags]");
  Command* run = root->AddCommand(std::make_unique<Command>(decl("run [file]", true)));
  EXPECT_EQ(UseLine(*run), "tool run [file] [flags]");  // inherited flags count
  // The use text already holds the mark, so no second one is added at the end.
  Command* marked = root->AddCommand(std::make_unique<Command>(decl("go [flags] x", true)));
  EXPECT_EQ(UseLine(*marked), "tool go [flags] x");
  CommandDecl bare = decl("bare", true);
  bare.flags_in_use_line = false;
  Command* without = root->AddCommand(std::make_unique<Command>(std::move(bare)));
  EXPECT_EQ(UseLine(*without), "tool bare");
}

TEST(WriteUsageTest, ListsAvailableAndHelpCommandsByName) {
  auto root = std::make_unique<Command>(decl("tool", false));
  root->AddCommand(std::make_unique<Command>(decl("zeta", true, "last")));
  // Its 15 letters set the name column, so descriptions start 16 columns after the indent although
  // the command itself is left out.
  CommandDecl hidden = decl("hidden-but-long", true, "never listed");
  hidden.hidden = true;
  root->AddCommand(std::make_unique<Command>(std::move(hidden)));
  root->SetHelpCommand(root->AddCommand(std::make_unique<Command>(decl("help", true, "helps"))));
  // No action and no sub-commands, so it is left out of the list.
  root->AddCommand(std::make_unique<Command>(decl("empty", false, "not available")));
  root->AddCommand(std::make_unique<Command>(decl("Alpha", true, "upper case sorts first")));
  // The width follows the longest name, hidden ones included.
  EXPECT_EQ(usageOf(*root),
            "Usage:\n"
            "  tool [command]\n"
            "\n"
            "Available Commands:\n"
            "  Alpha           upper case sorts first\n"
            "  help            helps\n"
            "  zeta            last\n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
}

TEST(WriteUsageTest, RunnableWithSubCommandsShowsBothLines) {
  auto root = std::make_unique<Command>(decl("tool", true));
  root->AddCommand(std::make_unique<Command>(decl("x", true, "ex")));
  // Gives the root its only flag, which is why "[flags]" appears in its use line. The child's
  // block below shows no help flag, since attaching works per command.
  root->AttachHelpFlag();
  Command* child = root->commands().front().get();
  child->AddPersistentFlag(Flag::Bool("own", 'o', false, "own flag"));
  EXPECT_EQ(usageOf(*root),
            "Usage:\n"
            "  tool [flags]\n"
            "  tool [command]\n"
            "\n"
            "Available Commands:\n"
            "  x           ex\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for tool\n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
  EXPECT_EQ(usageOf(*child),
            "Usage:\n"
            "  tool x [flags]\n"
            "\n"
            "Flags:\n"
            "  -o, --own   own flag\n");
}

TEST(WriteUsageTest, GlobalFlagsAreAncestorsPersistentFlagsNotRedefined) {
  auto root = std::make_unique<Command>(decl("tool", false));
  root->AddPersistentFlag(Flag::Text("config", '\0', "", "config file"));
  root->AddPersistentFlag(Flag::Bool("shared", 's', false, "from root"));
  root->AddFlag(Flag::Bool("local", 'l', false, "root only"));
  Command* child = root->AddCommand(std::make_unique<Command>(decl("x", true)));
  // The same name on the child hides the root's flag, so "shared" appears once, under "Flags:".
  // The root's "local" is not persistent and does not appear, and each section aligns its help
  // texts separately.
  child->AddFlag(Flag::Bool("shared", 's', false, "redefined"));
  EXPECT_EQ(usageOf(*child),
            "Usage:\n"
            "  tool x [flags]\n"
            "\n"
            "Flags:\n"
            "  -s, --shared   redefined\n"
            "\n"
            "Global Flags:\n"
            "      --config string   config file\n");
}

TEST(WriteHelpTest, DescriptionThenUsage) {
  CommandDecl described = decl("tool", true, "short one");
  // The long text wins over the short one, and its trailing line breaks and tab are trimmed before
  // the single empty line is added.
  described.long_description = "Long one.\n\t\n";
  EXPECT_EQ(helpOf(Command(described)), "Long one.\n\nUsage:\n  tool\n");
  EXPECT_EQ(helpOf(Command(decl("tool", true, "short one"))), "short one\n\nUsage:\n  tool\n");
  // Without any description there is no leading empty line either.
  EXPECT_EQ(helpOf(Command(decl("tool", true))), "Usage:\n  tool\n");
  // Neither runnable nor with sub-commands: the description alone.
  EXPECT_EQ(helpOf(Command(decl("topic", false, "about"))), "about\n\n");
}

}  // namespace
}  // namespace quillet::cli
