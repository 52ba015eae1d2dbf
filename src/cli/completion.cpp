// The completion command, its shell commands and the completion request.
#include "cli/completion.h"

#include "base/text.h"
#include "cli/candidates.h"
#include "cli/completion_scripts.h"

namespace quillet::cli {
namespace {

using base::Status;

// Builds the commands that give a program shell completion and runs them. AddCompletionCommand
// walks kShells and hangs one command per entry below `completion`; running one of these reads its
// flag and goes through WriteCompletionScript, which prints the script for the root's name. That
// script later calls the command from NewCompleteCommand, whose run function hands the typed words
// to WriteCompletions, and the answer is computed on the whole tree from the root. The two halves
// meet in the request names kCompleteName and kCompleteNoDescName, so that command must be
// reachable under both.
struct ShellEntry {
  Shell shell;
  const char* name;
  bool flags_in_use_line;
  // The long description; every "%s" stands for the root's name.
  const char* description;
};

// The order here is the order in which the sub-commands are added. The number of "%s" differs,
// five for bash and one for powershell, so the texts are filled by withName and not by a formatter
// with a fixed argument list.
constexpr ShellEntry kShells[] = {
    {Shell::kBash, "bash", false,
     "Generate the autocompletion script for the bash shell.\n\n"
     "This script depends on the 'bash-completion' package.\n"
     "If it is not installed already, you can install it via your OS's package manager.\n\n"
     "To load completions in your current shell session:\n\n"
     "\tsource <(%s completion bash)\n\n"
     "To load completions for every new session, execute once:\n\n"
     "#### Linux:\n\n"
     "\t%s completion bash > /etc/bash_completion.d/%s\n\n"
     "#### macOS:\n\n"
     "\t%s completion bash > $(brew --prefix)/etc/bash_completion.d/%s\n\n"
     "You will need to start a new shell for this setup to take effect.\n"},
    {Shell::kZsh, "zsh", true,
     "Generate the autocompletion script for the zsh shell.\n\n"
     "If shell completion is not already enabled in your environment you will need\n"
     "to enable it.  You can execute the following once:\n\n"
     "\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n\n"
     "To load completions in your current shell session:\n\n"
     "\tsource <(%s completion zsh)\n\n"
     "To load completions for every new session, execute once:\n\n"
     "#### Linux:\n\n"
     "\t%s completion zsh > \"${fpath[1]}/_%s\"\n\n"
     "#### macOS:\n\n"
     "\t%s completion zsh > $(brew --prefix)/share/zsh/site-functions/_%s\n\n"
     "You will need to start a new shell for this setup to take effect.\n"},
    {Shell::kFish, "fish", true,
     "Generate the autocompletion script for the fish shell.\n\n"
     "To load completions in your current shell session:\n\n"
     "\t%s completion fish | source\n\n"
     "To load completions for every new session, execute once:\n\n"
     "\t%s completion fish > ~/.config/fish/completions/%s.fish\n\n"
     "You will need to start a new shell for this setup to take effect.\n"},
    {Shell::kPowershell, "powershell", true,
     "Generate the autocompletion script for powershell.\n\n"
     "To load completions in your current shell session:\n\n"
     "\t%s completion powershell | Out-String | Invoke-Expression\n\n"
     "To load completions for every new session, add the output of the above command\n"
     "to your powershell profile.\n"},
};

// Copies the text byte by byte and puts the name where "%s" stands. At the last byte substr gives
// a single character, which cannot match, so a final "%" is copied as it is. The name goes
// straight to the output and is not scanned again.
std::string withName(std::string_view text, std::string_view name) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    if (text.substr(at, 2) == "%s") {
      out += name;
      at += 2;
    } else {
      out += text[at++];
    }
  }
  return out;
}

Status noWords(const Command& command, const std::vector<std::string>& words) {
  if (words.empty()) return Status::Ok();
  return Status::Error("unknown command " + base::Quote(words.front()) + " for " +
                       base::Quote(command.CommandPath()));
}

