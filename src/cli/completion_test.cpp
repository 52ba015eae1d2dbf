/*
 * Builds small command trees in memory and checks what AddCompletionCommand and NewCompleteCommand
 * put into them: names, order, flags, help texts and the word rule. No command line is executed.
 * Each test makes its own root, adds commands to it and reads the result through the tree's
 * accessors, calling at most the declared word check directly.
 */
#include "cli/completion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/help.h"

namespace quillet::cli {
namespace {

std::unique_ptr<Command> root(std::string name) {
  CommandDecl decl;
  decl.use = std::move(name);
  return std::make_unique<Command>(std::move(decl));
}

TEST(CompletionCommandTest, AddsShellsInOrderEachWithNoDescriptionsFlag) {
  auto tool = root("tool");
  AddCompletionCommand(*tool);
  AddCompletionCommand(*tool);  // a second call finds the first
  // ASSERT, because front() on an empty list would be undefined.
  ASSERT_EQ(tool->commands().size(), 1u);
  const Command& completion = *tool->commands().front();
  EXPECT_FALSE(completion.Runnable());
  EXPECT_EQ(completion.decl().long_description,
            "Generate the autocompletion script for tool for the specified shell.\n"
            "See each sub-command's help for details on how to use the generated script.\n");
  std::vector<std::string> names;
  for (const auto& shell : completion.commands()) {
    // The name is stored first, since the expected short description below is built from
    // names.back().
    names.emplace_back(shell->Name());
    EXPECT_TRUE(shell->Runnable());
    EXPECT_EQ(shell->decl().short_description,
              "Generate the autocompletion script for " + names.back());
    const Flag* flag = shell->AcceptedFlags().Lookup("no-descriptions");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->kind(), FlagKind::kBool);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"bash", "zsh", "fish", "powershell"}));
}

TEST(CompletionCommandTest, DescriptionsNameTheRootAndOnlyBashDropsFlagsMark) {
  auto tool = root("tool");
  AddCompletionCommand(*tool);
  const Command& completion = *tool->commands().front();
  const Command& bash = *completion.FindSubCommand("bash");
  const Command& fish = *completion.FindSubCommand("fish");
  EXPECT_NE(bash.decl().long_description.find("\tsource <(tool completion bash)\n"),
            std::string::npos);
  EXPECT_NE(fish.decl().long_description.find("completions/tool.fish\n"), std::string::npos);
  // bash accepts --no-descriptions like the others, yet its use line carries no "[flags]"; fish
  // keeps the mark.
  EXPECT_EQ(UseLine(bash), "tool completion bash");
  EXPECT_EQ(UseLine(fish), "tool completion fish [flags]");
}

TEST(CompleteCommandTest, HiddenUnparsedAndNeedsAWord) {
  auto tool = root("tool");
  Command* request = tool->AddCommand(NewCompleteCommand());
  EXPECT_EQ(request->Name(), kCompleteName);
  // One command answers to both request names, so the lookup by the second gives the same pointer.
  EXPECT_EQ(tool->FindSubCommand(kCompleteNoDescName), request);
  EXPECT_FALSE(request->IsAvailable());
  EXPECT_FALSE(request->decl().parse_flags);
  EXPECT_EQ(UseLine(*request), "tool __complete [command-line]");
  EXPECT_EQ(request->decl().args(*request, {}).message(),
            "requires at least 1 arg(s), only received 0");
  // An empty word satisfies the rule: it stands for a word the user has not begun to type.
  EXPECT_TRUE(request->decl().args(*request, {""}).ok());
}

}  // namespace
}  // namespace quillet::cli
