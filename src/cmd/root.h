// The root command `quillet`, its flags and initializer, the process-wide
// command tree, and Execute, which runs a command line and reports a failed
// write to standard output.
#ifndef QUILLET_CMD_ROOT_H_
#define QUILLET_CMD_ROOT_H_

#include <memory>
#include <string>
#include <vector>

#include "base/output.h"
#include "cli/command.h"
#include "cmd/env.h"
#include "configstore/store.h"

namespace quillet::cmd {

// The value of --config in the process-wide tree; empty unless given.
extern std::string cfgFile;

// The global store of the process-wide tree: the user configuration file once
// initConfig has loaded it, and the overrides a run sets. It reads the
// process environment and lives for the whole process.
configstore::ConfigStore& globalStore();

// Makes a fresh tree: the root with its persistent --config (bound to
// *cfg_file) and its own --toggle/-t, the initializer initConfig, which loads
// the user configuration file into *global_store, and the environment command
// below it, whose run calls `run_environment` with *global_store. Execute adds
// the rest of the tree. *cfg_file and *global_store must outlive the tree.
std::unique_ptr<cli::Command> NewRootCommand(std::string* cfg_file,
                                             configstore::ConfigStore* global_store,
                                             EnvRun run_environment = RunEnvironment);

// The process-wide root command, made on first use with cfgFile and
// globalStore().
cli::Command& rootCmd();

// Runs `args` (the process arguments without the program name) against the
// tree below `root` (see cli::Execute), then flushes `out`. When the command
// ended without error but writing to `out` failed, writes "Error: " and the
// failure to `err` and returns 1. Returns the exit status.
int ExecuteTree(cli::Command& root, const std::vector<std::string>& args, base::Output& out,
                base::Output& err);

// ExecuteTree on the process-wide tree.
int Execute(const std::vector<std::string>& args, base::Output& out, base::Output& err);

}  // namespace quillet::cmd

#endif  // QUILLET_CMD_ROOT_H_
