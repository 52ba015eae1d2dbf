// The `help` command: shows the help of the command that its words name.
#ifndef QUILLET_CLI_HELP_COMMAND_H_
#define QUILLET_CLI_HELP_COMMAND_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace quillet::cli {

// Makes the help command for a root named `root_name`. Its run resolves its
// words from the root: on success it attaches the help flag to the command
// found and writes that command's help to standard output; otherwise it
// writes "Unknown help topic [...]" and the root's usage block to standard
// error. It never fails.
std::unique_ptr<Command> NewHelpCommand(std::string_view root_name);

// Words as a bracketed list: each word between backquotes where it can stand
// there (no backquote, no control character but tab, valid UTF-8, no U+FEFF),
// otherwise double-quoted with escapes; separated by blanks.
std::string QuoteWordList(const std::vector<std::string>& words);

}  // namespace quillet::cli

#endif  // QUILLET_CLI_HELP_COMMAND_H_
