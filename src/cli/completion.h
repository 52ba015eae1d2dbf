// Shell completion commands: `completion` with one sub-command per shell,
// each writing a completion script, and the hidden request command
// `__complete` (also `__completeNoDesc`) that such a script runs to get the
// candidates for the word being completed.
#ifndef QUILLET_CLI_COMPLETION_H_
#define QUILLET_CLI_COMPLETION_H_

#include <memory>
#include <string>
#include <vector>

#include "base/output.h"
#include "base/status.h"
#include "cli/command.h"
#include "cli/completion_scripts.h"

namespace quillet::cli {

// Adds `completion` with bash, zsh, fish and powershell below `root`, in that
// order, unless `root` has a sub-command named completion already.
void AddCompletionCommand(Command& root);

// The hidden completion request command. Its flags are not parsed: every
// argument is a word, and it needs at least one.
std::unique_ptr<Command> NewCompleteCommand();

// The names of the completion request command.
inline constexpr std::string_view kCompleteName = "__complete";
inline constexpr std::string_view kCompleteNoDescName = "__completeNoDesc";

// Writes the script that sets up completion of `root`'s tree in `shell` (see
// completion_scripts.h); with `descriptions` false it asks for candidates
// without descriptions. Flushes `out` and returns the failure of writing to
// it, if any.
base::Status WriteCompletionScript(Shell shell, const Command& root, bool descriptions,
                                   base::Output& out);

// Answers one completion request: `words` are the words typed after the
// program name, the one being completed last. Writes the candidates and the
// directive to context.out (see candidates.h) and the line "Completion ended
// with directive: " with the directive in words to context.err. Sets the
// flags of the command the words lead to, as parsing them would.
base::Status WriteCompletions(Command& root, const std::vector<std::string>& words,
                              bool descriptions, Context& context);

}  // namespace quillet::cli

#endif  // QUILLET_CLI_COMPLETION_H_
