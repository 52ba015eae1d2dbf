// Flag values and the flag parser.
#include "cli/flags.h"

#include "base/text.h"
#include "cli/record.h"

namespace quillet::cli {
namespace {

using base::Status;

// The UTF-8 character at the start of a shorthand group, which is never
// empty. Shorthands are ASCII, but an unknown letter is reported whole.
std::string_view firstLetter(std::string_view group) {
  // Set by DecodeRune to the bytes the first character takes: 2 for "\xc3\xa9x", which yields
  // "\xc3\xa9". parseShortGroup looks up only letters of length 1.
  size_t length = 0;
  base::DecodeRune(group, &length);
  return group.substr(0, length);
}

// A letter in single quotes with the escapes of base::Quote, except that a
// double quote stands bare and a single quote is escaped: 'x', '\'', '"'.
std::string quoteLetter(std::string_view letter) {
  std::string quoted = base::Quote(letter);
  // Strips the double quotes that Quote puts around its result. A double quote then reads \" and
  // loses its backslash below, while a single quote comes through bare and gains one.
  std::string inner = quoted.substr(1, quoted.size() - 2);
  if (inner == "\\\"") inner = "\"";
  if (inner == "'") inner = "\\'";
  return "'" + inner + "'";
}

// How a flag is named in "invalid argument" errors.
std::string displayName(const Flag& flag) {
  // Shorthand 't' and name "toggle" give "-t, --toggle"; without a shorthand only "--toggle" is
  // left.
  std::string name = "--" + flag.name();
  if (flag.shorthand() != '\0') name = std::string("-") + flag.shorthand() + ", " + name;
  return name;
}

// Sets the flag and puts the flag's name and the rejected text in front of its error, as in:
// invalid argument "x" for "-t, --toggle" flag: converting "x" to a boolean: invalid syntax.
Status setFlag(Flag* flag, std::string_view value) {
  Status status = flag->Set(value);
  if (status.ok()) return status;
  return Status::Error("invalid argument " + base::Quote(value) + " for " +
                       base::Quote(displayName(*flag)) + " flag: " + status.message());
}

// Reads the next argument as a value, if there is one.
bool takeNext(const std::vector<std::string>& args, size_t* next, std::string_view* value) {
  // At the end of the arguments neither `next` nor `value` is touched. Otherwise the argument is
  // taken whatever it looks like, so a text flag followed by "--" gets "--" as its value.
  if (*next >= args.size()) return false;
  *value = args[(*next)++];
  return true;
}

// The command line ends where `flag` needs its value: for completion, the
// next argument typed is that value.
Status waitFor(const Flag* flag, ParseEnd* end) {
  // Returns Ok so that ParseFlags ends normally: this is reached only with no arguments left, and
  // the flag's value stays as it was.
  end->waiting = flag;
  return Status::Ok();
}

// `arg` begins with "--" and is longer than that.
Status parseLong(const FlagSet& flags, std::string_view arg, const std::vector<std::string>& args,
                 size_t* next, ParseEnd* end) {
  std::string_view rest = arg.substr(2);
  // Rejects "---x" and "--=x". Reading rest[0] relies on the caller having handled a bare "--".
  if (rest[0] == '-' || rest[0] == '=')
    return Status::Error("bad flag syntax: " + std::string(arg));
  size_t equals = rest.find('=');
  std::string_view name = rest.substr(0, equals);
  Flag* flag = flags.Lookup(name);
  if (flag == nullptr) return Status::Error("unknown flag: --" + std::string(name));
  std::string_view value;
  // Only the first "=" splits, so "--config=a=b" gives "a=b". "--config=" gives an empty value and
  // does not take the next argument.
  if (equals != std::string_view::npos) {
    value = rest.substr(equals + 1);
  } else if (flag->kind() == FlagKind::kBool) {
    // A bool flag never reads the next argument: in "--toggle false" the second part stays a word,
    // and only "--toggle=false" turns the flag off.
    value = "true";
  } else if (!takeNext(args, next, &value)) {
    // A null `end` means an ordinary run, where the missing value is an error.
    if (end != nullptr) return waitFor(flag, end);
    return Status::Error("flag needs an argument: " + std::string(arg));
  }
  return setFlag(flag, value);
}

// `arg` begins with a single "-" and is longer than that: a group of
// shorthand letters, the last of which may take a value.
Status parseShortGroup(const FlagSet& flags, std::string_view arg,
                       const std::vector<std::string>& args, size_t* next, ParseEnd* end) {
  std::string_view group = arg.substr(1);
  // Each pass handles one letter. Bool letters are set and cut off the front; the first flag that
  // takes a value uses up the rest and ends the group. With bool t and text c, "-tcx" sets t to
  // true and then c to "x".
  while (!group.empty()) {
    std::string_view letter = firstLetter(group);
    Flag* flag = letter.size() == 1 ? flags.LookupShorthand(letter[0]) : nullptr;
    if (flag == nullptr) {
      // `group` has already lost the letters handled before, so "-tz" with an unknown z is
      // reported as 'z' in -z, and t stays set.
      return Status::Error("unknown shorthand flag: " + quoteLetter(letter) + " in -" +
                           std::string(group));
    }
    std::string_view rest = group.substr(letter.size());
    std::string_view value;
    if (rest.size() >= 2 && rest[0] == '=') {
      value = rest.substr(1);  // "=" opens a value only when text follows it
    } else if (flag->kind() == FlagKind::kBool) {
      if (Status status = setFlag(flag, "true"); !status.ok()) return status;
      group = rest;
      continue;
    } else if (!rest.empty()) {
      // Also reached with a lone "=": for a text flag c, "-c=" gives the value "=".
      value = rest;
    } else if (!takeNext(args, next, &value)) {
      if (end != nullptr) return waitFor(flag, end);
      return Status::Error("flag needs an argument: " + quoteLetter(letter) + " in -" +
                           std::string(group));
    }
    return setFlag(flag, value);
  }
  return Status::Ok();
}

}  // namespace

Flag::Flag(std::string name, char shorthand, FlagKind kind, std::string usage)
    : name_(std::move(name)), shorthand_(shorthand), kind_(kind), usage_(std::move(usage)) {}

std::unique_ptr<Flag> Flag::Bool(std::string name, char shorthand, bool value, std::string usage) {
  std::unique_ptr<Flag> flag(
      new Flag(std::move(name), shorthand, FlagKind::kBool, std::move(usage)));
  flag->bool_value_ = value;
  // Only a true default gets a text for help; a false one leaves it empty.
  if (value) flag->default_for_help_ = "true";
  return flag;
}

std::unique_ptr<Flag> Flag::Text(std::string name, char shorthand, std::string value,
                                 std::string usage, ValueCompletion completion) {
  std::unique_ptr<Flag> flag(
      new Flag(std::move(name), shorthand, FlagKind::kText, std::move(usage)));
  // Has to come before the move below, which leaves `value` without its text.
  if (!value.empty()) flag->default_for_help_ = base::Quote(value);
  flag->text_value_ = std::move(value);
  flag->completion_ = std::move(completion);
  return flag;
}

std::unique_ptr<Flag> Flag::TextList(std::string name, char shorthand,
                                     std::vector<std::string> value, std::string usage,
                                     ValueCompletion completion) {
  std::unique_ptr<Flag> flag(
      new Flag(std::move(name), shorthand, FlagKind::kTextList, std::move(usage)));
  // An empty record leaves the help text empty instead of "[]". The record is written while
  // `value` still holds its fields.
  if (std::string record = WriteRecord(value); !record.empty()) {
    flag->default_for_help_.append("[").append(record).append("]");
  }
  flag->list_value_ = std::move(value);
  flag->completion_ = std::move(completion);
  return flag;
}

// Fixed when the flag is made: Set changes the value but not this text, so help goes on showing
// the default after parsing.
std::string Flag::DefaultForHelp() const { return default_for_help_; }

// Overwrites `target` at once with the current value, and again at each successful Set of a text
// flag. The flag keeps the bare pointer, so `target` must not be null and must outlive the flag's
// use.
void Flag::BindText(std::string* target) {
  bound_text_ = target;
  *bound_text_ = text_value_;
}

Flag* Flag::SetCompletion(ValueCompletion completion) {
  completion_ = std::move(completion);
  return this;
}

// A text that cannot be read leaves both the value and changed_ as they were: ParseBool writes
// only on success, and list fields are collected in a local vector first.
Status Flag::Set(std::string_view text) {
  switch (kind_) {
    case FlagKind::kBool:
      if (!ParseBool(text, &bool_value_)) {
        return Status::Error("converting " + base::Quote(text) + " to a boolean: invalid syntax");
      }
      break;
    case FlagKind::kText:
      text_value_.assign(text);
      if (bound_text_ != nullptr) *bound_text_ = text_value_;
      break;
    case FlagKind::kTextList: {
      std::vector<std::string> fields;
      if (Status status = ReadRecord(text, &fields); !status.ok()) return status;
      // The first successful Set replaces the default and later ones append: with default {a},
      // setting "b" and then "c" gives {b}, then {b, c}.
      if (!changed_) list_value_.clear();
      for (std::string& field : fields) list_value_.push_back(std::move(field));
      break;
    }
  }
  changed_ = true;
  return Status::Ok();
}

// Accepts just these spellings, case included, so "yes" and "tRUE" fail. On failure `value` is not
// written.
bool ParseBool(std::string_view text, bool* value) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" ||
      text == "True") {
    *value = true;
    return true;
  }
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" ||
      text == "False") {
    *value = false;
    return true;
  }
  return false;
}

