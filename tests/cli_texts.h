// Expected texts of the help screens and usage blocks, shared by the
// whole-program tests of help output and of command-line errors.
#ifndef QUILLET_TESTS_CLI_TEXTS_H_
#define QUILLET_TESTS_CLI_TEXTS_H_

#include <string>

#include "test_support.h"

namespace quillet::testing {

// Assembles the expected screens from shared pieces, so that a flag line or usage block used in
// several screens is written in few places. Usage blocks are joined from a command's own flags and
// the global ones, and help screens put a description in front of them; two usage blocks are
// instead cut back out of their help screens. The strings are built at program start in the order
// they are defined, so each must stay below the ones it uses. Whitespace counts: this text has a
// space before one line break and a line holding only a tab.
inline const std::string kRootLong =
    "Allows the use of configuration information in JSON files to be\n"
    "\texposed via environment variables or application specific variables \n"
    "\t\n"
    "\tsuch as Python dictionaries or C++ maps etc.\n\n";

// Stops in the middle of the flag list, after --config, so that the strings built on it can add
// the -h line or leave it out. Anything appended must therefore begin with further flag lines.
inline const std::string kRootCommands =
    "Usage:\n"
    "  quillet [command]\n"
    "\n"
    "Available Commands:\n"
    "  completion  Generate the autocompletion script for the specified shell\n"
    "  environment A brief description of your command\n"
    "  help        Help about any command\n"
    "\n"
    "Flags:\n"
    "      --config string   config file (default is $HOME/.quillet.yaml)\n";

// Apart from kRootLong this is the same text as kRootUsage, written out again. A change to the
// flag lines or the closing sentence has to be made in both, and in kRootUsageWithoutHelpFlag
// where it applies.
inline const std::string kRootHelp =
    kRootLong + kRootCommands +
    "  -h, --help            help for quillet\n"
    "  -t, --toggle          Help message for toggle\n"
    "\n"
    "Use \"quillet [command] --help\" for more information about a "
    "command.\n";

// The root's usage block before its help flag is attached.
inline const std::string kRootUsageWithoutHelpFlag =
    kRootCommands +
    "  -t, --toggle          Help message for toggle\n"
    "\n"
    "Use \"quillet [command] --help\" for more information about a command.\n";

// Starts with a newline to leave an empty line after the command's own flags. The root lists the
// same --config line under "Flags:" in kRootCommands, so the two must change together.
inline const std::string kGlobalFlags =
    "\n"
    "Global Flags:\n"
    "      --config string   config file (default is $HOME/.quillet.yaml)\n";

// Flags are ordered by long name, not by letter, which is why -e for --stages comes last. The
// descriptions start in one column set by the longest entry, "--configs strings", so a longer flag
// would shift every line.
inline const std::string kEnvUsage =
    "Usage:\n"
    "  quillet environment [flags]\n"
    "\n"
    "Flags:\n"
    "  -c, --configs strings   Configuration file to read\n"
    "  -h, --help              help for environment\n"
    "  -p, --prefix string     Prefix environment exports\n"
    "  -s, --scopes strings    Scope to expose to the environement (default [default])\n"
    "  -e, --stages string     Environment stage for scope resolution (dev/test/prod etc)\n" +
    kGlobalFlags;

// Reuses the block that the error tests expect, so an edit to kEnvUsage changes both kinds of
// expectation.
inline const std::string kEnvHelp = "A brief description of your command\n\n" + kEnvUsage;

// With -h as the only flag, its description follows after three spaces instead of being padded as
// in kEnvUsage.
inline const std::string kHelpHelp =
    "Help provides help for any command in the application.\n"
    "Simply type quillet help [path to command] for full details.\n"
    "\n"
    "Usage:\n"
    "  quillet help [command] [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for help\n" +
    kGlobalFlags;

// Names are padded to 11 characters although the longest here, "powershell", has 10, so the
// descriptions line up as in the root's list. The closing "Use ..." sentence appears only for
// commands that have subcommands, here and at the root.
inline const std::string kCompletionHelp =
    "Generate the autocompletion script for quillet for the specified shell.\n"
    "See each sub-command's help for details on how to use the generated script.\n"
    "\n"
    "Usage:\n"
    "  quillet completion [command]\n"
    "\n"
    "Available Commands:\n"
    "  bash        Generate the autocompletion script for bash\n"
    "  fish        Generate the autocompletion script for fish\n"
    "  powershell  Generate the autocompletion script for powershell\n"
    "  zsh         Generate the autocompletion script for zsh\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for completion\n" +
    kGlobalFlags +
    "\n"
    "Use \"quillet completion [command] --help\" for more information about a command.\n";

// The usage block of a shell command; bash alone has no " [flags]".
inline std::string ShellUsage(const std::string& shell) {
  // The parentheses around the conditional are required, because + binds tighter than == and ?:.
  // For "fish" the line becomes "quillet completion fish [flags]".
  std::string use_line = "quillet completion " + shell + (shell == "bash" ? "" : " [flags]");
  // The run of spaces brings the description to the column used by the longer --no-descriptions
  // line below.
  std::string help_line = "  -h, --help              help for " + shell + "\n";
  // Reads kGlobalFlags, and the help strings below call this function while they are initialized,
  // so kGlobalFlags must stay defined above them.
  return "Usage:\n  " + use_line + "\n\nFlags:\n" + help_line +
         "      --no-descriptions   disable completion descriptions\n" + kGlobalFlags;
}

// Sequences such as $(brew --prefix) are literal output here; nothing expands them.
inline const std::string kBashHelp =
    "Generate the autocompletion script for the bash shell.\n"
    "\n"
    "This script depends on the 'bash-completion' package.\n"
    "If it is not installed already, you can install it via your OS's package manager.\n"
    "\n"
    "To load completions in your current shell session:\n"
    "\n"
    "\tsource <(quillet completion bash)\n"
    "\n"
    "To load completions for every new session, execute once:\n"
    "\n"
    "#### Linux:\n"
    "\n"
    "\tquillet completion bash > /etc/bash_completion.d/quillet\n"
    "\n"
    "#### macOS:\n"
    "\n"
    "\tquillet completion bash > $(brew --prefix)/etc/bash_completion.d/quillet\n"
    "\n"
    "You will need to start a new shell for this setup to take effect.\n"
    "\n" +
    ShellUsage("bash");

// Escaped quotes and ${fpath[1]} must reach the user unchanged, since these lines are meant to be
// pasted into a shell.
inline const std::string kZshHelp =
    "Generate the autocompletion script for the zsh shell.\n"
    "\n"
    "If shell completion is not already enabled in your environment you will need\n"
    "to enable it.  You can execute the following once:\n"
    "\n"
    "\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n"
    "\n"
    "To load completions in your current shell session:\n"
    "\n"
    "\tsource <(quillet completion zsh)\n"
    "\n"
    "To load completions for every new session, execute once:\n"
    "\n"
    "#### Linux:\n"
    "\n"
    "\tquillet completion zsh > \"${fpath[1]}/_quillet\"\n"
    "\n"
    "#### macOS:\n"
    "\n"
    "\tquillet completion zsh > $(brew --prefix)/share/zsh/site-functions/_quillet\n"
    "\n"
    "You will need to start a new shell for this setup to take effect.\n"
    "\n" +
    ShellUsage("zsh");

inline const std::string kFishHelp =
    "Generate the autocompletion script for the fish shell.\n"
    "\n"
    "To load completions in your current shell session:\n"
    "\n"
    "\tquillet completion fish | source\n"
    "\n"
    "To load completions for every new session, execute once:\n"
    "\n"
    "\tquillet completion fish > ~/.config/fish/completions/quillet.fish\n"
    "\n"
    "You will need to start a new shell for this setup to take effect.\n"
    "\n" +
    ShellUsage("fish");

// Differs from the other shells in having no closing sentence about starting a new shell.
inline const std::string kPowershellHelp =
    "Generate the autocompletion script for powershell.\n"
    "\n"
    "To load completions in your current shell session:\n"
    "\n"
    "\tquillet completion powershell | Out-String | Invoke-Expression\n"
    "\n"
    "To load completions for every new session, add the output of the above command\n"
    "to your powershell profile.\n"
    "\n" +
    ShellUsage("powershell");

// The usage blocks shown after errors, once the help flag is attached.
inline const std::string kRootUsage =
    kRootCommands +
    "  -h, --help            help for quillet\n"
    "  -t, --toggle          Help message for toggle\n"
    "\n"
    "Use \"quillet [command] --help\" for more information about a command.\n";

// Keeps everything from the first "Usage:" to the end, dropping the description. If that word were
// missing, find would return npos and substr would throw during start-up, before a test could run;
// if the description contained it, the cut would come too early.
inline const std::string kHelpUsage = kHelpHelp.substr(kHelpHelp.find("Usage:"));
// The same cut, which here also keeps the subcommand list and the closing sentence.
inline const std::string kCompletionUsage = kCompletionHelp.substr(kCompletionHelp.find("Usage:"));

// Expected for both completion request names when no words follow them.
inline const std::string kCompleteUsage =
    "Usage:\n"
    "  quillet __complete [command-line]\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for __complete\n" +
    kGlobalFlags;
}  // namespace quillet::testing

#endif  // QUILLET_TESTS_CLI_TEXTS_H_
