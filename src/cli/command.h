// Command: one node of the command tree. A command is declared once, by a
// CommandDecl, and the same declaration feeds argument resolution, flag
// parsing, help and usage output. Commands own their sub-commands and flags.
#ifndef QUILLET_CLI_COMMAND_H_
#define QUILLET_CLI_COMMAND_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/output.h"
#include "base/status.h"
#include "cli/flags.h"

namespace quillet::cli {

// What a run writes to: standard output and standard error. Both outlive the
// run.
struct Context {
  base::Output& out;
  base::Output& err;
  // A run that has written its own failure report sets the exit status here
  // and returns ok, so the report is not repeated as a command-line error.
  int exit_status = 0;
};

class Command;

// A command's run, given the positional words left by flag parsing. A failure
// is reported like a command-line error.
using RunFunc = std::function<base::Status(Command& command, const std::vector<std::string>& words,
                                           Context& context)>;
// A positional-argument rule: checks the words before the run.
using ArgsRule =
    std::function<base::Status(const Command& command, const std::vector<std::string>& words)>;
// A step that runs once before the first runnable command runs. A failure
// stops the process: its message is reported once and the command does not run.
using Initializer = std::function<base::Status(Context& context)>;

struct CommandDecl {
  // The name, optionally followed by a blank and a synopsis of the arguments.
  std::string use;
  std::string short_description;
  std::string long_description;
  RunFunc run;    // empty: the command does not run, calling it shows its help
  ArgsRule args;  // empty: no rule (see resolve.h for what that means)
  bool hidden = false;
  std::vector<std::string> aliases;
  bool flags_in_use_line = true;  // false: the use line never ends in " [flags]"
  bool parse_flags = true;        // false: every argument is a positional word
};

class Command {
 public:
  explicit Command(CommandDecl decl) : decl_(std::move(decl)) {}
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  const CommandDecl& decl() const { return decl_; }
  // The use text up to its first blank.
  std::string_view Name() const;
  bool HasAlias(std::string_view name) const;
  bool Runnable() const { return static_cast<bool>(decl_.run); }
  // Calls the run; the command must be runnable.
  base::Status Run(const std::vector<std::string>& words, Context& context) {
    return decl_.run(*this, words, context);
  }

  // The name or further name by which resolution last reached this command.
  const std::string& called_as() const { return called_as_; }
  void set_called_as(std::string_view name) { called_as_ = name; }

  Command* parent() const { return parent_; }
  Command& Root();
  // The names from the root down, joined by blanks: "quillet completion bash".
  std::string CommandPath() const;

  // Sub-commands, in the order in which they were added.
  const std::vector<std::unique_ptr<Command>>& commands() const { return commands_; }
  Command* AddCommand(std::unique_ptr<Command> command);
  // Takes `command` out of this command's sub-commands and hands it back.
  std::unique_ptr<Command> RemoveCommand(const Command* command);
  // The sub-command whose name or further name equals `word` exactly.
  Command* FindSubCommand(std::string_view word) const;
  // Marks `command`, a sub-command, as this command's help command, which is
  // listed but never counted as available.
  void SetHelpCommand(const Command* command) { help_command_ = command; }
  const Command* help_command() const { return help_command_; }
  // Whether this command is its parent's help command.
  bool IsHelpCommand() const { return parent_ != nullptr && parent_->help_command_ == this; }
  // Not hidden, not the parent's help command, and runnable or with an
  // available sub-command.
  bool IsAvailable() const;
  bool HasAvailableSubCommands() const;

  // A flag for this command only.
  Flag* AddFlag(std::unique_ptr<Flag> flag);
  // A flag for this command and every command below it.
  Flag* AddPersistentFlag(std::unique_ptr<Flag> flag);
  // Adds the boolean flag --help (-h unless that shorthand is taken), "help
  // for NAME", unless the command has it already.
  void AttachHelpFlag();
  const Flag* help_flag() const { return help_flag_; }
  // Everything the command accepts, in precedence order: its own flags (the
  // help flag included), its persistent flags, then the persistent flags of
  // its ancestors from the parent up.
  FlagSet AcceptedFlags() const;
  // Its own and persistent flags with the help flag, sorted by name.
  std::vector<const Flag*> LocalFlags() const;
  // The persistent flags of its ancestors that it does not define itself,
  // sorted by name.
  std::vector<const Flag*> InheritedFlags() const;

  // Typed reads of an accepted flag by long name. A text list is written out
  // as one record and read back, so a list of one empty element reads as an
  // empty list. Fails for an unknown name or a flag of another kind.
  base::Status GetBool(std::string_view name, bool* value) const;
  base::Status GetText(std::string_view name, std::string* value) const;
  base::Status GetTextList(std::string_view name, std::vector<std::string>* value) const;

  // Initializers are kept by the command they are registered on, normally
  // the root, and run in their order, at most once for the command's life.
  void OnInitialize(Initializer initializer) { initializers_.push_back(std::move(initializer)); }
  base::Status RunInitializers(Context& context);

 private:
  const Flag* lookupTyped(std::string_view name, FlagKind kind, base::Status* status) const;

  CommandDecl decl_;
  std::string called_as_;
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> commands_;
  const Command* help_command_ = nullptr;
  std::vector<std::unique_ptr<Flag>> flags_;
  std::vector<std::unique_ptr<Flag>> persistent_flags_;
  Flag* help_flag_ = nullptr;
  std::vector<Initializer> initializers_;
  bool initialized_ = false;
};

}  // namespace quillet::cli

#endif  // QUILLET_CLI_COMMAND_H_
