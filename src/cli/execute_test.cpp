/*
 * Runs Execute in-process against a small command tree and checks the exit status, the captured
 * output and error text, and what the run leaves behind in the tree. The Recorder fixture owns the
 * tree, and the callbacks it installs write what they see back into its fields. Execute changes
 * the tree it is given, so runs on one Recorder build on each other, and a test that needs an
 * untouched tree makes a new one.
 */
#include "cli/execute.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/completion.h"

namespace quillet::cli {
namespace {

using Args = std::vector<std::string>;

// A small tree that records what happens to it:
//   tool [--config text, persistent] [-t/--toggle]
//     run     records its words
//     fail    fails with "boom"
// and one initializer that records the --config value it sees.
struct Recorder {
  // Bound to the --config flag by address; declared before `root`, so it outlives the tree that
  // points to it.
  std::string config;
  int initializer_calls = 0;
  std::string config_seen_by_initializer;
  // What the initializer returns; set it before Run to make initialization fail.
  base::Status initializer_status;
  std::vector<Args> runs;
  std::unique_ptr<Command> root;

  // The callbacks capture `this` and the flag holds `&config`, so a Recorder must stay where it
  // was built: moving it would leave the tree pointing at the old object.
  Recorder() {
    CommandDecl root_decl;
    root_decl.use = "tool";
    root = std::make_unique<Command>(std::move(root_decl));
    root->AddPersistentFlag(Flag::Text("config", '\0', "", "config file"))->BindText(&config);
    root->AddFlag(Flag::Bool("toggle", 't', false, ""));
    root->OnInitialize([this](Context&) {
      // Counted before the status is returned, so a failing initializer counts as a call too.
      ++initializer_calls;
      config_seen_by_initializer = config;
      return initializer_status;
    });
    CommandDecl run;
    run.use = "run";
    run.run = [this](Command&, const Args& words, Context&) {
      runs.push_back(words);
      return base::Status::Ok();
    };
    root->AddCommand(std::make_unique<Command>(std::move(run)));
    CommandDecl fail;
    fail.use = "fail";
    fail.run = [](Command&, const Args&, Context&) { return base::Status::Error("boom"); };
    root->AddCommand(std::make_unique<Command>(std::move(fail)));
  }

  struct Result {
    int status;
    std::string out;
    std::string err;
  };

  // Each call gets fresh outputs and a fresh Context but the same tree. The outputs are flushed
  // before `result` is returned, so its strings hold all the text.
  Result Run(const Args& args) {
    Result result{};
    base::Output out(base::Output::StringSink(&result.out));
    base::Output err(base::Output::StringSink(&result.err));
    Context context{out, err};
    result.status = Execute(*root, args, context);
    (void)out.Flush();
    (void)err.Flush();
    return result;
  }

