// The `environment` command: its four flags and its run, which reads the
// flag values and hands them to RunEnvironment.
#ifndef QUILLET_CMD_ENV_H_
#define QUILLET_CMD_ENV_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "cli/command.h"

namespace quillet::cmd {

// The flag values of one environment run.
struct EnvOptions {
  std::vector<std::string> configs;  // --configs/-c: the files, in command-line order
  std::vector<std::string> scopes;   // --scopes/-s: by default the one name "default"
  std::string stages;                // --stages/-e: the stage, used unchanged
  std::string prefix;                // --prefix/-p: put before each variable name
};

// What the command's run hands the flag values to.
using EnvRun = std::function<void(const EnvOptions& options, cli::Context& context)>;

// Reads the four flag values of a parsed environment command. The lists come
// through the record round trip of cli::Command::GetTextList.
base::Status ReadEnvOptions(const cli::Command& command, EnvOptions* options);

// The environment run proper. Not written yet: it does nothing.
void RunEnvironment(const EnvOptions& options, cli::Context& context);

// Makes the environment command with its persistent flags registered in the
// order configs, prefix, scopes, stages. Its run ignores its words and calls
// `run` with the flag values.
std::unique_ptr<cli::Command> NewEnvCommand(EnvRun run = RunEnvironment);

// The process-wide environment command, the one below rootCmd().
cli::Command& envCmd();

}  // namespace quillet::cmd

#endif  // QUILLET_CMD_ENV_H_
