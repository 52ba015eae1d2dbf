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

// Registers the value completions of the environment command's flags
// (configs, scopes, stages, prefix), which must be registered already. Files
// are read with `environment`.
void RegisterEnvCompletions(cli::Command& env, const base::EnvironmentLookup& environment);
// Registers the value completion of the root's --config, which must be
// registered already.
void RegisterRootCompletions(cli::Command& root);

// File names with the extension of a supported format, and directories.
cli::Completions CompleteConfigFiles(const cli::Command& command, std::string_view word);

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
