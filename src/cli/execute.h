// Execute: runs one command line against a command tree and reports its
// errors. This is the framework's entry; it takes its outputs as parameters
// and returns the exit status, so tests run it in-process.
#ifndef QUILLET_CLI_EXECUTE_H_
#define QUILLET_CLI_EXECUTE_H_

#include <string>
#include <vector>

#include "cli/command.h"

namespace quillet::cli {

// Completes the tree below `root` (the help command, placed last; the
// completion commands unless the root has one; the completion request
// command while the arguments ask for it), resolves `args` (the process
// arguments without the program name) to a command, parses its flags and
// then shows its help, or runs its initializers, checks its words and runs
// it. Returns the exit status:
//  - 0 after help was shown (on standard output) or the command ran;
//  - 1 after an error. The error text is written to standard error after
//    "Error: " twice: first followed by "Run 'PATH --help' for usage." when
//    resolving failed, or by the command's usage block and an empty line;
//    then once more. A failed initializer is written once, alone.
// The tree must not be shared with another Execute at the same time.
int Execute(Command& root, const std::vector<std::string>& args, Context& context);

}  // namespace quillet::cli

#endif  // QUILLET_CLI_EXECUTE_H_
