// The `environment` command: its four flags and its run, which reads the
// flag values and hands them to RunEnvironment.
#ifndef QUILLET_CMD_ENV_H_
#define QUILLET_CMD_ENV_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "cli/command.h"
#include "configstore/store.h"
#include "drellenv/kvenv.h"

namespace quillet::cmd {

// The flag values of one environment run.
struct EnvOptions {
  std::vector<std::string> configs;  // --configs/-c: the files, in command-line order
  std::vector<std::string> scopes;   // --scopes/-s: by default the one name "default"
  std::string stages;                // --stages/-e: the stage, used unchanged
  std::string prefix;                // --prefix/-p: put before each variable name
};

// What the command's run hands the flag values to, with the global store.
using EnvRun = std::function<void(const EnvOptions& options, configstore::ConfigStore& global_store,
                                  cli::Context& context)>;

// Reads the four flag values of a parsed environment command. The lists come
// through the record round trip of cli::Command::GetTextList.
base::Status ReadEnvOptions(const cli::Command& command, EnvOptions* options);

// The scope requests made for every file, in this order, before one request
// per --scopes name into the scope of that name.
struct ScopeRequest {
  std::string_view key;     // the file's section
  std::string_view target;  // the scope it fills
};
inline constexpr ScopeRequest kFixedScopeRequests[] = {
    {"defaults", "defaults"},
    {"default", "defaults"},
    {"environments", "environments"},
    {"environment", "environments"},
};

// A --configs entry as the run reads it: Unicode white space trimmed from
// both ends, then cleaned lexically.
std::string CleanConfigPath(std::string_view path);

// The environment run. Sets the override "comment" to "#" in `global_store`.
// Then for each file of options.configs, in order: trims and cleans the path,
// reads the file into a fresh store that reads the global store's
// environment, records the comment
// "config file - <path>" in the active scope, makes the scope requests
// (defaults and default into scope defaults, environments and environment
// into scope environments, then each name of options.scopes into the scope
// of that name) and prints the whole listing. A file that cannot be read ends
// the run: "Error: <reason>" goes to context.err and the exit status is 1,
// while what earlier files printed stays printed.
void RunEnvironment(const EnvOptions& options, configstore::ConfigStore& global_store,
                    cli::Context& context);

// One scope request: activates scope `target` (adding it when missing) and
// fills it from section `key` of `store` for `stage`. A section that gives no
// entries records "<marker> No scope <key> set in config - <file>", the
// marker being the "comment" of `global_store`.
void getStoreScopes(std::string_view key, const std::string& target, std::string_view stage,
                    drellenv::KVEnvironment& environment, const configstore::ConfigStore& store,
                    const configstore::ConfigStore& global_store, base::Output& out);

// Prints scopes defaults, environments and then each of `scopes` (repeats
// included) that the environment holds: each comment line ("# " put before
// one that does not begin with "#", line breaks written as \n and \r), then
// each pair in first-set order as export NAME="VALUE", NAME being `prefix`
// and the key upper-cased. Pairs whose NAME is not a valid shell name are
// left out; VALUE is written by WriteDoubleQuotedValue, which escapes \, ",
// $ and ` with a backslash and closes and reopens the quotes where a byte of
// a value could join a byte of the quoting into one multibyte character.
void resolveScopes(const drellenv::KVEnvironment& environment,
                   const std::vector<std::string>& scopes, std::string_view prefix,
                   base::Output& out);

// Makes the environment command with its persistent flags registered in the
// order configs, prefix, scopes, stages. Its run ignores its words and calls
// `run` with the flag values and *global_store. Completion reads files with
// the global store's environment. *global_store must outlive the command.
std::unique_ptr<cli::Command> NewEnvCommand(configstore::ConfigStore* global_store,
                                            EnvRun run = RunEnvironment);

// The process-wide environment command, the one below rootCmd().
cli::Command& envCmd();

}  // namespace quillet::cmd

#endif  // QUILLET_CMD_ENV_H_
