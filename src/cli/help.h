// Help and usage output of a command: the description, the usage block with
// its command list and aligned flag lines.
#ifndef QUILLET_CLI_HELP_H_
#define QUILLET_CLI_HELP_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/output.h"
#include "cli/command.h"

namespace quillet::cli {

// The help of `command`: its long description (or else its short one) with
// trailing white space removed and an empty line after it, then, when the
// command runs or has sub-commands, its usage block.
void WriteHelp(const Command& command, base::Output& out);

// The usage block: "Usage:" with the use line and "PATH [command]", the
// available sub-commands, "Flags:", "Global Flags:" and the pointer to
// "PATH [command] --help", each where it applies, ending in a line break.
void WriteUsage(const Command& command, base::Output& out);

// "PATH USE" (the root: its use text alone), followed by " [flags]" when the
// command has flags, may show them there and its use text lacks "[flags]".
std::string UseLine(const Command& command);

// One line per flag, in the given order, with the help texts aligned three
// columns after the longest left part, and the trailing white space of the
// whole block removed (so there is no final line break).
std::string FlagLines(const std::vector<const Flag*>& flags);

// `text` without its trailing Unicode white space.
std::string_view TrimTrailingSpace(std::string_view text);

}  // namespace quillet::cli

#endif  // QUILLET_CLI_HELP_H_
