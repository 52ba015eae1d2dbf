// The command tree: names, paths, sub-commands, flags and initializers.
#include "cli/command.h"

#include <algorithm>

#include "cli/record.h"

namespace quillet::cli {
namespace {

using base::Status;

const char* kindName(FlagKind kind) {
  switch (kind) {
    case FlagKind::kBool:
      return "boolean";
    case FlagKind::kText:
      return "text";
    case FlagKind::kTextList:
      return "text list";
  }
  // Reached only by a value that is none of the enumerators above. Leaving out a default label
  // lets the compiler warn when a new kind has no case.
  return "";
}

// std::sort does not keep the order of equal elements, so callers drop repeated names first; that
// makes the result the same on each call.
void sortByName(std::vector<const Flag*>* flags) {
  std::sort(flags->begin(), flags->end(),
            [](const Flag* a, const Flag* b) { return a->name() < b->name(); });
}

bool holdsName(const std::vector<const Flag*>& flags, const std::string& name) {
  return std::any_of(flags.begin(), flags.end(),
                     [&](const Flag* flag) { return flag->name() == name; });
}

}  // namespace

// Without a blank, find returns npos and substr takes the whole text. The view points into
// decl_.use, so it must not outlive the command.
std::string_view Command::Name() const {
  std::string_view use = decl_.use;
  return use.substr(0, use.find(' '));
}

bool Command::HasAlias(std::string_view name) const {
  return std::find(decl_.aliases.begin(), decl_.aliases.end(), name) != decl_.aliases.end();
}

Command& Command::Root() {
  Command* command = this;
  while (command->parent_ != nullptr) command = command->parent_;
  return *command;
}

// Walks from the leaf upwards and puts each name in front: "leaf", then "group leaf", then "tool
// group leaf".
std::string Command::CommandPath() const {
  std::string path(Name());
  for (const Command* up = parent_; up != nullptr; up = up->parent_) {
    path = std::string(up->Name()) + " " + path;
  }
  return path;
}

// The parent is set first because `command` is empty after the move. The returned pointer stays
// good when the vector grows, since only the owning pointers move; it ends with the command. Names
// are not checked for duplicates.
Command* Command::AddCommand(std::unique_ptr<Command> command) {
  command->parent_ = this;
  commands_.push_back(std::move(command));
  return commands_.back().get();
}

// Compares addresses among direct sub-commands only and returns null when there is no match.
// Ownership is moved out before the erase, which would otherwise destroy the command.
std::unique_ptr<Command> Command::RemoveCommand(const Command* command) {
  auto it = std::find_if(commands_.begin(), commands_.end(),
                         [&](const std::unique_ptr<Command>& sub) { return sub.get() == command; });
  if (it == commands_.end()) return nullptr;
  std::unique_ptr<Command> removed = std::move(*it);
  commands_.erase(it);
  removed->parent_ = nullptr;
  return removed;
}

// The first match in order of adding wins, so an alias of an earlier command hides a later command
// of that name.
Command* Command::FindSubCommand(std::string_view word) const {
  for (const auto& sub : commands_) {
    if (sub->Name() == word || sub->HasAlias(word)) return sub.get();
  }
  return nullptr;
}

// Recurses through HasAvailableSubCommands, so a group counts once something below it can be used.
// A hidden command returns before that step, so its sub-commands cannot make its parent available.
bool Command::IsAvailable() const {
  if (decl_.hidden) return false;
  if (IsHelpCommand()) return false;
  return Runnable() || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(commands_.begin(), commands_.end(),
                     [](const std::unique_ptr<Command>& sub) { return sub->IsAvailable(); });
}

Flag* Command::AddFlag(std::unique_ptr<Flag> flag) {
  flags_.push_back(std::move(flag));
  return flags_.back().get();
}

Flag* Command::AddPersistentFlag(std::unique_ptr<Flag> flag) {
  persistent_flags_.push_back(std::move(flag));
  return persistent_flags_.back().get();
}

void Command::AttachHelpFlag() {
  if (help_flag_ != nullptr) return;
  // The lookup includes the persistent flags of ancestors, so a root flag using -h leaves the help
  // flag here with its long name only. The choice is made once; flags added later do not change
  // it.
  char shorthand = AcceptedFlags().LookupShorthand('h') == nullptr ? 'h' : '\0';
  help_flag_ = AddFlag(Flag::Bool("help", shorthand, false, "help for " + std::string(Name())));
}

// Built anew on each call, so flags added later are seen. Names are not merged: a flag redefined
// below an ancestor appears twice, and Lookup finds the nearer one because it was added first. The
// set holds plain pointers to flags the commands own.
FlagSet Command::AcceptedFlags() const {
  FlagSet set;
  for (const auto& flag : flags_) set.Add(flag.get());
  for (const Command* command = this; command != nullptr; command = command->parent_) {
    for (const auto& flag : command->persistent_flags_) set.Add(flag.get());
  }
  return set;
}

// flags_ is read before persistent_flags_, so a name present in both is listed once, as the
// command's own flag.
std::vector<const Flag*> Command::LocalFlags() const {
  std::vector<const Flag*> local;
  for (const auto* list : {&flags_, &persistent_flags_}) {
    for (const auto& flag : *list) {
      if (!holdsName(local, flag->name())) local.push_back(flag.get());
    }
  }
  sortByName(&local);
  return local;
}

// Goes from the parent up and keeps the first flag of each name, so the nearest ancestor wins, and
// a local flag hides inherited ones of its name.
std::vector<const Flag*> Command::InheritedFlags() const {
  std::vector<const Flag*> local = LocalFlags();
  std::vector<const Flag*> inherited;
  for (const Command* up = parent_; up != nullptr; up = up->parent_) {
    for (const auto& flag : up->persistent_flags_) {
      if (!holdsName(local, flag->name()) && !holdsName(inherited, flag->name())) {
        inherited.push_back(flag.get());
      }
    }
  }
  sortByName(&inherited);
  return inherited;
}

// Returns null exactly when it has written a failure to `status`, and leaves `status` alone
// otherwise. The getters rely on this: they start from an ok status and store a value only for a
// non-null flag.
const Flag* Command::lookupTyped(std::string_view name, FlagKind kind, Status* status) const {
  const Flag* flag = AcceptedFlags().Lookup(name);
  if (flag == nullptr) {
    *status = Status::Error("flag --" + std::string(name) + " is not defined");
  } else if (flag->kind() != kind) {
    *status = Status::Error("flag --" + std::string(name) + " is a " + kindName(flag->kind()) +
                            " flag, not a " + kindName(kind) + " flag");
    flag = nullptr;
  }
  return flag;
}

// On failure `*value` keeps what the caller put there, so a default set beforehand survives.
Status Command::GetBool(std::string_view name, bool* value) const {
  Status status;
  if (const Flag* flag = lookupTyped(name, FlagKind::kBool, &status)) *value = flag->bool_value();
  return status;
}

Status Command::GetText(std::string_view name, std::string* value) const {
  Status status;
  if (const Flag* flag = lookupTyped(name, FlagKind::kText, &status)) *value = flag->text_value();
  return status;
}

Status Command::GetTextList(std::string_view name, std::vector<std::string>* value) const {
  Status status;
  const Flag* flag = lookupTyped(name, FlagKind::kTextList, &status);
  if (flag == nullptr) return status;
  // The round trip is what makes a list of one empty element read as empty.
  return ReadRecord(WriteRecord(flag->list_value()), value);
}

Status Command::RunInitializers(Context& context) {
  if (initialized_) return Status::Ok();
  // Set before the loop, so neither a failure nor a nested call makes the steps run again. A later
  // call returns ok even when the first one failed, so the caller has to act on the first result.
  initialized_ = true;
  for (const Initializer& initializer : initializers_) {
    if (Status status = initializer(context); !status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace quillet::cli
