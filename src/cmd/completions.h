// Shell completion of quillet's flag values: configuration file names for
// --configs and --config, and, read from the files already named with
// --configs on the line being completed, the section names for --scopes and
// the stage names for --stages.
#ifndef QUILLET_CMD_COMPLETIONS_H_
#define QUILLET_CMD_COMPLETIONS_H_

#include <string_view>

#include "base/environment.h"
#include "cli/candidates.h"
#include "cli/command.h"

namespace quillet::cmd {

// The value completions that the flags are declared with: --configs and
// --config complete with CompleteConfigFiles, --prefix with CompleteNothing,
// --scopes and --stages with the completions below that read files with the
// run's environment.

// File names with the extension of a supported format, and directories.
cli::Completions CompleteConfigFiles(const cli::Command& command, std::string_view word);

// A free text: nothing to offer, and file names would mislead.
cli::Completions CompleteNothing(const cli::Command& command, std::string_view word);

// CompleteScopes and CompleteStages reading files with `environment`.
cli::ValueCompletion ScopesCompletion(base::EnvironmentLookup environment);
cli::ValueCompletion StagesCompletion(base::EnvironmentLookup environment);

// The names of the top-level sections that hold a map with entries, as an
// environment run with `environment` looks them up, in the files of
// `command`'s --configs, each once, in the order first seen, starting with
// `word`. Names that cannot be written as one element of a list value (empty,
// with a comma, a quote, a control character or white space at either end)
// are left out. No file names.
cli::Completions CompleteScopes(const cli::Command& command, std::string_view word,
                                const base::EnvironmentLookup& environment);

// The keys inside the sections that an environment run with `environment`
// requests (defaults, default, environments, environment, then those of
// --scopes) in the files of --configs, each once, in the order first seen,
// starting with `word`. Keys that cannot stand on a line (empty, with a
// control character or white space at either end) are left out. No file
// names.
cli::Completions CompleteStages(const cli::Command& command, std::string_view word,
                                const base::EnvironmentLookup& environment);

}  // namespace quillet::cmd

#endif  // QUILLET_CMD_COMPLETIONS_H_