// A request carries at least the word being completed, which may be an empty string: after a blank
// the scripts pass "", and that counts as one word.
Status atLeastOneWord(const Command&, const std::vector<std::string>& words) {
  if (!words.empty()) return Status::Ok();
  return Status::Error("requires at least 1 arg(s), only received 0");
}

std::unique_ptr<Command> newShellCommand(const ShellEntry& entry, std::string_view root_name) {
  CommandDecl decl;
  decl.use = entry.name;
  decl.short_description = "Generate the autocompletion script for " + std::string(entry.name);
  decl.long_description = withName(entry.description, root_name);
  decl.args = noWords;
  decl.flags_in_use_line = entry.flags_in_use_line;
  Shell shell = entry.shell;
  // Only the enum value is captured; the root is looked up when the command runs, so the script
  // takes its name from the tree the command then sits in.
  decl.run = [shell](Command& self, const std::vector<std::string>&, Context& context) {
    bool no_descriptions = false;
    if (Status status = self.GetBool("no-descriptions", &no_descriptions); !status.ok()) {
      return status;
    }
    return WriteCompletionScript(shell, self.Root(), !no_descriptions, context.out);
  };
  auto command = std::make_unique<Command>(std::move(decl));
  command->AddFlag(Flag::Bool("no-descriptions", '\0', false, "disable completion descriptions"));
  return command;
}

}  // namespace

void AddCompletionCommand(Command& root) {
  // Leaves before root is touched, so a program's own completion command stays in place and a
  // second call adds nothing.
  for (const auto& sub : root.commands()) {
    if (sub->Name() == "completion") return;
  }
  std::string root_name(root.Name());
  CommandDecl decl;
  decl.use = "completion";
  decl.short_description = "Generate the autocompletion script for the specified shell";
  decl.long_description = withName(
      "Generate the autocompletion script for %s for the specified shell.\n"
      "See each sub-command's help for details on how to use the generated script.\n",
      root_name);
  decl.args = noWords;
  Command* completion = root.AddCommand(std::make_unique<Command>(std::move(decl)));
  for (const ShellEntry& entry : kShells) completion->AddCommand(newShellCommand(entry, root_name));
}

std::unique_ptr<Command> NewCompleteCommand() {
  CommandDecl decl;
  decl.use = std::string(kCompleteName) + " [command-line]";
  decl.short_description = "Request shell completion choices for the specified command-line";
  decl.long_description = std::string(kCompleteName) +
                          " is a special command that is used by the shell completion logic\n"
                          "to request completion choices for the specified command-line.";
  decl.hidden = true;
  decl.aliases = {std::string(kCompleteNoDescName)};
  decl.flags_in_use_line = false;
  // The words may themselves be flags, as in `__complete add --fo`; parsed here, they would be
  // taken as this command's own instead of reaching WriteCompletions.
  decl.parse_flags = false;
  decl.args = atLeastOneWord;
  decl.run = [](Command& self, const std::vector<std::string>& words, Context& context) {
    // The script asks for candidates without descriptions by the second name.
    bool descriptions = self.called_as() != kCompleteNoDescName;
    return WriteCompletions(self.Root(), words, descriptions, context);
  };
  return std::make_unique<Command>(std::move(decl));
}

Status WriteCompletionScript(Shell shell, const Command& root, bool descriptions,
                             base::Output& out) {
  out << CompletionScript(shell, root.Name(), descriptions);
  // The script is written in one piece: a failure is the command's failure.
  return out.Flush();
}

// Returns Ok even with no candidates: the bash, zsh and fish scripts drop the answer of a request
// that fails, and they need the directive to decide on file names. The wording on context.err is
// for someone running the request by hand, since each script discards that stream.
Status WriteCompletions(Command& root, const std::vector<std::string>& words, bool descriptions,
                        Context& context) {
  Completions completions = Complete(root, words);
  WriteCandidates(completions, descriptions, context.out);
  context.err << "Completion ended with directive: " << DirectiveWording(completions.directive)
              << '\n';
  return Status::Ok();
}

}  // namespace quillet::cli
