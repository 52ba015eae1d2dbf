// Candidates for shell completion: what the completion request answers for
// the word being completed, worked out from the words typed before it with
// the same resolution and flag parser that a run uses. The request prints one
// candidate a line, then ":" and the directive, a number whose bits tell the
// shell script what to do with the candidates.
#ifndef QUILLET_CLI_CANDIDATES_H_
#define QUILLET_CLI_CANDIDATES_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/output.h"

namespace quillet::cli {

class Command;

// The bits of a directive. The scripts written by completion_scripts.cpp test
// the same values.
using Directive = unsigned;
// Offer the candidates; when there are none, the shell offers file names.
inline constexpr Directive kDirectiveDefault = 0;
// Add no blank after the candidate chosen.
inline constexpr Directive kDirectiveNoSpace = 1u << 0;
// Never fall back on file names.
inline constexpr Directive kDirectiveNoFiles = 1u << 1;
// The candidates are file extensions without their dot: offer the names of
// files that end in one of them, and directories; no extension: every file.
inline constexpr Directive kDirectiveFileExtensions = 1u << 2;
// Offer the names of directories only.
inline constexpr Directive kDirectiveDirectories = 1u << 3;
// With any of the file names above: the word is a list value, and file names
// complete only what follows its last comma; what stands before stays.
inline constexpr Directive kDirectiveFilesAfterComma = 1u << 4;

struct Completions {
  // "text" or "text\tdescription"; the text is what the whole word becomes.
  std::vector<std::string> candidates;
  Directive directive = kDirectiveDefault;
};

// Completes the value of one flag. `word` is the value typed so far (for a
// text-list flag, its last comma-separated field). When it is called, the
// flags typed before the word have been parsed into `command` (the command
// being completed), so it may read them. It need not filter: candidates whose
// text does not start with `word` are dropped unless the directive asks for
// file or directory names.
using ValueCompletion = std::function<Completions(const Command& command, std::string_view word)>;

// The candidates for the last of `words`, the words typed after the program
// name. The words before it are resolved to a command from `root` and parsed
// with its flags, which sets those flags. Words that would fail to resolve or
// parse give no candidates and no file names. Otherwise the word is:
//  - not beginning with "-": a sub-command name, unless a positional word
//    stands before it (for the help command: the name of a command below the
//    path its words give);
//  - after "--": nothing;
//  - "-", "--name" or a group of shorthand letters: a flag name, long or short,
//    among the flags the command accepts, with its help text;
//  - the value of a flag: after a flag that takes the next argument, after
//    "--name=", "-x=", or a shorthand letter in its group: the flag's
//    ValueCompletion decides, and each candidate keeps what stands before the
//    value in the word. Where file names are to be offered for a field that
//    follows earlier fields of a list, the directive adds
//    kDirectiveFilesAfterComma. A value glued to its letter (-xvalue) cannot
//    be handed to the shell's file names, so there it gets none.
// Reads files only where a ValueCompletion does.
Completions Complete(Command& root, const std::vector<std::string>& words);

// Writes the candidates as the request prints them: each on a line of its
// own, only its first line and without white space around its text and its
// description; with `descriptions` false, the text alone. A candidate without
// text is left out. Then ":" and the directive in decimal, and a line break.
void WriteCandidates(const Completions& completions, bool descriptions, base::Output& out);

// The directive in words, its bits joined by ", ": "no space", "no file
// names", "file names by extension", "directory names only", "file names
// after the last comma"; "default" without bits.
std::string DirectiveWording(Directive directive);

}  // namespace quillet::cli

#endif  // QUILLET_CLI_CANDIDATES_H_
