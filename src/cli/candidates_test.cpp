/*
 * Runs Complete against a small command tree built in memory and compares the candidates and
 * directive it returns with expected rows, then checks how candidates are printed and how
 * directives are put into words. The tree's completion functions return fixed lists or echo the
 * typed field, so a result shows what Complete itself added: filtering by prefix, putting back the
 * text before the value, and changing the directive. Parsing sets flags in the tree, so the
 * table-driven cases build a fresh one each time.
 */
#include "cli/candidates.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/help_command.h"

namespace quillet::cli {
namespace {

using Words = std::vector<std::string>;

Completions fixed(Words candidates, Directive directive) {
  return {std::move(candidates), directive};
}

// A command built with `runnable` false has an empty run, so it counts as available only through
// an available sub-command. "group" in the tree below is offered for that reason alone.
std::unique_ptr<Command> newCommand(std::string use, std::string short_description,
                                    bool runnable = true, bool hidden = false) {
  CommandDecl decl;
  decl.use = std::move(use);
  decl.short_description = std::move(short_description);
  decl.hidden = hidden;
  if (runnable) decl.run = [](Command&, const Words&, Context&) { return base::Status::Ok(); };
  return std::make_unique<Command>(std::move(decl));
}

// A tree with a flag of every kind and completion of every sort:
//   tool [--config FILE: extensions json, yaml] [-t/--toggle]
//     run   -n/--name   alpha, alps, beta, no space
//           -l/--list   the field typed + "1" and + "2", and "other"
//           -v/--verbose
//           -f/--free   no completion registered
//           -d/--dir    directories
//           --peek      the value --name has when it is called
//     group (does not run)
//       alpha, beta, and a hidden secret
//     help
Command* addRun(Command& tool) {
  Command* run = tool.AddCommand(newCommand("run", "Run it"));
  // The typed word is ignored, so dropping "beta" for the word "al" has to be done by Complete,
  // not by this function.
  run->AddFlag(Flag::Text("name", 'n', "", "a name"))->SetCompletion([](const Command&, auto) {
    return fixed({"alpha\tfirst", "alps\tsecond", "beta"}, kDirectiveNoSpace);
  });
  // Echoing the field shows exactly what Complete passed in. For "x,y" the function sees "y" and
  // returns "y1", "y2" and "other"; "other" fails the prefix test, and the earlier field is put
  // back to give "x,y1" and "x,y2".
  run->AddFlag(Flag::TextList("list", 'l', {}, "a list"))
      ->SetCompletion([](const Command&, std::string_view word) {
        std::string typed(word);
        return fixed({typed + "1", typed + "2", "other"}, kDirectiveNoFiles);
      });
  run->AddFlag(Flag::Bool("verbose", 'v', false, "be loud"));
  run->AddFlag(Flag::Text("free", 'f', "", "any text"));
  run->AddFlag(Flag::Text("dir", 'd', "", "a directory"))->SetCompletion([](const Command&, auto) {
    return fixed({}, kDirectiveDirectories);
  });
  // Reads another flag of the command being completed, which works only if the words before the
  // last one were parsed first. With "-n zeta --peek" and an empty word, the candidate is "zeta".
  run->AddFlag(Flag::Text("peek", '\0', "", "shows --name"))
      ->SetCompletion([](const Command& command, auto) {
        std::string name;
        EXPECT_TRUE(command.GetText("name", &name).ok());
        return fixed({name}, kDirectiveNoFiles);
      });
  return run;
}

// Sub-commands are added out of alphabetical order ("run" before "group", "beta" before "alpha"),
// so the rows that expect sorted names fail if Complete merely keeps the order of adding.
std::unique_ptr<Command> newTree() {
  auto tool = newCommand("tool", "", false);
  tool->AddPersistentFlag(Flag::Text("config", '\0', "", "config file"))
      ->SetCompletion([](const Command&, auto) {
        return fixed({"json", "yaml"}, kDirectiveFileExtensions);
      });
  // The line break in the help text lets a row show that Complete hands over the description
  // whole; cutting it to one line is left to WriteCandidates.
  tool->AddFlag(Flag::Bool("toggle", 't', false, "toggles\nsecond line"));
  addRun(*tool);
  Command* group = tool->AddCommand(newCommand("group", "A group", false));
  group->AddCommand(newCommand("beta", "B"));
  group->AddCommand(newCommand("alpha", "A"));
  group->AddCommand(newCommand("secret", "S", true, true));
  // The help command must be added before it is marked, because SetHelpCommand keeps only a
  // pointer to a command the tree already owns. Once marked it is no longer available, so an empty
  // word at the root offers "group" and "run" but not "help".
  tool->SetHelpCommand(tool->AddCommand(NewHelpCommand("tool")));
  return tool;
}

// One row: the words typed after the program name, the last being the one to complete, and the
// exact candidates and directive expected. The candidates are compared in order.
struct CompleteCase {
  const char* name;
  Words words;
  Words candidates;
  Directive directive;
};

// googletest finds this by argument-dependent lookup when it prints a parameter; without it, a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const CompleteCase& c, std::ostream* os) { *os << c.name; }

class CompleteTest : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(CompleteTest, GivesCandidatesAndDirective) {
  const CompleteCase& c = GetParam();
  // A new tree for each row, since Complete sets the flags it parses and a value from one row
  // would otherwise still be there in the next.
  auto tool = newTree();
  Completions completions = Complete(*tool, c.words);
  EXPECT_EQ(completions.candidates, c.candidates);
  EXPECT_EQ(completions.directive, c.directive);
}

// Sorted by long name, with the shorthand right after its long form. "--config" is here because it
// is persistent on the root, while the root's own "--toggle" is not accepted by "run". "--help" is
// expected although the tree builder never attaches it. This must stay above kCompleteCases, which
// copies it during static initialization.
const Words kRunFlags = {
    "--config\tconfig file", "--dir\ta directory", "-d\ta directory",
    "--free\tany text",      "-f\tany text",       "--help\thelp for run",
    "-h\thelp for run",      "--list\ta list",     "-l\ta list",
    "--name\ta name",        "-n\ta name",         "--peek\tshows --name",
    "--verbose\tbe loud",    "-v\tbe loud",
};

// The rows differ mainly in how the last word holds its value. A separate value is replaced alone:
// "-n", "b" gives "beta". A value sharing its word with the flag keeps what stands before it:
// "-vnb" gives "-vnbeta", because v is boolean and n takes the rest. Extension candidates such as
// "json" are neither filtered nor given a prefix, as they describe files and do not replace the
// word.
const CompleteCase kCompleteCases[] = {
    // Command names.
    {"NoWordsNothing", {}, {}, kDirectiveNoFiles},
    {"AvailableSubCommandsByName", {""}, {"group\tA group", "run\tRun it"}, kDirectiveNoFiles},
    {"SubCommandByPrefix", {"r"}, {"run\tRun it"}, kDirectiveNoFiles},
    {"PrefixWithCase", {"R"}, {}, kDirectiveNoFiles},
    {"HiddenLeftOut", {"group", ""}, {"alpha\tA", "beta\tB"}, kDirectiveNoFiles},
    {"UnknownCommandWordGivesNothing", {"nope", ""}, {}, kDirectiveNoFiles},
    {"NothingAfterWordThatNamedNoCommand", {"group", "x", ""}, {}, kDirectiveNoFiles},
    {"LeafTakesNoCommandNames", {"run", ""}, {}, kDirectiveNoFiles},
    {"CommandWordAfterPersistentFlag",
     {"--config", "x.json", "r"},
     {"run\tRun it"},
     kDirectiveNoFiles},
    {"HelpCompletesCommandPath", {"help", "group", "a"}, {"alpha\tA"}, kDirectiveNoFiles},
    {"HelpAtRoot", {"help", "g"}, {"group\tA group"}, kDirectiveNoFiles},
    {"HelpUnknownPath", {"help", "nope", ""}, {}, kDirectiveNoFiles},
    {"NothingAfterDoubleDash", {"group", "--", "a"}, {}, kDirectiveNoFiles},
    // Flag names.
    {"AllFlagsAfterDash", {"run", "-"}, kRunFlags, kDirectiveNoFiles},
    {"LongNamesOnlyAfterTwoDashes", {"run", "--c"}, {"--config\tconfig file"}, kDirectiveNoFiles},
    {"FlagHelpTextGivenWhole", {"--t"}, {"--toggle\ttoggles\nsecond line"}, kDirectiveNoFiles},
    {"ShorthandItself", {"run", "-n"}, {"-n\ta name"}, kDirectiveNoFiles},
    {"BooleanGroupHasNoName", {"run", "-vh"}, {}, kDirectiveNoFiles},
    {"UnknownShorthandNothing", {"run", "-x"}, {}, kDirectiveNoFiles},
    {"EarlierParseFailureNothing", {"run", "--nope", "-"}, {}, kDirectiveNoFiles},
    // Flag values.
    {"ValueAfterLongFlag",
     {"run", "--name", "al"},
     {"alpha\tfirst", "alps\tsecond"},
     kDirectiveNoSpace},
    {"ValueAfterShorthand", {"run", "-n", "b"}, {"beta"}, kDirectiveNoSpace},
    {"ValueAfterGroupEndingInFlag", {"run", "-vn", "b"}, {"beta"}, kDirectiveNoSpace},
    {"ValueAfterEquals",
     {"run", "--name=al"},
     {"--name=alpha\tfirst", "--name=alps\tsecond"},
     kDirectiveNoSpace},
    {"ValueAfterShorthandEquals", {"run", "-n=b"}, {"-n=beta"}, kDirectiveNoSpace},
    {"ValueGluedToShorthand", {"run", "-nb"}, {"-nbeta"}, kDirectiveNoSpace},
    {"ValueGluedInGroup", {"run", "-vnb"}, {"-vnbeta"}, kDirectiveNoSpace},
    {"NoValueMatches", {"run", "-n", "z"}, {}, kDirectiveNoSpace},
    {"ListGetsLastField", {"run", "-l", "x,y"}, {"x,y1", "x,y2"}, kDirectiveNoFiles},
    {"ListFirstFieldAfterEquals",
     {"run", "--list=ot"},
     {"--list=ot1", "--list=ot2", "--list=other"},
     kDirectiveNoFiles},
    {"ListWithQuoteCompletedWhole",
     {"run", "-l", "\"a,b"},
     {"\"a,b1", "\"a,b2"},
     kDirectiveNoFiles},
    {"EarlierFlagsParsedForCompletion",
     {"run", "-n", "zeta", "--peek", ""},
     {"zeta"},
     kDirectiveNoFiles},
    {"FileExtensionsForSeparateValue",
     {"--config", "a"},
     {"json", "yaml"},
     kDirectiveFileExtensions},
    {"FileExtensionsAfterEquals",
     {"run", "--config=a"},
     {"json", "yaml"},
     kDirectiveFileExtensions},
    {"DirectoriesForValue", {"run", "-d", ""}, {}, kDirectiveDirectories},
    {"DirectoriesAfterShorthandEquals", {"run", "-d=s"}, {}, kDirectiveDirectories},
    {"NoFileNamesForGluedValue", {"run", "-dsrc"}, {}, kDirectiveNoFiles},
    {"NoCompletionRegisteredMeansFileNames", {"run", "--free", ""}, {}, kDirectiveDefault},
    {"NoCompletionGluedGetsNothing", {"run", "-fx"}, {}, kDirectiveNoFiles},
    {"BooleanValueNothing", {"run", "--verbose="}, {}, kDirectiveNoFiles},
    {"BooleanShorthandValueNothing", {"run", "-v="}, {}, kDirectiveNoFiles},
    {"UnknownFlagValueNothing", {"run", "--nope=x"}, {}, kDirectiveNoFiles},
};

// Names each case after its row.
struct RowName {
  // googletest builds the test name from this string, so a row name must be unique in the table
  // and made of letters and digits, without blanks or dashes.
  std::string operator()(const ::testing::TestParamInfo<CompleteCase>& row) const {
    return row.param.name;
  }
};

INSTANTIATE_TEST_SUITE_P(Words, CompleteTest, ::testing::ValuesIn(kCompleteCases), RowName());

// After earlier fields of a list, file names are offered for the last field
// only; a text flag's comma is part of its one value.
TEST(CompleteTest, ListFieldAfterCommaGetsFileNamesForItself) {
  auto tool = newTree();
  // AcceptedFlags returns a temporary set, but the flags it points to belong to the commands, so
  // the completion set here stays in the tree for the calls below.
  tool->AcceptedFlags().Lookup("config")->SetCompletion(
      [](const Command&, auto) { return fixed({}, kDirectiveDefault); });
  // "config" is a text flag, so "a,b" is one value and the comma adds no bit.
  EXPECT_EQ(Complete(*tool, {"--config", "a,b"}).directive, kDirectiveDefault);
  Command* run = tool->FindSubCommand("run");
  run->AcceptedFlags().Lookup("list")->SetCompletion(
      [](const Command&, auto) { return fixed({"json"}, kDirectiveFileExtensions); });
  const Directive after_comma = kDirectiveFileExtensions | kDirectiveFilesAfterComma;
  Completions separate = Complete(*tool, {"run", "-l", "a.json,b"});
  // "json" does not start with the field "b" and does not gain "a.json,": with the extension bit
  // set, candidates pass through unchanged.
  EXPECT_EQ(separate.candidates, Words{"json"});
  EXPECT_EQ(separate.directive, after_comma);
  // An empty last field still follows a comma, so the bit is added; in the next check there is no
  // comma and it is not.
  EXPECT_EQ(Complete(*tool, {"run", "--list=a.json,"}).directive, after_comma);
  EXPECT_EQ(Complete(*tool, {"run", "-l", "a.json"}).directive, kDirectiveFileExtensions);
  // A quote makes the value one record: completed whole.
  EXPECT_EQ(Complete(*tool, {"run", "-l", "\"a,b"}).directive, kDirectiveFileExtensions);
  // With the value glued to its letter the shell cannot match file names, so the extension
  // directive is replaced and not merely extended.
  EXPECT_EQ(Complete(*tool, {"run", "-la.json,b"}).directive, kDirectiveNoFiles);
}

struct WriteCase {
  const char* name;
  Words candidates;
  bool descriptions;
  std::string out;
};

TEST(WriteCandidatesTest, OneLineEachThenDirective) {
  // The two bits are 2 and 4, hence the ":6" that ends every expected output below.
  const Directive directive = kDirectiveNoFiles | kDirectiveFileExtensions;
  // Each candidate is cut at its first line break before its parts are trimmed, so "\nx" has no
  // text and is dropped. Only the first tab separates: "a\tb\tc" has the description "b\tc". The
  // last input is written as two adjacent literals because "a" is a hexadecimal digit and would
  // otherwise be read as part of the escape before it.
  const WriteCase cases[] = {
      {"Nothing", {}, true, ":6\n"},
      {"TextAndDescription", {"a\tfirst", "b"}, true, "a\tfirst\nb\n:6\n"},
      {"DescriptionsLeftOut", {"a\tfirst", "b"}, false, "a\nb\n:6\n"},
      {"OnlyFirstLine", {"a\tline one\nline two", "b\nc"}, true, "a\tline one\nb\n:6\n"},
      {"BlanksTrimmedAroundParts", {" a \t desc \n"}, true, "a\tdesc\n:6\n"},
      {"EmptyDescriptionDropsTab", {"a\t  "}, true, "a\n:6\n"},
      {"DescriptionOnlyAfterFirstTab", {"a\tb\tc"}, true, "a\tb\tc\n:6\n"},
      {"CandidateWithoutTextLeftOut", {"\tdesc", " ", "", "\nx"}, true, ":6\n"},
      {"UnicodeBlanksTrimmed",
       {"\xc2\xa0"
        "a\xc2\xa0"},
       false,
       "a\n:6\n"},
  };
  // The inner scope destroys the Output before `written` is compared, so the check does not depend
  // on when the Output passes its text to the sink.
  for (const WriteCase& c : cases) {
    std::string written;
    {
      base::Output out(base::Output::StringSink(&written));
      WriteCandidates({c.candidates, directive}, c.descriptions, out);
    }
    EXPECT_EQ(written, c.out) << c.name;
  }
}

// A single bit gives its own wording, and a combination lists its parts from the lowest bit up.
TEST(DirectiveWordingTest, NamesEachBit) {
  EXPECT_EQ(DirectiveWording(kDirectiveDefault), "default");
  EXPECT_EQ(DirectiveWording(kDirectiveNoSpace), "no space");
  EXPECT_EQ(DirectiveWording(kDirectiveNoFiles), "no file names");
  EXPECT_EQ(DirectiveWording(kDirectiveFileExtensions), "file names by extension");
  EXPECT_EQ(DirectiveWording(kDirectiveDirectories), "directory names only");
  EXPECT_EQ(DirectiveWording(kDirectiveFilesAfterComma), "file names after the last comma");
  EXPECT_EQ(DirectiveWording(kDirectiveNoSpace | kDirectiveNoFiles), "no space, no file names");
}

TEST(DirectiveTest, BitsAreDistinct) {
  const Directive bits[] = {kDirectiveNoSpace, kDirectiveNoFiles, kDirectiveFileExtensions,
                            kDirectiveDirectories};
  // Collects the bits seen so far, so each new one is tested against all before it: after 1 and 2
  // the mask is 3, and 3 & 4 is 0. A value reusing an earlier bit would give a nonzero result.
  Directive all = kDirectiveDefault;
  for (Directive bit : bits) {
    EXPECT_EQ(all & bit, 0u);
    all |= bit;
  }
}

}  // namespace
}  // namespace quillet::cli
