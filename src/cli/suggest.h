// Suggestions for a mistyped command word: the "Did you mean this?" block.
#ifndef QUILLET_CLI_SUGGEST_H_
#define QUILLET_CLI_SUGGEST_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace quillet::cli {

// The Levenshtein distance between two byte strings: insertions, deletions
// and substitutions of single bytes each cost 1.
size_t EditDistance(std::string_view a, std::string_view b);

// The names of the available sub-commands of `command`, in the order they
// were added, whose name starts with `word` or lies within edit distance 2 of
// it; both tests ignore case.
std::vector<std::string> SuggestCommands(const Command& command, std::string_view word);

// The block appended to an unknown-command error: empty without suggestions,
// otherwise "\n\nDid you mean this?\n" and a tab-indented line per name.
std::string SuggestionBlock(const std::vector<std::string>& names);

}  // namespace quillet::cli

#endif  // QUILLET_CLI_SUGGEST_H_
