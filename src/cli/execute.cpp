// Executing one command line.
#include "cli/execute.h"

#include "cli/completion.h"
#include "cli/help.h"
#include "cli/help_command.h"
#include "cli/resolve.h"

namespace quillet::cli {
namespace {

using base::Status;

// How executing the found command ended.
struct Outcome {
  enum Kind { kRan, kHelp, kFailed, kInitFailed } kind;
  Status status;
};

// The help command is made once and always stands last among the root's
// sub-commands when the tree is complete.
void placeHelpCommand(Command& root) {
  std::unique_ptr<Command> help;
  if (const Command* existing = root.help_command()) help = root.RemoveCommand(existing);
  if (help == nullptr) help = NewHelpCommand(root.Name());
  root.SetHelpCommand(root.AddCommand(std::move(help)));
}

// Resolves with the completion request command present, and keeps it only
// when the arguments ask for it, so no other run sees it in the tree.
Resolution resolveWithCompleteCommand(Command& root, const std::vector<std::string>& args) {
  Command* complete = root.AddCommand(NewCompleteCommand());
  Resolution resolution = Resolve(root, args);
  if (resolution.command != complete) root.RemoveCommand(complete);
  return resolution;
}

Outcome executeCommand(Command& command, const std::vector<std::string>& args, Context& context) {
  command.AttachHelpFlag();
  std::vector<std::string> words;
  if (command.decl().parse_flags) {
    if (Status status = ParseFlags(command.AcceptedFlags(), args, &words); !status.ok()) {
      return {Outcome::kFailed, status};
    }
    if (command.help_flag()->bool_value()) return {Outcome::kHelp, {}};
  } else {
    words = args;
  }
  if (!command.Runnable()) return {Outcome::kHelp, {}};
  if (Status status = command.Root().RunInitializers(context); !status.ok()) {
    return {Outcome::kInitFailed, status};
  }
  if (command.decl().args) {
    if (Status status = command.decl().args(command, words); !status.ok()) {
      return {Outcome::kFailed, status};
    }
  }
  if (Status status = command.Run(words, context); !status.ok()) return {Outcome::kFailed, status};
  return {Outcome::kRan, {}};
}

void writeError(const Status& status, base::Output& err) {
  err << "Error: " << status.message() << '\n';
}

}  // namespace

int Execute(Command& root, const std::vector<std::string>& args, Context& context) {
  placeHelpCommand(root);
  AddCompletionCommand(root);
  Resolution resolution = resolveWithCompleteCommand(root, args);
  Command& command = *resolution.command;
  if (!resolution.status.ok()) {
    writeError(resolution.status, context.err);
    context.err << "Run '" << command.CommandPath() << " --help' for usage.\n";
    writeError(resolution.status, context.err);
    return 1;
  }
  Outcome outcome = executeCommand(command, resolution.args, context);
  switch (outcome.kind) {
    case Outcome::kRan:
      return context.exit_status;
    case Outcome::kHelp:
      WriteHelp(command, context.out);
      return 0;
    case Outcome::kInitFailed:
      writeError(outcome.status, context.err);
      return 1;
    case Outcome::kFailed:
      writeError(outcome.status, context.err);
      WriteUsage(command, context.err);
      context.err << '\n';
      writeError(outcome.status, context.err);
      return 1;
  }
  return 1;
}

}  // namespace quillet::cli