  std::vector<std::string> SubCommandNames() const {
    std::vector<std::string> names;
    for (const auto& sub : root->commands()) names.emplace_back(sub->Name());
    return names;
  }
};

struct InitCase {
  const char* name;
  Args args;
  int initializer_calls;
  int status;
};

// Initializers run after parsing and only before a runnable command runs.
TEST(ExecuteTest, InitializersRunOnlyBeforeRunnableCommand) {
  // In BeforeWordRule the extra word is refused only after the initializers have run, hence one
  // call together with status 1.
  const InitCase cases[] = {
      {"RootShowsHelp", {}, 0, 0},
      {"HelpFlag", {"run", "-h"}, 0, 0},
      {"ParseFailure", {"run", "--bogus"}, 0, 1},
      {"ResolutionFailure", {"bogus"}, 0, 1},
      {"NotRunnable", {"completion"}, 0, 0},
      {"Runs", {"run"}, 1, 0},
      {"RunFails", {"fail"}, 1, 1},
      {"HelpCommand", {"help"}, 1, 0},
      {"HelpCommandWithTopic", {"help", "run"}, 1, 0},
      {"HelpCommandUnknownTopic", {"help", "bogus"}, 1, 0},
      {"ShellCommand", {"completion", "zsh"}, 1, 0},
      {"BeforeWordRule", {"completion", "zsh", "extra"}, 1, 1},
      {"CompletionRequest", {"__complete", "x"}, 1, 0},
      {"CompletionRequestWithoutWords", {"__complete"}, 1, 1},
  };
  for (const InitCase& c : cases) {
    // A new tree for each case: initializers run once per tree, so a shared one would give 0 calls
    // in each case after the first that runs them.
    Recorder recorder;
    EXPECT_EQ(recorder.Run(c.args).status, c.status) << c.name;
    EXPECT_EQ(recorder.initializer_calls, c.initializer_calls) << c.name;
  }
}

TEST(ExecuteTest, InitializerSeesParsedFlagsAndRunsOncePerTree) {
  Recorder recorder;
  recorder.Run({"--config", "c.yaml", "run"});
  recorder.Run({"run"});
  EXPECT_EQ(recorder.initializer_calls, 1);
  EXPECT_EQ(recorder.config_seen_by_initializer, "c.yaml");
}

TEST(ExecuteTest, FailedInitializerIsReportedOnceAndCommandDoesNotRun) {
  Recorder recorder;
  recorder.initializer_status = base::Status::Error("no home");
  Recorder::Result result = recorder.Run({"run"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: no home\n");
  EXPECT_TRUE(recorder.runs.empty());
}

// The "--" ends flag parsing and is dropped itself, so "-t" arrives as a word and not as a flag.
TEST(ExecuteTest, RunGetsPositionalWords) {
  Recorder recorder;
  EXPECT_EQ(recorder.Run({"--config=x", "run", "a", "--", "-t"}).status, 0);
  ASSERT_EQ(recorder.runs.size(), 1u);
  EXPECT_EQ(recorder.runs[0], (Args{"a", "-t"}));
}

TEST(ExecuteTest, FailedRunIsReportedWithUsage) {
  Recorder recorder;
  Recorder::Result result = recorder.Run({"fail"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // --toggle is missing from the global flags because it was added to the root as a non-persistent
  // flag.
  EXPECT_EQ(result.err,
            "Error: boom\n"
            "Usage:\n"
            "  tool fail [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for fail\n"
            "\n"
            "Global Flags:\n"
            "      --config string   config file\n"
            "\n"
            "Error: boom\n");
}

TEST(ExecuteTest, CompletesTreeWithHelpLastAndRequestCommandOnlyWhenAsked) {
  Recorder recorder;
  recorder.Run({"run"});
  // Help is placed before the completion command is added, so "completion" follows it here.
  EXPECT_EQ(recorder.SubCommandNames(), (Args{"run", "fail", "help", "completion"}));
  Recorder asked;
  asked.Run({"--config", "x", "__completeNoDesc", "run"});
  EXPECT_EQ(asked.SubCommandNames(), (Args{"run", "fail", "help", "completion", "__complete"}));
}

TEST(ExecuteTest, KeepsExistingCompletionCommand) {
  Recorder recorder;
  CommandDecl own;
  own.use = "completion";
  own.run = [](Command&, const Args&, Context&) { return base::Status::Ok(); };
  recorder.root->AddCommand(std::make_unique<Command>(std::move(own)));
  recorder.Run({"run"});
  // The tree's own command was there before Execute placed help, so it comes first; having no
  // sub-commands shows it was not replaced or extended.
  EXPECT_EQ(recorder.SubCommandNames(), (Args{"run", "fail", "completion", "help"}));
  EXPECT_TRUE(recorder.root->FindSubCommand("completion")->commands().empty());
}

TEST(ExecuteTest, HelpFlagAttachedOnlyToCommandExecutedOrShown) {
  Recorder unknown_topic;
  unknown_topic.Run({"help", "bogus"});
  // The executed command here is `help`, so the root gets no help flag.
  EXPECT_EQ(unknown_topic.root->help_flag(), nullptr);
  Recorder shown;
  shown.Run({"help", "run"});
  EXPECT_EQ(shown.root->help_flag(), nullptr);
  EXPECT_NE(shown.root->FindSubCommand("run")->help_flag(), nullptr);
  EXPECT_EQ(shown.root->FindSubCommand("fail")->help_flag(), nullptr);
}

TEST(ExecuteTest, CompletionRequestKnowsNameItWasCalledBy) {
  Recorder recorder;
  recorder.Run({"__completeNoDesc", "r"});
  // The lookup works after the run because the request command stays in the tree when the
  // arguments resolve to it, under its main name even if called by the other.
  const Command* request = recorder.root->FindSubCommand(kCompleteName);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->called_as(), kCompleteNoDescName);
}

}  // namespace
}  // namespace quillet::cli
