// Working out the candidates of one completion request and printing them.
#include "cli/candidates.h"

#include <algorithm>

#include "base/text.h"
#include "cli/command.h"
#include "cli/resolve.h"

namespace quillet::cli {
namespace {

// What the word being completed is to the parser, given the words before it.
struct WordRole {
  enum Kind { kNothing, kCommandName, kFlagName, kValue } kind = kNothing;
  const Flag* flag = nullptr;  // kValue: the flag whose value it is
  std::string_view prefix;     // kValue: the part of the word before the value
  std::string_view value;      // kValue: the value typed so far
  bool glued = false;          // kValue: the value follows its shorthand letter
};

WordRole roleOfKind(WordRole::Kind kind) {
  WordRole role;
  role.kind = kind;
  return role;
}

WordRole valueRole(const Flag* flag, std::string_view prefix, std::string_view value,
                   bool glued = false) {
  return {WordRole::kValue, flag, prefix, value, glued};
}

Completions nothing() { return {{}, kDirectiveNoFiles}; }

std::string_view textOf(std::string_view candidate) {
  return candidate.substr(0, candidate.find('\t'));
}

std::string describe(std::string_view text, std::string_view description) {
  std::string candidate(text);
  candidate.append("\t").append(description);
  return candidate;
}

// Available sub-commands whose names start with `word`, in name order.
Completions subCommands(const Command& command, std::string_view word) {
  std::vector<const Command*> found;
  for (const auto& sub : command.commands()) {
    if (sub->IsAvailable() && sub->Name().starts_with(word)) found.push_back(sub.get());
  }
  std::sort(found.begin(), found.end(),
            [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  Completions completions = nothing();
  for (const Command* sub : found) {
    completions.candidates.push_back(describe(sub->Name(), sub->decl().short_description));
  }
  return completions;
}

// The long and short names of every flag `command` accepts that start with
// `word`, in the order of the long names.
Completions flagNames(const Command& command, std::string_view word) {
  std::vector<const Flag*> flags = command.LocalFlags();
  std::vector<const Flag*> inherited = command.InheritedFlags();
  flags.insert(flags.end(), inherited.begin(), inherited.end());
  std::sort(flags.begin(), flags.end(),
            [](const Flag* a, const Flag* b) { return a->name() < b->name(); });
  Completions completions = nothing();
  auto offer = [&](const std::string& name, const Flag& flag) {
    if (name.starts_with(word)) completions.candidates.push_back(describe(name, flag.usage()));
  };
  for (const Flag* flag : flags) {
    offer("--" + flag->name(), *flag);
    if (flag->shorthand() != '\0') offer(std::string("-") + flag->shorthand(), *flag);
  }
  return completions;
}

// A word of shorthand letters, read as the parser reads a group: boolean
// letters go on, the first other letter takes the rest of the word (after an
// "=", if one follows it) as its value.
WordRole shorthandRole(const FlagSet& flags, std::string_view word) {
  for (size_t at = 1; at < word.size(); ++at) {
    const Flag* flag = flags.LookupShorthand(word[at]);
    if (flag == nullptr) return roleOfKind(WordRole::kNothing);
    std::string_view rest = word.substr(at + 1);
    bool has_value = !rest.empty() && (rest[0] == '=' || flag->kind() != FlagKind::kBool);
    if (!has_value) continue;
    // "-t=": a boolean's value has nothing to offer.
    if (flag->kind() == FlagKind::kBool) return roleOfKind(WordRole::kNothing);
    if (rest[0] == '=') return valueRole(flag, word.substr(0, at + 2), rest.substr(1));
    return valueRole(flag, word.substr(0, at + 1), rest, true);
  }
  return roleOfKind(WordRole::kFlagName);
}

WordRole roleOf(const FlagSet& flags, const ParseEnd& end, std::string_view word) {
  // After "--" no word names a command, and no command here takes others.
  if (end.words_only) return roleOfKind(WordRole::kNothing);
  if (end.waiting != nullptr) return valueRole(end.waiting, {}, word);
  if (word == "-") return roleOfKind(WordRole::kFlagName);
  if (word.size() < 2 || word[0] != '-') return roleOfKind(WordRole::kCommandName);
  if (word[1] != '-') return shorthandRole(flags, word);
  size_t equals = word.find('=');
  if (equals == std::string_view::npos) return roleOfKind(WordRole::kFlagName);
  const Flag* flag = flags.Lookup(word.substr(2, equals - 2));
  if (flag == nullptr || flag->kind() == FlagKind::kBool) return roleOfKind(WordRole::kNothing);
  return valueRole(flag, word.substr(0, equals + 1), word.substr(equals + 1));
}

bool offersFiles(const Completions& completions) {
  if (completions.directive & (kDirectiveFileExtensions | kDirectiveDirectories)) return true;
  return completions.candidates.empty() && !(completions.directive & kDirectiveNoFiles);
}

Completions valueCandidates(const Command& command, const WordRole& role) {
  std::string_view earlier;  // the fields of a list value before the last one
  std::string_view field = role.value;
  size_t comma = field.rfind(',');
  // A quote makes the fields a matter of the record syntax; such a value is
  // completed whole.
  if (role.flag->kind() == FlagKind::kTextList && comma != std::string_view::npos &&
      field.find('"') == std::string_view::npos) {
    earlier = field.substr(0, comma + 1);
    field = field.substr(comma + 1);
  }
  Completions found;
  if (role.flag->completion()) found = role.flag->completion()(command, field);
  if (!offersFiles(found)) {
    std::string before = std::string(role.prefix) + std::string(earlier);
    std::vector<std::string> kept;
    for (const std::string& candidate : found.candidates) {
      if (textOf(candidate).starts_with(field)) kept.push_back(before + candidate);
    }
    found.candidates = std::move(kept);
  }
  if (offersFiles(found)) {
    // The scripts complete file names for the whole word, for what follows
    // its first "=", or, told so, for what follows its last comma; never for
    // a value glued to a letter.
    if (role.glued) return nothing();
    if (!earlier.empty()) found.directive |= kDirectiveFilesAfterComma;
  }
  return found;
}

// A word that is no flag and no flag value, after the positional `words`.
Completions commandNames(Command& command, const std::vector<std::string>& words,
                         std::string_view word) {
  if (!command.IsHelpCommand()) {
    // A word that named no sub-command ended the search for one.
    return words.empty() ? subCommands(command, word) : nothing();
  }
  // The help command's words name a command path.
  Resolution topic = Resolve(command.Root(), words);
  if (!topic.status.ok()) return nothing();
  return subCommands(*topic.command, word);
}

}  // namespace

Completions Complete(Command& root, const std::vector<std::string>& words) {
  if (words.empty()) return nothing();
  const std::string& word = words.back();
  Resolution resolution = Resolve(root, std::vector<std::string>(words.begin(), words.end() - 1));
  if (!resolution.status.ok()) return nothing();
  Command& command = *resolution.command;
  if (!command.decl().parse_flags) return commandNames(command, resolution.args, word);
  command.AttachHelpFlag();
  FlagSet flags = command.AcceptedFlags();
  std::vector<std::string> positional;
  ParseEnd end;
  if (!ParseFlags(flags, resolution.args, &positional, &end).ok()) return nothing();
  WordRole role = roleOf(flags, end, word);
  switch (role.kind) {
    case WordRole::kNothing:
      return nothing();
    case WordRole::kCommandName:
      return commandNames(command, positional, word);
    case WordRole::kFlagName:
      return flagNames(command, word);
    case WordRole::kValue:
      return valueCandidates(command, role);
  }
  return nothing();
}

void WriteCandidates(const Completions& completions, bool descriptions, base::Output& out) {
  for (std::string_view candidate : completions.candidates) {
    candidate = candidate.substr(0, candidate.find('\n'));
    size_t tab = candidate.find('\t');
    std::string_view text = base::TrimUnicodeSpace(candidate.substr(0, tab));
    if (text.empty()) continue;
    out << text;
    if (descriptions && tab != std::string_view::npos) {
      std::string_view description = base::TrimUnicodeSpace(candidate.substr(tab + 1));
      if (!description.empty()) out << '\t' << description;
    }
    out << '\n';
  }
  out << ':' << std::to_string(completions.directive) << '\n';
}

std::string DirectiveWording(Directive directive) {
  static constexpr struct {
    Directive bit;
    const char* words;
  } kWords[] = {
      {kDirectiveNoSpace, "no space"},
      {kDirectiveNoFiles, "no file names"},
      {kDirectiveFileExtensions, "file names by extension"},
      {kDirectiveDirectories, "directory names only"},
      {kDirectiveFilesAfterComma, "file names after the last comma"},
  };
  std::string wording;
  for (const auto& entry : kWords) {
    if (!(directive & entry.bit)) continue;
    if (!wording.empty()) wording += ", ";
    wording += entry.words;
  }
  return wording.empty() ? "default" : wording;
}

}  // namespace quillet::cli