// Searches in the order of flags_, so the first of two flags with the same name wins; null if
// there is none.
Flag* FlagSet::Lookup(std::string_view name) const {
  for (Flag* flag : flags_) {
    if (flag->name() == name) return flag;
  }
  return nullptr;
}

Flag* FlagSet::LookupShorthand(char letter) const {
  // '\0' marks a flag without a shorthand, so without this check a NUL byte in a group would match
  // the first such flag.
  if (letter == '\0') return nullptr;
  for (Flag* flag : flags_) {
    if (flag->shorthand() == letter) return flag;
  }
  return nullptr;
}

// Flags and words may be mixed in any order. Words are appended to what `words` already holds, and
// flags set before an error keep their new values.
Status ParseFlags(const FlagSet& flags, const std::vector<std::string>& args,
                  std::vector<std::string>* words, ParseEnd* end) {
  size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next++];
    // An empty argument and a lone "-" are words too, and the size check keeps arg[1] below in
    // range.
    if (arg.size() < 2 || arg[0] != '-') {
      words->push_back(arg);
      continue;
    }
    if (arg == "--") {
      if (end != nullptr) end->words_only = true;
      // `next` already points past the "--", so the mark itself is dropped: {"a", "--", "-t"}
      // gives the words a and -t.
      words->insert(words->end(), args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
      return Status::Ok();
    }
    // Both parsers advance `next` when they take a value, so in {"--config", "x", "run"} the loop
    // goes on at "run" and "x" does not become a word.
    Status status = arg[1] == '-' ? parseLong(flags, arg, args, &next, end)
                                  : parseShortGroup(flags, arg, args, &next, end);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace quillet::cli
