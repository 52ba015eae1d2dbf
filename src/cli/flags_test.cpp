/*
 * Checks the flag parser with tables of argument lists, then single flags and flag sets directly.
 * Each table row gets fresh TestFlags, whose pointers go to ParseFlags in a FlagSet; the results
 * are read back from the flags, because parsing changes them and not the set. Failures are
 * compared by their full message, so a change of wording in the parser shows up here. The later
 * tests call the flags' own methods without any parsing.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace quillet::cli {
namespace {

using Words = std::vector<std::string>;

// A boolean, a text and a text list with shorthands, and a boolean and a text
// without.
struct TestFlags {
  std::unique_ptr<Flag> verbose = Flag::Bool("verbose", 'v', false, "be loud");
  std::unique_ptr<Flag> name = Flag::Text("name", 'n', "", "a name");
  // The default is not empty, so that a row can tell a replaced default, {"a"}, from one that was
  // appended to, {"d", "a"}.
  std::unique_ptr<Flag> items = Flag::TextList("items", 'l', {"d"}, "some items");
  std::unique_ptr<Flag> dry = Flag::Bool("dry", '\0', false, "do nothing");
  std::unique_ptr<Flag> mode = Flag::Text("mode", '\0', "auto", "a mode");

  // The set holds plain pointers to the flags owned here, so it must not be used after this object
  // is gone. No two of these flags share a name or shorthand, so the order of adding does not
  // affect lookup.
  FlagSet Set() const {
    FlagSet set;
    for (Flag* flag : {verbose.get(), name.get(), items.get(), dry.get(), mode.get()}) {
      set.Add(flag);
    }
    return set;
  }
};

// One accepted command line and the state it must leave. All three values are checked in each row,
// so a row also shows that the flags it does not name keep their defaults: false, "" and {"d"}.
struct ParseCase {
  const char* name;
  Words args;
  Words words;
  bool verbose;
  std::string text;  // the value of --name
  Words items;
};

TEST(ParseFlagsTest, SetsFlagsAndKeepsWords) {
  // An equals sign after a shorthand is dropped only when something follows it: "-n=x" gives "x"
  // and "-n==" gives "=", but in "-n=" the sign itself is the value. A text flag takes the rest of
  // its group, so "-nv" sets name to "v" and leaves verbose false, while "-vnx" sets verbose first
  // and then gives "x" to name.
  const ParseCase cases[] = {
      {"Nothing", {}, {}, false, "", {"d"}},
      {"LongBoolean", {"--verbose"}, {}, true, "", {"d"}},
      {"LongBooleanWithValue", {"--verbose=false"}, {}, false, "", {"d"}},
      {"ShortBoolean", {"-v"}, {}, true, "", {"d"}},
      {"ShortBooleanWithValue", {"-v=f"}, {}, false, "", {"d"}},
      {"LongTextNextArgument", {"--name", "x"}, {}, false, "x", {"d"}},
      {"LongTextTakesDashValue", {"--name", "-v"}, {}, false, "-v", {"d"}},
      {"LongTextTakesDoubleDash", {"--name", "--"}, {}, false, "--", {"d"}},
      {"LongTextEquals", {"--name=a=b"}, {}, false, "a=b", {"d"}},
      {"LongTextEmpty", {"--name="}, {}, false, "", {"d"}},
      {"LastTextWins", {"-n", "a", "--name", "b"}, {}, false, "b", {"d"}},
      {"ShortTextAttached", {"-nx"}, {}, false, "x", {"d"}},
      {"ShortTextNextArgument", {"-n", "x"}, {}, false, "x", {"d"}},
      {"ShortTextEquals", {"-n=x"}, {}, false, "x", {"d"}},
      {"ShortTextEqualsAloneIsValue", {"-n="}, {}, false, "=", {"d"}},
      {"ShortTextDoubleEquals", {"-n=="}, {}, false, "=", {"d"}},
      {"GroupBooleanThenText", {"-vnx"}, {}, true, "x", {"d"}},
      {"GroupBooleanThenTextNext", {"-vn", "x"}, {}, true, "x", {"d"}},
      {"GroupTextSwallowsRest", {"-nv"}, {}, false, "v", {"d"}},
      {"ListReplacesDefault", {"-l", "a"}, {}, false, "", {"a"}},
      {"ListAppendsLaterOccurrences",
       {"-l", "a", "--items", "b,c"},
       {},
       false,
       "",
       {"a", "b", "c"}},
      {"ListEmptyValueEmpties", {"-l", ""}, {}, false, "", {}},
      {"ListEmptyThenValue", {"-l", "", "-l", "x"}, {}, false, "", {"x"}},
      {"ListQuotedComma", {"--items=\"x,y\""}, {}, false, "", {"x,y"}},
      {"ListBlanksKept", {"-l", " a, b"}, {}, false, "", {" a", " b"}},
      {"WordsAroundFlags", {"a", "-v", "b"}, {"a", "b"}, true, "", {"d"}},
      {"EmptyAndDashAreWords", {"", "-"}, {"", "-"}, false, "", {"d"}},
      {"DoubleDashEndsFlags", {"--", "-v", "--name"}, {"-v", "--name"}, false, "", {"d"}},
      {"OnlyFirstDoubleDashEnds", {"-v", "--", "--"}, {"--"}, true, "", {"d"}},
  };
  for (const ParseCase& c : cases) {
    // Flags keep their values and changed marks between parses. A list flag shared by the rows
    // would append to what an earlier row set instead of replacing its default.
    TestFlags flags;
    Words words;
    base::Status status = ParseFlags(flags.Set(), c.args, &words);
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
    EXPECT_EQ(words, c.words) << c.name;
    EXPECT_EQ(flags.verbose->bool_value(), c.verbose) << c.name;
    EXPECT_EQ(flags.name->text_value(), c.text) << c.name;
    EXPECT_EQ(flags.items->list_value(), c.items) << c.name;
  }
}

TEST(ParseFlagsTest, MarksOnlySetFlagsChanged) {
  TestFlags flags;
  Words words;
  // Both flags are given the value they already hold, so the changed mark must come from the act
  // of setting and not from a comparison with the default.
  ASSERT_TRUE(ParseFlags(flags.Set(), {"--verbose=false", "--mode", "auto"}, &words).ok());
  EXPECT_TRUE(flags.verbose->changed());
  EXPECT_TRUE(flags.mode->changed());
  EXPECT_FALSE(flags.name->changed());
  EXPECT_FALSE(flags.items->changed());
}

struct ErrorCase {
  const char* name;
  Words args;
  std::string message;
};

TEST(ParseFlagsTest, ReportsFirstFailure) {
  // In a group the message shows what is left from the failing letter on, not the argument as
  // typed: "-vxn" has already used up v, so the report says 'x' in -xn. A letter is a whole UTF-8
  // character, so the bytes c3 a9 are named together. The invalid byte ff is escaped between the
  // quotes but repeated unchanged after "in".
  const ErrorCase cases[] = {
      {"UnknownLong", {"--nope"}, "unknown flag: --nope"},
      {"UnknownLongWithValue", {"--nope=1"}, "unknown flag: --nope"},
      {"NamesCompareWithCase", {"--Verbose"}, "unknown flag: --Verbose"},
      {"UnknownShorthand", {"-x"}, "unknown shorthand flag: 'x' in -x"},
      {"UnknownShorthandInGroup", {"-vxn"}, "unknown shorthand flag: 'x' in -xn"},
      {"ShorthandsCompareWithCase", {"-V"}, "unknown shorthand flag: 'V' in -V"},
      {"NonAsciiLetter", {"-\xc3\xa9"}, "unknown shorthand flag: '\xc3\xa9' in -\xc3\xa9"},
      {"InvalidByteLetter", {"-\xff"}, "unknown shorthand flag: '\\xff' in -\xff"},
      {"BackslashLetter", {"-\\"}, "unknown shorthand flag: '\\\\' in -\\"},
      {"TripleDash", {"---v"}, "bad flag syntax: ---v"},
      {"EqualsAfterDoubleDash", {"--=v"}, "bad flag syntax: --=v"},
      {"LongWithoutValue", {"--name"}, "flag needs an argument: --name"},
      {"ShortWithoutValue", {"-n"}, "flag needs an argument: 'n' in -n"},
      {"GroupEndsWithoutValue", {"-vn"}, "flag needs an argument: 'n' in -n"},
      {"NotABoolean",
       {"--verbose=maybe"},
       "invalid argument \"maybe\" for \"-v, --verbose\" flag: converting \"maybe\" to a boolean: "
       "invalid syntax"},
      {"BooleanWithoutShorthand",
       {"--dry=2"},
       "invalid argument \"2\" for \"--dry\" flag: converting \"2\" to a boolean: invalid syntax"},
      {"BadRecord",
       {"-l", "a\"b"},
       "invalid argument \"a\\\"b\" for \"-l, --items\" flag: parse error on line 1, column 2: "
       "bare \" in non-quoted-field"},
      {"TextAfterLineBreakInList",
       {"-l", "a\nb"},
       "invalid argument \"a\\nb\" for \"-l, --items\" flag: parse error on line 2, column 1: "
       "a line break ends the list; separate values with commas"},
      {"StopsAtFirst", {"--nope", "-x"}, "unknown flag: --nope"},
      {"FlagAfterWord", {"word", "--nope"}, "unknown flag: --nope"},
  };
  for (const ErrorCase& c : cases) {
    TestFlags flags;
    Words words;
    // No end report is passed, so a last flag without its value is a failure here.
    base::Status status = ParseFlags(flags.Set(), c.args, &words);
    EXPECT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.message(), c.message) << c.name;
  }
}

TEST(ParseFlagsTest, NothingAfterFailureIsSet) {
  TestFlags flags;
  Words words;
  // A failure does not undo earlier settings: name keeps the "a" of the first -n, and the
  // arguments after --nope are not reached.
  EXPECT_FALSE(ParseFlags(flags.Set(), {"-n", "a", "--nope", "-n", "b", "-v"}, &words).ok());
  EXPECT_EQ(flags.name->text_value(), "a");
  EXPECT_FALSE(flags.verbose->bool_value());
}

struct EndCase {
  const char* name;
  Words args;
  std::string waiting;  // the long name of the flag left waiting, or ""
  bool words_only;
};

TEST(ParseFlagsTest, ReportsWhereTheLineEnds) {
  // "-vl" waits because the last letter of the group takes a value and nothing follows it. In
  // "--name --" the text flag takes the double dash as its value, so the flags are not ended and
  // words_only stays false.
  const EndCase cases[] = {
      {"Nothing", {}, "", false},
      {"LongWaits", {"--name"}, "name", false},
      {"ShortWaits", {"-n"}, "name", false},
      {"GroupEndingInValueFlagWaits", {"-vl"}, "items", false},
      {"ValueGivenNoWait", {"--name", "x"}, "", false},
      {"EqualsValueNoWait", {"--name="}, "", false},
      {"GluedValueNoWait", {"-nx"}, "", false},
      {"BooleanNeverWaits", {"--verbose"}, "", false},
      {"WaitsAfterEarlierFlags", {"-v", "a", "--mode"}, "mode", false},
      {"DoubleDashEndsFlags", {"--", "--name"}, "", true},
      {"DoubleDashAsValueIsNoEnd", {"--name", "--"}, "", false},
  };
  for (const EndCase& c : cases) {
    TestFlags flags;
    Words words;
    ParseEnd end;
    // With the end report, lines such as "--name" alone succeed, although ReportsFirstFailure
    // expects an error for them.
    base::Status status = ParseFlags(flags.Set(), c.args, &words, &end);
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
    // A null pointer becomes "", so one comparison covers both outcomes; none of the test flags
    // has an empty name.
    EXPECT_EQ(end.waiting != nullptr ? end.waiting->name() : "", c.waiting) << c.name;
    EXPECT_EQ(end.words_only, c.words_only) << c.name;
  }
}

TEST(ParseFlagsTest, EndReportKeepsOtherFailures) {
  TestFlags flags;
  Words words;
  ParseEnd end;
  // Asking for the end report excuses only a missing last value. The unknown flag still stops the
  // parse, so --name is not reached and waiting stays null.
  EXPECT_EQ(ParseFlags(flags.Set(), {"--nope", "--name"}, &words, &end).message(),
            "unknown flag: --nope");
  EXPECT_EQ(end.waiting, nullptr);
}

TEST(ParseBoolTest, AcceptsTwelveSpellings) {
  for (const char* text : {"1", "t", "T", "TRUE", "true", "True"}) {
    // Starts as the opposite of the expected result, so that a call which returns true without
    // writing the value is caught.
    bool value = false;
    EXPECT_TRUE(ParseBool(text, &value)) << text;
    EXPECT_TRUE(value) << text;
  }
  for (const char* text : {"0", "f", "F", "FALSE", "false", "False"}) {
    bool value = true;
    EXPECT_TRUE(ParseBool(text, &value)) << text;
    EXPECT_FALSE(value) << text;
  }
  for (const char* text : {"", "yes", "tRUE", "2", " true", "true ", "on"}) {
    // A rejected text must leave *value alone; starting from true exposes a parser that writes
    // false on failure. Surrounding blanks are not trimmed, and "tRUE" shows that case is not
    // simply ignored.
    bool value = true;
    EXPECT_FALSE(ParseBool(text, &value)) << text;
    EXPECT_TRUE(value) << text;
  }
}

TEST(FlagTest, FailedSetKeepsValueAndChangedMark) {
  TestFlags flags;
  // The quote is never closed, so the record cannot be read and neither the default nor the mark
  // may change.
  EXPECT_FALSE(flags.items->Set("\"open").ok());
  EXPECT_EQ(flags.items->list_value(), Words{"d"});
  EXPECT_FALSE(flags.items->changed());
  ASSERT_TRUE(flags.verbose->Set("true").ok());
  // The flag is true by now, so a failed setting that fell back to false would be seen.
  EXPECT_FALSE(flags.verbose->Set("nope").ok());
  EXPECT_TRUE(flags.verbose->bool_value());
}

TEST(FlagTest, DefaultForHelpOnlyWhenNotEmptyValue) {
  EXPECT_EQ(Flag::Bool("b", '\0', false, "")->DefaultForHelp(), "");
  EXPECT_EQ(Flag::Bool("b", '\0', true, "")->DefaultForHelp(), "true");
  EXPECT_EQ(Flag::Text("s", '\0', "", "")->DefaultForHelp(), "");
  EXPECT_EQ(Flag::Text("s", '\0', "a \"b\"", "")->DefaultForHelp(), "\"a \\\"b\\\"\"");
  EXPECT_EQ(Flag::TextList("l", '\0', {}, "")->DefaultForHelp(), "");
  // A list of one empty text is the same empty record as a list without values, and help shows no
  // default for either.
  EXPECT_EQ(Flag::TextList("l", '\0', {""}, "")->DefaultForHelp(), "");
  EXPECT_EQ(Flag::TextList("l", '\0', {"default"}, "")->DefaultForHelp(), "[default]");
  // The value with a comma is quoted as in a record, which keeps these two values apart from the
  // three of [a,b,c].
  EXPECT_EQ(Flag::TextList("l", '\0', {"a,b", "c"}, "")->DefaultForHelp(), "[\"a,b\",c]");
}

TEST(FlagTest, BoundTextFollowsValue) {
  // Declared before the flag and so destroyed after it, as BindText needs its target to outlive
  // the flag.
  std::string target = "stale";
  auto flag = Flag::Text("config", '\0', "", "");
  // Binding copies the current value at once, so "stale" is replaced by the empty default before
  // anything is set.
  flag->BindText(&target);
  EXPECT_EQ(target, "");
  ASSERT_TRUE(flag->Set("x.yaml").ok());
  EXPECT_EQ(target, "x.yaml");
}

// The text a completion offers first, or "" for none.
std::string firstCandidate(const Flag& flag) {
  // A flag declared without a completion holds an empty one, which must be tested before the call.
  if (!flag.completion()) return "";
  // A completion is called with a command. This one only fills the parameter, as the completions
  // made by the test below ignore it.
  CommandDecl decl;
  decl.use = "run";
  Command command(std::move(decl));
  Completions completions = flag.completion()(command, "");
  return completions.candidates.empty() ? "" : completions.candidates.front();
}

TEST(FlagTest, DeclarationCarriesTheCompletion) {
  // The inner function captures its own copy of the text, so it stays valid after offer returns.
  // Its single candidate tells which completion a flag ended up with.
  auto offer = [](std::string text) {
    return [text](const Command&, std::string_view) { return Completions{{text}}; };
  };
  EXPECT_EQ(firstCandidate(*Flag::Text("t", '\0', "", "", offer("text"))), "text");
  EXPECT_EQ(firstCandidate(*Flag::TextList("l", '\0', {}, "", offer("list"))), "list");
  EXPECT_FALSE(Flag::Text("t", '\0', "", "")->completion());
  EXPECT_FALSE(Flag::TextList("l", '\0', {}, "")->completion());
  auto flag = Flag::Text("t", '\0', "", "", offer("declared"));
  EXPECT_EQ(flag->SetCompletion(offer("replaced")), flag.get());
  EXPECT_EQ(firstCandidate(*flag), "replaced");
}

TEST(FlagSetTest, EarlierFlagWinsAndNoShorthandNeverMatches) {
  auto first = Flag::Text("same", 's', "", "");
  // Differs in kind from the first flag, since precedence depends on the order of adding alone.
  auto second = Flag::Bool("same", 's', false, "");
  auto plain = Flag::Bool("plain", '\0', false, "");
  FlagSet set;
  set.Add(first.get());
  set.Add(second.get());
  set.Add(plain.get());
  EXPECT_EQ(set.Lookup("same"), first.get());
  EXPECT_EQ(set.LookupShorthand('s'), first.get());
  // The flag plain stores this same character to say that it has no shorthand, so a lookup that
  // merely compared letters would return it.
  EXPECT_EQ(set.LookupShorthand('\0'), nullptr);
  EXPECT_EQ(set.Lookup("none"), nullptr);
}

}  // namespace
}  // namespace quillet::cli
