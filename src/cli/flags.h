// Flags and the flag parser: long (`--name`, `--name=value`) and shorthand
// (`-n`, `-nvalue`, `-n=value`, groups such as `-th`) forms, with boolean,
// text and text-list values. The parser reports the first failure as a value
// and prints nothing.
#ifndef QUILLET_CLI_FLAGS_H_
#define QUILLET_CLI_FLAGS_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "cli/candidates.h"

namespace quillet::cli {

enum class FlagKind { kBool, kText, kTextList };

// One flag: its names, kind, default, help text, current value and whether the
// command line set it. Names are compared exactly, with case.
class Flag {
 public:
  // `shorthand` is one ASCII letter, or '\0' for none. A flag that takes a
  // value is declared with the completion of its value (see completion()), so
  // nothing has to find it by name later to attach one.
  static std::unique_ptr<Flag> Bool(std::string name, char shorthand, bool value,
                                    std::string usage);
  static std::unique_ptr<Flag> Text(std::string name, char shorthand, std::string value,
                                    std::string usage, ValueCompletion completion = {});
  static std::unique_ptr<Flag> TextList(std::string name, char shorthand,
                                        std::vector<std::string> value, std::string usage,
                                        ValueCompletion completion = {});

  const std::string& name() const { return name_; }
  char shorthand() const { return shorthand_; }
  FlagKind kind() const { return kind_; }
  const std::string& usage() const { return usage_; }
  bool changed() const { return changed_; }

  // Sets the value from its command-line text and marks the flag changed. A
  // boolean takes one of 1 t T TRUE true True 0 f F FALSE false False; a text
  // replaces the value; a text list reads the text as one record (see
  // record.h): its first setting replaces the default, later ones append.
  // On failure the value is unchanged and the error is the reason alone.
  base::Status Set(std::string_view text);

  bool bool_value() const { return bool_value_; }
  const std::string& text_value() const { return text_value_; }
  const std::vector<std::string>& list_value() const { return list_value_; }

  // The default as help shows it: empty when it is the kind's empty value
  // (false, empty text, empty list), a quoted text, or a list as "[a,b]".
  std::string DefaultForHelp() const;

  // Makes *target follow the text value, starting now. *target must outlive
  // the flag. Only for text flags.
  void BindText(std::string* target);

  // How a value of this flag is completed in the shell; empty: no candidates,
  // and the shell offers file names. SetCompletion replaces the one given at
  // declaration and returns the flag.
  Flag* SetCompletion(ValueCompletion completion);
  const ValueCompletion& completion() const { return completion_; }

 private:
  Flag(std::string name, char shorthand, FlagKind kind, std::string usage);

  std::string name_;
  char shorthand_;
  FlagKind kind_;
  std::string usage_;
  bool changed_ = false;
  bool bool_value_ = false;
  std::string text_value_;
  std::vector<std::string> list_value_;
  std::string default_for_help_;
  std::string* bound_text_ = nullptr;
  ValueCompletion completion_;
};

// The flags a command accepts, in precedence order: where two share a name or
// shorthand, the earlier one is found. The flags are not owned.
class FlagSet {
 public:
  void Add(Flag* flag) { flags_.push_back(flag); }
  Flag* Lookup(std::string_view name) const;
  Flag* LookupShorthand(char letter) const;
  const std::vector<Flag*>& flags() const { return flags_; }

 private:
  std::vector<Flag*> flags_;
};

// Where a parse left off, for completing the argument that would follow.
struct ParseEnd {
  // The last argument is a flag that takes the next argument as its value.
  const Flag* waiting = nullptr;
  // "--" was read: every further argument is a positional word.
  bool words_only = false;
};

// Parses `args` against `flags`, setting the flags it names, and appends the
// positional words to *words in their order. Empty arguments, arguments not
// beginning with "-", and "-" alone are words; everything after "--" is a word.
// Stops at the first failure and returns its message. With `end`, a last
// argument that lacks its value is no failure: it is reported in *end.
base::Status ParseFlags(const FlagSet& flags, const std::vector<std::string>& args,
                        std::vector<std::string>* words, ParseEnd* end = nullptr);

// Whether `text` is one of the twelve spellings of a boolean; sets *value.
bool ParseBool(std::string_view text, bool* value);

}  // namespace quillet::cli

#endif  // QUILLET_CLI_FLAGS_H_
