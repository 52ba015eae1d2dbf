// The shell completion scripts for bash, zsh, fish and PowerShell. Each one
// registers a completion function for the program that runs the completion
// request (`PROGRAM __complete WORDS...`, or `__completeNoDesc`), reads the
// candidates and the directive it prints (see candidates.h) and offers them in
// the way of its shell, falling back on file or directory names where the
// directive says so. The words are passed as the shell reads them: without
// their quotes and backslashes, and with a leading "~" that is not quoted
// read as the home directory (in the word being completed such a "~" is left
// to the shell's file names). The request's standard error never reaches the
// screen.
#ifndef QUILLET_CLI_COMPLETION_SCRIPTS_H_
#define QUILLET_CLI_COMPLETION_SCRIPTS_H_

#include <string>
#include <string_view>

namespace quillet::cli {

enum class Shell { kBash, kZsh, kFish, kPowershell };

// The script for `shell` that completes the command `program`, a plain command
// name (letters, digits, "_", "-", "."). With `descriptions` false the script
// asks for candidates without descriptions.
std::string CompletionScript(Shell shell, std::string_view program, bool descriptions);

// `program` as part of a shell function name: every byte other than an ASCII
// letter, digit or "_" becomes "_".
std::string ScriptIdentifier(std::string_view program);

}  // namespace quillet::cli

#endif  // QUILLET_CLI_COMPLETION_SCRIPTS_H_
