// The root command and the process-wide tree.
#include "cmd/root.h"

#include "cli/execute.h"
#include "cmd/completions.h"
#include "cmd/homedir.h"

namespace quillet::cmd {
namespace {

constexpr char kRootLong[] =
    "Allows the use of configuration information in JSON files to be\n"
    "\texposed via environment variables or application specific variables \n"
    "\t\n"
    "\tsuch as Python dictionaries or C++ maps etc.";

// Loads the user configuration file into the global store before a command
// runs: the file --config names, or the first .quillet.<extension> in the home
// directory. A file that cannot be loaded is passed over in silence; only a
// home directory that cannot be found stops the command.
base::Status initConfig(const std::string& cfg_file, configstore::ConfigStore& store,
                        cli::Context& context) {
  if (!cfg_file.empty()) {
    store.SetFile(cfg_file);
  } else {
    std::string home;
    if (base::Status status = HomeDir(&home); !status.ok()) return status;
    store.AddSearchDir(home);
    store.SetBaseName(".quillet");
  }
  store.EnableEnvLookup();
  if (store.Load().ok()) context.err << "Using config file: " << store.ResolvedFile() << '\n';
  return base::Status::Ok();
}

}  // namespace

std::string cfgFile;

configstore::ConfigStore& globalStore() {
  static configstore::ConfigStore* const store =
      configstore::NewConfigStore(base::ProcessEnvironment()).release();
  return *store;  // lives until the process ends
}

std::unique_ptr<cli::Command> NewRootCommand(std::string* cfg_file,
                                             configstore::ConfigStore* global_store,
                                             EnvRun run_environment) {
  cli::CommandDecl decl;
  decl.use = "quillet";
  decl.short_description =
      "Management of configuration data across pipelines, build and deployment environements";
  decl.long_description = kRootLong;
  auto root = std::make_unique<cli::Command>(std::move(decl));
  root->AddCommand(NewEnvCommand(global_store, std::move(run_environment)));
  root->OnInitialize([cfg_file, global_store](cli::Context& context) {
    return initConfig(*cfg_file, *global_store, context);
  });
  root
      ->AddPersistentFlag(cli::Flag::Text(
          "config", '\0', "", "config file (default is $HOME/.quillet.yaml)", CompleteConfigFiles))
      ->BindText(cfg_file);
  root->AddFlag(cli::Flag::Bool("toggle", 't', false, "Help message for toggle"));
  return root;
}

cli::Command& rootCmd() {
  // Lives until exit, like the global store it is given.
  static cli::Command* const root = NewRootCommand(&cfgFile, &globalStore()).release();
  return *root;
}

int ExecuteTree(cli::Command& root, const std::vector<std::string>& args, base::Output& out,
                base::Output& err) {
  cli::Context context{out, err};
  int status = cli::Execute(root, args, context);
  // A command that failed has reported its failure already; one that ended
  // well must not hide output that never arrived.
  if (base::Status written = out.Flush(); !written.ok() && status == 0) {
    err << "Error: " << written.message() << '\n';
    status = 1;
  }
  return status;
}

int Execute(const std::vector<std::string>& args, base::Output& out, base::Output& err) {
  return ExecuteTree(rootCmd(), args, out, err);
}

}  // namespace quillet::cmd
