// The environment command: its flags, its run, the scope requests it makes
// for each file and the listing of scopes as comments and export lines.
#include "cmd/env.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string_view>

#include "base/path.h"
#include "base/text.h"
#include "cmd/completions.h"
#include "cmd/root.h"
#include "cmd/value_quoting.h"
#include "drellenv/kvenv.h"

namespace quillet::cmd {
namespace {

// Whether a name of shell name bytes is a shell name: it has a first
// character, and that is no digit.
bool startsShellName(std::string_view name) {
  return !name.empty() && !(name[0] >= '0' && name[0] <= '9');
}

bool isShellName(std::string_view name) {
  if (!startsShellName(name)) return false;
  for (char c : name) {
    if (!base::IsVariableNameByte(c)) return false;
  }
  return true;
}

// A comment line must stay one line: line breaks inside it are written as
// the two characters \n or \r.
void writeComment(std::string_view comment, base::Output& out) {
  if (comment.empty() || comment[0] != '#') out << "# ";
  size_t start = 0;
  for (size_t i = 0; i < comment.size(); ++i) {
    if (comment[i] == '\n' || comment[i] == '\r') {
      out << comment.substr(start, i - start) << (comment[i] == '\n' ? "\\n" : "\\r");
      start = i + 1;
    }
  }
  out << comment.substr(start) << '\n';
}

// Each byte of a shell name as it goes into a variable name (ASCII letters
// in upper case); zero for the bytes no shell name holds as they are.
constexpr std::array<char, 256> makeNameBytes() {
  std::array<char, 256> bytes{};
  for (int b = 0; b < 128; ++b) {
    const char c = static_cast<char>(b);
    if (base::IsVariableNameByte(c)) bytes[b] = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  }
  return bytes;
}

constexpr std::array<char, 256> kNameBytes = makeNameBytes();

// Maps the ASCII name bytes of `part` to `out` as kNameBytes does and
// returns the end, or nullptr at the first byte that is none.
char* mapNameBytes(std::string_view part, char* out) {
  for (char c : part) {
    const char mapped = kNameBytes[static_cast<unsigned char>(c)];
    if (mapped == 0) return nullptr;
    *out++ = mapped;
  }
  return out;
}

// The variable name of a key that is not all ASCII name bytes, or "" when
// it is no shell name. Any other ASCII byte is in no shell name; other text
// takes the Unicode mapping, under which a few letters (such as U+0131)
// become ASCII ones, and is checked after it.
std::string unicodeShellName(std::string_view prefix, std::string_view key) {
  for (std::string_view part : {prefix, key}) {
    for (char c : part) {
      if (static_cast<unsigned char>(c) < 0x80 && kNameBytes[static_cast<unsigned char>(c)] == 0) {
        return {};
      }
    }
  }
  std::string name = base::ToUpper(std::string(prefix).append(key));
  return isShellName(name) ? name : std::string();
}

constexpr std::string_view kExport = "export ";
constexpr std::string_view kOpenValue = "=\"";

// Writes `export NAME="` for a pair, prefix and key in upper case, and
// returns true; writes nothing and returns false when NAME is no shell
// name. Most names are ASCII name bytes, mapped and checked in one pass
// straight into the output.
bool writeExportHead(std::string_view prefix, std::string_view key, base::Output& out) {
  char* const line = out.Claim(kExport.size() + prefix.size() + key.size() + kOpenValue.size());
  char* const name = std::copy(kExport.begin(), kExport.end(), line);
  char* end = mapNameBytes(prefix, name);
  if (end != nullptr) end = mapNameBytes(key, end);
  if (end != nullptr) {
    if (!startsShellName(std::string_view(name, static_cast<size_t>(end - name)))) return false;
    out.Commit(std::copy(kOpenValue.begin(), kOpenValue.end(), end));
    return true;
  }
  // The room claimed is left unused: the Unicode mapping may change the length.
  const std::string mapped = unicodeShellName(prefix, key);
  if (mapped.empty()) return false;
  out << kExport << mapped << kOpenValue;
  return true;
}

void writeScope(const drellenv::KVScope& scope, std::string_view prefix, base::Output& out) {
  for (const std::string& comment : scope.Comments) writeComment(comment, out);
  for (const drellenv::Pair pair : scope.KVPair) {
    if (!writeExportHead(prefix, pair.key, out)) continue;
    WriteDoubleQuotedValue(pair.value, out);
    out << "\"\n";
  }
}

}  // namespace

std::string CleanConfigPath(std::string_view path) {
  return base::CleanPath(base::TrimUnicodeSpace(path));
}

void getStoreScopes(std::string_view key, const std::string& target, std::string_view stage,
                    drellenv::KVEnvironment& environment, const configstore::ConfigStore& store,
                    const configstore::ConfigStore& global_store, base::Output& out) {
  std::string marker = global_store.LookupText("comment");
  base::Status status;
  if (environment.SetActiveScope(target, &status) == nullptr) {
    status = environment.AddScope(drellenv::NewKVScope(target));
    assert(status.ok());  // a scope just made is never empty
  }
  if (!environment.GetScopeEnv(store, key, stage, out).ok()) {
    environment.AddScopeComment(marker + " No scope <" + std::string(key) + "> set in config - " +
                                store.ResolvedFile());
  }
}

void resolveScopes(const drellenv::KVEnvironment& environment,
                   const std::vector<std::string>& scopes, std::string_view prefix,
                   base::Output& out) {
  std::vector<std::string_view> order{"defaults", "environments"};
  order.insert(order.end(), scopes.begin(), scopes.end());
  for (std::string_view name : order) {
    auto it = environment.Scopes.find(std::string(name));
    if (it != environment.Scopes.end()) writeScope(*it->second, prefix, out);
  }
}

void RunEnvironment(const EnvOptions& options, configstore::ConfigStore& global_store,
                    cli::Context& context) {
  auto environment = drellenv::NewEnvironment();
  global_store.SetOverride("comment", configstore::Node::Text("#"));
  for (const std::string& given : options.configs) {
    base::Status status;
    auto store =
        environment->ConfigParse(CleanConfigPath(given), global_store.environment(), &status);
    if (store == nullptr) {
      // Stopping in silence would pass a half-read configuration off as a
      // complete one: say why and fail the run.
      (void)context.out.Flush();  // a failed write stays in its status()
      context.err << "Error: " << status.message() << '\n';
      context.exit_status = 1;
      return;
    }
    environment->AddScopeComment("config file - " + store->ResolvedFile());
    for (const ScopeRequest& request : kFixedScopeRequests) {
      getStoreScopes(request.key, std::string(request.target), options.stages, *environment, *store,
                     global_store, context.out);
    }
    for (const std::string& scope : options.scopes) {
      getStoreScopes(scope, scope, options.stages, *environment, *store, global_store, context.out);
    }
    resolveScopes(*environment, options.scopes, options.prefix, context.out);
  }
}

base::Status ReadEnvOptions(const cli::Command& command, EnvOptions* options) {
  for (base::Status status :
       {command.GetTextList("configs", &options->configs),
        command.GetTextList("scopes", &options->scopes),
        command.GetText("stages", &options->stages), command.GetText("prefix", &options->prefix)}) {
    if (!status.ok()) return status;
  }
  return base::Status::Ok();
}

std::unique_ptr<cli::Command> NewEnvCommand(configstore::ConfigStore* global_store, EnvRun run) {
  cli::CommandDecl decl;
  decl.use = "environment";
  decl.short_description = "A brief description of your command";
  decl.run = [global_store, run = std::move(run)](
                 cli::Command& self, const std::vector<std::string>&, cli::Context& context) {
    EnvOptions options;
    if (base::Status status = ReadEnvOptions(self, &options); !status.ok()) return status;
    run(options, *global_store, context);
    return base::Status::Ok();
  };
  auto command = std::make_unique<cli::Command>(std::move(decl));
  const base::EnvironmentLookup& environment = global_store->environment();
  command->AddPersistentFlag(
      cli::Flag::TextList("configs", 'c', {}, "Configuration file to read", CompleteConfigFiles));
  command->AddPersistentFlag(
      cli::Flag::Text("prefix", 'p', "", "Prefix environment exports", CompleteNothing));
  command->AddPersistentFlag(cli::Flag::TextList("scopes", 's', {"default"},
                                                 "Scope to expose to the environement",
                                                 ScopesCompletion(environment)));
  command->AddPersistentFlag(cli::Flag::Text(
      "stages", 'e', "", "Environment stage for scope resolution (dev/test/prod etc) ",
      StagesCompletion(environment)));
  return command;
}

cli::Command& envCmd() { return *rootCmd().FindSubCommand("environment"); }

}  // namespace quillet::cmd
