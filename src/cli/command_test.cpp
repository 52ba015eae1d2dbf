/*
 * Builds small command trees in memory and checks what a command derives from its place in them:
 * name and path, lookup, availability, accepted flags and the single run of its initializers.
 * Trees are built from the root down, and the raw pointers returned when adding are used for the
 * checks while the root owns everything below it. No command is run; a run function is given only
 * because availability depends on having one.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillet::cli {
namespace {

using Names = std::vector<std::string>;

// Serves only to make Runnable() true.
base::Status noop(Command&, const std::vector<std::string>&, Context&) {
  return base::Status::Ok();
}

// With `runs` false the run stays empty, which makes the command a plain group.
std::unique_ptr<Command> command(std::string use, bool runs, bool hidden = false) {
  CommandDecl decl;
  decl.use = std::move(use);
  decl.hidden = hidden;
  if (runs) decl.run = noop;
  return std::make_unique<Command>(std::move(decl));
}

// Keeps the order of the list, so comparing names also checks sorting.
Names namesOf(const std::vector<const Flag*>& flags) {
  Names names;
  for (const Flag* flag : flags) names.push_back(flag->name());
  return names;
}

// Keeps the set's precedence order and its repeated names, which is how the test below can see a
// shadowed flag.
Names namesOf(const FlagSet& flags) {
  return namesOf(std::vector<const Flag*>(flags.flags().begin(), flags.flags().end()));
}

TEST(CommandTest, NameIsUseUpToFirstBlankAndPathJoinsNames) {
  auto root = command("tool", false);
  Command* group = root->AddCommand(command("group [command]", false));
  Command* leaf = group->AddCommand(command("leaf <file> [flags]", true));
  EXPECT_EQ(leaf->Name(), "leaf");
  EXPECT_EQ(leaf->CommandPath(), "tool group leaf");
  EXPECT_EQ(&leaf->Root(), root.get());
  EXPECT_EQ(root->CommandPath(), "tool");
}

TEST(CommandTest, SubCommandsKeepOrderAndRemoveHandsBack) {
  auto root = command("tool", false);
  Command* a = root->AddCommand(command("a", true));
  root->AddCommand(command("b", true));
  root->AddCommand(command("c", true));
  std::unique_ptr<Command> removed = root->RemoveCommand(a);
  // Asserted, not just expected, because the next line dereferences `removed`. The address must be
  // the same too: removal hands over the object itself.
  ASSERT_EQ(removed.get(), a);
  EXPECT_EQ(removed->parent(), nullptr);
  // Adding it again places it last, which turns a, b, c into b, c, a.
  root->AddCommand(std::move(removed));
  Names names;
  for (const auto& sub : root->commands()) names.emplace_back(sub->Name());
  EXPECT_EQ(names, (Names{"b", "c", "a"}));
  // The root is not among its own sub-commands, so nothing is removed and null comes back.
  EXPECT_EQ(root->RemoveCommand(root.get()), nullptr);
}

// Matching is exact and case-sensitive. "stat" fails although it is a prefix of "status", and the
// full use text fails because only its first word is the name.
TEST(CommandTest, FindsSubCommandByExactNameOrFurtherName) {
  auto root = command("tool", false);
  CommandDecl decl;
  decl.use = "status [path]";
  decl.aliases = {"st"};
  Command* status = root->AddCommand(std::make_unique<Command>(std::move(decl)));
  EXPECT_EQ(root->FindSubCommand("status"), status);
  EXPECT_EQ(root->FindSubCommand("st"), status);
  EXPECT_EQ(root->FindSubCommand("stat"), nullptr);
  EXPECT_EQ(root->FindSubCommand("Status"), nullptr);
  EXPECT_EQ(root->FindSubCommand("status [path]"), nullptr);
}

TEST(CommandTest, Availability) {
  auto root = command("tool", false);
  Command* runs = root->AddCommand(command("runs", true));
  Command* hidden = root->AddCommand(command("hidden", true, true));
  // Runs and is not hidden, so being marked as the help command is the only thing that makes it
  // unavailable.
  Command* help = root->AddCommand(command("help", true));
  root->SetHelpCommand(help);
  Command* empty_group = root->AddCommand(command("empty", false));
  // Its one sub-command is hidden, so having a sub-command is not enough: the group stays
  // unavailable. "group" differs only in that its leaf is visible, and it is available.
  Command* hidden_only = root->AddCommand(command("hiddenonly", false));
  hidden_only->AddCommand(command("h", true, true));
  Command* group = root->AddCommand(command("group", false));
  group->AddCommand(command("leaf", true));
  EXPECT_TRUE(runs->IsAvailable());
  EXPECT_FALSE(hidden->IsAvailable());
  EXPECT_FALSE(help->IsAvailable());
  EXPECT_TRUE(help->IsHelpCommand());
  EXPECT_FALSE(empty_group->IsAvailable());
  EXPECT_FALSE(hidden_only->IsAvailable());
  EXPECT_TRUE(group->IsAvailable());
  EXPECT_TRUE(root->HasAvailableSubCommands());
  EXPECT_FALSE(hidden_only->HasAvailableSubCommands());
}

// "shared" is defined on both the root and the child, with different usage texts that tell which
// one was found.
TEST(CommandTest, FlagPrecedenceAndListings) {
  auto root = command("tool", false);
  root->AddPersistentFlag(Flag::Text("config", '\0', "", ""));
  root->AddPersistentFlag(Flag::Bool("shared", 's', false, "root"));
  root->AddFlag(Flag::Bool("toggle", 't', false, ""));
  Command* child = root->AddCommand(command("child", true));
  child->AddPersistentFlag(Flag::Bool("zed", 'z', false, ""));
  child->AddFlag(Flag::Bool("shared", 's', false, "child"));
  child->AttachHelpFlag();
  // Own flags come first in order of adding, then the child's persistent "zed", then the root's
  // persistent flags. "shared" appears twice because the set does not drop the root's flag; the
  // lookup on the next line returns the child's.
  EXPECT_EQ(namesOf(child->AcceptedFlags()), (Names{"shared", "help", "zed", "config", "shared"}));
  EXPECT_EQ(child->AcceptedFlags().Lookup("shared")->usage(), "child");
  // "toggle" was added to the root with AddFlag, not as persistent, so the child does not accept
  // it.
  EXPECT_EQ(child->AcceptedFlags().Lookup("toggle"), nullptr);
  EXPECT_EQ(namesOf(child->LocalFlags()), (Names{"help", "shared", "zed"}));
  // The root's "shared" is missing here because the child defines that name itself.
  EXPECT_EQ(namesOf(child->InheritedFlags()), (Names{"config"}));
  EXPECT_EQ(namesOf(root->LocalFlags()), (Names{"config", "shared", "toggle"}));
  EXPECT_TRUE(root->InheritedFlags().empty());
}

// The root's persistent --host uses -h, which takes the letter from the child as well as from the
// root. Only "plain", which has no parent and no other flag, gets -h.
TEST(CommandTest, HelpFlagAttachedOnceAndGivesUpTakenShorthand) {
  auto root = command("tool", false);
  root->AddPersistentFlag(Flag::Text("host", 'h', "", ""));
  Command* child = root->AddCommand(command("child", true));
  EXPECT_EQ(child->help_flag(), nullptr);
  child->AttachHelpFlag();
  // The second call must change nothing; a repeated "help" would be hidden by LocalFlags, which
  // lists a name once.
  child->AttachHelpFlag();
  ASSERT_NE(child->help_flag(), nullptr);
  EXPECT_EQ(child->help_flag()->usage(), "help for child");
  EXPECT_EQ(child->help_flag()->shorthand(), '\0');
  EXPECT_EQ(namesOf(child->LocalFlags()), (Names{"help"}));
  root->AttachHelpFlag();
  EXPECT_EQ(root->help_flag()->shorthand(), '\0');
  auto plain = command("plain", true);
  plain->AttachHelpFlag();
  EXPECT_EQ(plain->help_flag()->shorthand(), 'h');
}

TEST(CommandTest, TypedGetters) {
  auto root = command("tool", false);
  root->AddPersistentFlag(Flag::Text("config", '\0', "c.yaml", ""));
  Command* child = root->AddCommand(command("child", true));
  // The default is true while the variable below starts as false, so the check shows that the
  // getter really stored a value.
  child->AddFlag(Flag::Bool("on", '\0', true, ""));
  // The element "b,c" holds the separator itself. It has to come back as one element after
  // GetTextList writes the list as a record and reads it again.
  Flag* list = child->AddFlag(Flag::TextList("items", '\0', {"a", "b,c"}, ""));
  bool on = false;
  std::string text;
  std::vector<std::string> items;
  EXPECT_TRUE(child->GetBool("on", &on).ok());
  EXPECT_TRUE(on);
  EXPECT_TRUE(child->GetText("config", &text).ok());  // inherited
  EXPECT_EQ(text, "c.yaml");
  EXPECT_TRUE(child->GetTextList("items", &items).ok());
  EXPECT_EQ(items, (Names{"a", "b,c"}));
  // A quoted empty field sets a list of one empty string, replacing the two defaults. The flag
  // itself still holds that element; only the read through GetTextList turns it into an empty
  // list.
  ASSERT_TRUE(list->Set("\"\"").ok());
  EXPECT_EQ(list->list_value(), Names{""});
  EXPECT_TRUE(child->GetTextList("items", &items).ok());
  EXPECT_TRUE(items.empty());  // one empty element reads as no elements
  EXPECT_EQ(child->GetText("nope", &text).message(), "flag --nope is not defined");
  EXPECT_EQ(child->GetText("on", &text).message(), "flag --on is a boolean flag, not a text flag");
  EXPECT_EQ(child->GetBool("items", &on).message(),
            "flag --items is a text list flag, not a boolean flag");
  // Flags are looked up from a command towards the root, so the root does not see one defined on
  // its child.
  EXPECT_EQ(root->GetBool("on", &on).message(), "flag --on is not defined");
}

// The second step fails, so the third must not run. The next call returns ok without repeating the
// first two, which is why the trace is "ab" and neither "abc" nor "abab".
TEST(CommandTest, InitializersRunInOrderOnceAndStopAtFailure) {
  auto root = command("tool", false);
  std::string trace;
  root->OnInitialize([&](Context&) {
    trace += "a";
    return base::Status::Ok();
  });
  root->OnInitialize([&](Context&) {
    trace += "b";
    return base::Status::Error("no home");
  });
  root->OnInitialize([&](Context&) {
    trace += "c";
    return base::Status::Ok();
  });
  std::string sink;
  base::Output out(base::Output::StringSink(&sink));
  // Both streams may share one Output here, as the initializers write nothing to it.
  Context context{out, out};
  EXPECT_EQ(root->RunInitializers(context).message(), "no home");
  EXPECT_TRUE(root->RunInitializers(context).ok());
  EXPECT_EQ(trace, "ab");
}

}  // namespace
}  // namespace quillet::cli
