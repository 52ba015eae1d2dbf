/*
 * Tests the environment command on two levels. The flag tests parse command lines through a whole
 * command tree, with a recording function in place of the real run, so the files named in
 * --configs need not exist; one builds the command alone to look at its flags. The run tests skip
 * the parser: they write a JSON file, call RunEnvironment with options filled in by hand and
 * compare the printed text. The output streams write into strings and go out of scope before those
 * strings are compared.
 */
#include "cmd/env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cmd/root.h"
#include "cmd/value_quoting.h"
#include "test_support.h"

namespace quillet::cmd {
namespace {

using Args = std::vector<std::string>;

// Runs a fresh tree whose environment run records the options it receives.
struct TreeRun {
  // Stays empty when the run is not called, which is how the help and error cases are told from a
  // run with default values.
  std::optional<EnvOptions> options;
  std::string cfg_file;
  configstore::ConfigStore global_store{testing::NoVariables()};
  // Starts at a value other than 0, so success has to come from ExecuteTree.
  int status = -1;
  std::string out, err;

  // The tree lives only as long as this constructor, while the members it points to and the
  // captured `this` outlive it.
  explicit TreeRun(const Args& args) {
    auto root = NewRootCommand(
        &cfg_file, &global_store,
        [this](const EnvOptions& received, configstore::ConfigStore& given, cli::Context&) {
          // Compares addresses: the run has to get the very store the tree was built with, not a
          // copy.
          EXPECT_EQ(&given, &global_store);
          options = received;
        });
    base::Output out_stream(base::Output::StringSink(&out));
    base::Output err_stream(base::Output::StringSink(&err));
    status = ExecuteTree(*root, args, out_stream, err_stream);
    (void)err_stream.Flush();
  }
};

struct OptionsCase {
  const char* name;
  Args args;
  Args configs;
  Args scopes;
  std::string stages;
  std::string prefix;
};

TEST(EnvironmentFlagsTest, RunReceivesFlagValues) {
  // The first -s replaces the default list and later ones append, so "-s a -s b,c" gives a, b, c
  // without "default". A text flag keeps its last value instead. An empty -s is a value too: it
  // leaves no scopes rather than bringing the default back.
  const OptionsCase cases[] = {
      {"Defaults", {"environment"}, {}, {"default"}, "", ""},
      {"AllFourShort",
       {"environment", "-c", "a.json", "-s", "x", "-e", "dev", "-p", "app_"},
       {"a.json"},
       {"x"},
       "dev",
       "app_"},
      {"AllFourLong",
       {"environment", "--configs=a.json,b.yaml", "--scopes", "x,y", "--stages", "prod",
        "--prefix="},
       {"a.json", "b.yaml"},
       {"x", "y"},
       "prod",
       ""},
      {"ListsAppendAfterFirst",
       {"environment", "-s", "a", "-s", "b,c"},
       {},
       {"a", "b", "c"},
       "",
       ""},
      {"ConfigsInOrder",
       {"environment", "-c", "2.json", "-c", "1.json"},
       {"2.json", "1.json"},
       {"default"},
       "",
       ""},
      {"QuotedCommaIsOneScope", {"environment", "-s", "\"x,y\""}, {}, {"x,y"}, "", ""},
      {"EmptyValueGivesNoScopes", {"environment", "-s", ""}, {}, {}, "", ""},
      {"PairOfQuotesArrivesAsNoScopes", {"environment", "-s", "\"\""}, {}, {}, "", ""},
      {"BlanksKept", {"environment", "-s", " a ,b "}, {}, {" a ", "b "}, "", ""},
      {"EmptyStage", {"environment", "--stages="}, {}, {"default"}, "", ""},
      {"EqualsStage", {"environment", "-e="}, {}, {"default"}, "=", ""},
      {"LastStageWins", {"environment", "-e", "dev", "-edev2"}, {}, {"default"}, "dev2", ""},
      {"FlagsBeforeCommandWord", {"-c", "a.json", "environment"}, {"a.json"}, {"default"}, "", ""},
      {"WordsIgnored", {"environment", "extra", "-e", "dev", "words"}, {}, {"default"}, "dev", ""},
      {"ValueLooksLikeFlag", {"environment", "-p", "-e"}, {}, {"default"}, "", "-e"},
      {"StageNotTrimmed", {"environment", "-e", " Dev "}, {}, {"default"}, " Dev ", ""},
  };
  for (const OptionsCase& c : cases) {
    TreeRun run(c.args);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    // Ends the test here when the run was not called, since the lines below dereference the
    // optional.
    ASSERT_TRUE(run.options.has_value()) << c.name;
    EXPECT_EQ(run.options->configs, c.configs) << c.name;
    EXPECT_EQ(run.options->scopes, c.scopes) << c.name;
    EXPECT_EQ(run.options->stages, c.stages) << c.name;
    EXPECT_EQ(run.options->prefix, c.prefix) << c.name;
  }
}

TEST(EnvironmentFlagsTest, RunNotCalledForHelpOrErrors) {
  // The argument `"open` starts a quoted list element that is not closed, so it fails while the
  // flag values are being read, before the run is called.
  for (const Args& args : {Args{"environment", "-h"}, Args{"environment", "--bogus"},
                           Args{"environment", "-s", "\"open"}, Args{"help", "environment"},
                           Args{"-t", "environment"}}) {
    TreeRun run(args);
    EXPECT_FALSE(run.options.has_value()) << args.back();
  }
}

TEST(EnvironmentFlagsTest, ConfigFlagBoundOnEitherSideOfCommandWord) {
  // The temporary TreeRun lasts until the end of the full expression, so its cfg_file can still be
  // read here.
  EXPECT_EQ(TreeRun({"--config", "x.yaml", "environment"}).cfg_file, "x.yaml");
  EXPECT_EQ(TreeRun({"environment", "--config=y.yaml"}).cfg_file, "y.yaml");
  EXPECT_EQ(TreeRun({"environment"}).cfg_file, "");
}

TEST(EnvironmentFlagsTest, FlagsRegisteredInOrder) {
  // Declared before the command because the command keeps a pointer to it and must be destroyed
  // first.
  configstore::ConfigStore global_store(testing::NoVariables());
  auto env = NewEnvCommand(&global_store);
  EXPECT_TRUE(env->Runnable());
  std::vector<std::string> names;
  cli::FlagSet flags = env->AcceptedFlags();
  for (const cli::Flag* flag : flags.flags()) names.push_back(flag->name());
  EXPECT_EQ(names, (Args{"configs", "prefix", "scopes", "stages"}));
}

// The run works on the store it is given: it sets the override there, and
// each file's store reads that store's environment, not the process's.
TEST(RunEnvironmentTest, UsesTheGivenGlobalStoreAndItsEnvironment) {
  testing::TempDir dir;
  std::string path = dir.Write("app.json", R"({"defaults": {"dev": {"k": "file"}}})");
  testing::ScopedVariable process("DEFAULTS", R"({"dev": {"k": "process"}})");
  // The same key has a different value in the file, the process and this environment, so the one
  // printed tells which source was used. "own" also shows that a variable named after the section
  // wins over the file.
  testing::FakeEnvironment environment{{"DEFAULTS", R"({"dev": {"k": "own"}})"}};
  configstore::ConfigStore global_store(environment.Lookup());
  // With no scopes given, only the four fixed requests are made.
  EnvOptions options{.configs = {path}, .scopes = {}, .stages = "dev", .prefix = ""};
  std::string out, err;
  {
    base::Output out_stream(base::Output::StringSink(&out));
    base::Output err_stream(base::Output::StringSink(&err));
    cli::Context context{out_stream, err_stream};
    RunEnvironment(options, global_store, context);
    EXPECT_EQ(context.exit_status, 0);
  }
  // The override is still set after the run has returned.
  EXPECT_EQ(global_store.LookupText("comment"), "#");
  // A scope's comments are printed before its pairs, so the missing <default> section, requested
  // second into scope defaults, is reported above the export line. The "config file" comment gets
  // its "# " when written; the "No scope" ones already begin with the marker.
  EXPECT_EQ(out, "# config file - " + path +
                     "\n"
                     "# Scope is set to <defaults> stage is <dev> \n"
                     "# No scope <default> set in config - " +
                     path +
                     "\n"
                     "export K=\"own\"\n"
                     "# No scope <environments> set in config - " +
                     path +
                     "\n"
                     "# No scope <environment> set in config - " +
                     path + "\n");
  EXPECT_EQ(err, "");
}

// Values go out in pieces of 4 KB, and a name that takes the Unicode
// mapping or is no shell name gives back the room it claimed: every line
// around those lengths and names is written exactly, in order.
TEST(RunEnvironmentTest, ExportLinesAroundTheQuotingPieceLength) {
  struct Line {
    std::string key;
    std::string value;
    std::string name;  // "" when the key gives no line
  };
  auto value = [](size_t length) {
    // Bytes that need care at both ends and around the 4 KB mark.
    std::string text(length, 'x');
    // Length 4096 gets '$' at 0, 2048 and 4095; the check below drops offset 4096, which lies past
    // its end.
    for (size_t at : {size_t{0}, length / 2, length - 1, size_t{4095}, size_t{4096}}) {
      if (at < length) text[at] = '$';
    }
    // Puts a two-byte character at offsets 4094 and 4095 and a 7 at 4096, over the '$' signs
    // there; three bytes replace three, so the length holds. The literal is split because \xa97
    // would be read as one escape.
    if (length > 4100)
      text.replace(4094, 3,
                   "\xc3\xa9"
                   "7");
    return text;
  };
  // U+0131 upper-cases to an ASCII I, so that key gives ID. The hyphen is in no shell name, and
  // the accented key is still not ASCII in upper case, so neither gives a line.
  const std::vector<Line> lines = {
      {"short", "a`b", "SHORT"},
      {"at_4095", value(4095), "AT_4095"},
      {"at_4096", value(4096), "AT_4096"},
      {"at_4097", value(4097), "AT_4097"},
      {"long", value(9000), "LONG"},
      {"\xc4\xb1"
       "d",
       value(5000), "ID"},
      {"bad-name", value(100), ""},
      {"\xc3\xa9t\xc3\xa9", "x", ""},
      {"after", "z", "AFTER"},
  };
  std::string json = R"({"defaults": {"dev": {)";
  std::string expected;
  for (const Line& line : lines) {
    if (&line != &lines.front()) json += ", ";
    // Keys and values go in unescaped, so a line added above must not hold a double quote, a
    // backslash or a control character.
    json += "\"" + line.key + "\": \"" + line.value + "\"";
    // The key is already in the JSON, so the run meets it and has to skip it.
    if (line.name.empty()) continue;
    std::string quoted;
    {
      // The expected value comes from the same writer the run uses, so the comparison is about
      // names, order and the text around the values.
      base::Output quoted_stream(base::Output::StringSink(&quoted));
      WriteDoubleQuotedValue(line.value, quoted_stream);
    }
    expected += "export " + line.name + "=\"" + quoted + "\"\n";
  }
  json += "}}}";
  testing::TempDir dir;
  const std::string path = dir.Write("app.json", json);
  testing::FakeEnvironment environment{};
  configstore::ConfigStore global_store(environment.Lookup());
  EnvOptions options{.configs = {path}, .scopes = {}, .stages = "dev", .prefix = ""};
  std::string out, err;
  {
    base::Output out_stream(base::Output::StringSink(&out), 1024);
    base::Output err_stream(base::Output::StringSink(&err));
    cli::Context context{out_stream, err_stream};
    RunEnvironment(options, global_store, context);
    EXPECT_EQ(context.exit_status, 0);
  }
  const std::string head = "# config file - " + path +
                           "\n# Scope is set to <defaults> stage is <dev> \n"
                           "# No scope <default> set in config - " +
                           path + "\n";
  // Must hold before the next line, where substr would throw if the output were shorter than the
  // head.
  ASSERT_EQ(out.substr(0, head.size()), head);
  // Compares only the length of the expected lines; the comments of scope environments follow
  // them.
  EXPECT_EQ(out.substr(head.size(), expected.size()), expected);
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace quillet::cmd
