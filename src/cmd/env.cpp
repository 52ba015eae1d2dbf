// The environment command and the reading of its flags.
#include "cmd/env.h"

#include "cmd/completions.h"
#include "cmd/root.h"

namespace quillet::cmd {

base::Status ReadEnvOptions(const cli::Command& command, EnvOptions* options) {
  for (base::Status status :
       {command.GetTextList("configs", &options->configs),
        command.GetTextList("scopes", &options->scopes),
        command.GetText("stages", &options->stages), command.GetText("prefix", &options->prefix)}) {
    if (!status.ok()) return status;
  }
  return base::Status::Ok();
}

void RunEnvironment(const EnvOptions&, cli::Context&) {}

std::unique_ptr<cli::Command> NewEnvCommand(EnvRun run) {
  cli::CommandDecl decl;
  decl.use = "environment";
  decl.short_description = "A brief description of your command";
  decl.run = [run = std::move(run)](cli::Command& self, const std::vector<std::string>&,
                                    cli::Context& context) {
    EnvOptions options;
    if (base::Status status = ReadEnvOptions(self, &options); !status.ok()) return status;
    run(options, context);
    return base::Status::Ok();
  };
  auto command = std::make_unique<cli::Command>(std::move(decl));
  command->AddPersistentFlag(cli::Flag::TextList("configs", 'c', {}, "Configuration file to read"));
  command->AddPersistentFlag(cli::Flag::Text("prefix", 'p', "", "Prefix environment exports"));
  command->AddPersistentFlag(
      cli::Flag::TextList("scopes", 's', {"default"}, "Scope to expose to the environement"));
  command->AddPersistentFlag(cli::Flag::Text(
      "stages", 'e', "", "Environment stage for scope resolution (dev/test/prod etc) "));
  RegisterEnvCompletions(*command);
  return command;
}

cli::Command& envCmd() { return *rootCmd().FindSubCommand("environment"); }

}  // namespace quillet::cmd
