// Finding the command an argument list asks for.
#include "cli/resolve.h"

#include "base/text.h"
#include "cli/suggest.h"

namespace quillet::cli {
namespace {

// Whether `arg` is a flag that takes the next argument as its value, judged
// by the flags `command` accepts. Unknown flags are taken to need a value.
bool takesValue(const FlagSet& flags, const std::string& arg) {
  if (arg.find('=') != std::string::npos) return false;
  if (arg.size() > 2 && arg.starts_with("--")) {
    const Flag* flag = flags.Lookup(std::string_view(arg).substr(2));
    return flag == nullptr || flag->kind() != FlagKind::kBool;
  }
  if (arg.size() == 2 && arg[0] == '-' && arg[1] != '-') {
    const Flag* flag = flags.LookupShorthand(arg[1]);
    return flag == nullptr || flag->kind() != FlagKind::kBool;
  }
  return false;
}

// `args` without the first argument that equals `word` and is neither a flag
// nor a flag's value.
std::vector<std::string> withoutWord(const Command& command, std::vector<std::string> args,
                                     const std::string& word) {
  FlagSet flags = command.AcceptedFlags();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (takesValue(flags, arg)) {
      ++i;
    } else if (!arg.starts_with("-") && arg == word) {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  return args;
}

}  // namespace

std::vector<std::string> FindWords(const Command& command, const std::vector<std::string>& args) {
  FlagSet flags = command.AcceptedFlags();
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (takesValue(flags, arg)) {
      ++i;  // its value is no word
    } else if (!arg.empty() && arg[0] != '-') {
      words.push_back(arg);
    }
  }
  return words;
}

Resolution Resolve(Command& root, std::vector<std::string> args) {
  Command* command = &root;
  std::vector<std::string> words = FindWords(*command, args);
  while (!words.empty()) {
    Command* sub = command->FindSubCommand(words.front());
    if (sub == nullptr) break;
    args = withoutWord(*command, std::move(args), words.front());
    sub->set_called_as(words.front());
    command = sub;
    words = FindWords(*command, args);
  }
  Resolution resolution{command, std::move(args), base::Status::Ok()};
  bool words_rejected = command->parent() == nullptr && !command->decl().args &&
                        !command->commands().empty() && !words.empty();
  if (words_rejected) {
    resolution.status =
        base::Status::Error("unknown command " + base::Quote(words.front()) + " for " +
                            base::Quote(command->CommandPath()) +
                            SuggestionBlock(SuggestCommands(*command, words.front())));
  }
  return resolution;
}

}  // namespace quillet::cli
