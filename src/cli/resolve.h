// Argument resolution: which command an argument list asks for, and the
// argument list that command then parses. Flags may stand before the command
// word, so finding the word has to know which flags take a value.
#ifndef QUILLET_CLI_RESOLVE_H_
#define QUILLET_CLI_RESOLVE_H_

#include <string>
#include <vector>

#include "base/status.h"
#include "cli/command.h"

namespace quillet::cli {

// The words of `args` for `command`, left to right: "--" ends the search; an
// argument "--name" without "=" that names no boolean flag accepted by
// `command`, or a two-character "-x" (not "-=") whose letter is no boolean
// shorthand, takes the next argument as its value; any other argument
// beginning with "-" stands alone; empty arguments are dropped.
std::vector<std::string> FindWords(const Command& command, const std::vector<std::string>& args);

struct Resolution {
  Command* command = nullptr;     // the command found, never null
  std::vector<std::string> args;  // the arguments that command parses
  base::Status status;            // failed: an unknown command word at the root
};

// Walks down from `root`: while the first word names a sub-command (by exact
// name or further name, no prefixes), that word leaves the list and the walk
// moves to the sub-command. The walk fails when it ends at the root with
// words left, the root having sub-commands and no positional-argument rule;
// the error names the first word and suggests close sub-command names.
Resolution Resolve(Command& root, std::vector<std::string> args);

}  // namespace quillet::cli

#endif  // QUILLET_CLI_RESOLVE_H_
