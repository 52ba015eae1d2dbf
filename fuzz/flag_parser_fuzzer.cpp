// libFuzzer target for the command line: the input, split at NUL bytes, is an
// argument list, run in-process through the whole of Execute (resolution,
// flag parsing, help, errors, completion requests) on a fresh command tree
// with throwaway outputs. Besides crashes and sanitizer reports it traps when
// the outcome breaks the reporting contract: status 0 or 1, and every status
// 1 explained on stderr.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment.h"
#include "base/output.h"
#include "cmd/root.h"
#include "configstore/store.h"

namespace {

std::vector<std::string> splitArguments(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  if (size == 0) return args;
  args.emplace_back();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  return args;
}

}  // namespace

// The user configuration file is looked for in the home directory before
// every runnable command: an empty one of our own keeps the fuzzer from
// reading the fuzzing user's file or asking a shell for the home directory.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string home = [] {
    char pattern[] = "/tmp/quillet-fuzz-home-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/nonexistent");
  }();
  setenv("HOME", home.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quillet::base::Output;
  std::string cfg_file, out_text, err_text;
  // A global store of its own for each input, so no input sees another's.
  quillet::configstore::ConfigStore global_store(quillet::base::ProcessEnvironment());
  // The environment run is left out: it reads the files the arguments name.
  auto root = quillet::cmd::NewRootCommand(
      &cfg_file, &global_store,
      [](const quillet::cmd::EnvOptions&, quillet::configstore::ConfigStore&,
         quillet::cli::Context&) {});
  // So are the completions that read the files the arguments name.
  quillet::cli::FlagSet env_flags = root->FindSubCommand("environment")->AcceptedFlags();
  for (const char* name : {"scopes", "stages"}) {
    env_flags.Lookup(name)->SetCompletion([](const quillet::cli::Command&, std::string_view) {
      return quillet::cli::Completions{{"x\tfrom a file"}, quillet::cli::kDirectiveNoFiles};
    });
  }
  Output out(Output::StringSink(&out_text));
  Output err(Output::StringSink(&err_text));
  int status = quillet::cmd::ExecuteTree(*root, splitArguments(data, size), out, err);
  (void)err.Flush();  // a string sink does not fail
  if (status != 0 && status != 1) __builtin_trap();
  if (status == 1 && err_text.rfind("Error: ", 0) != 0) __builtin_trap();
  bool notice = err_text.rfind("Unknown help topic ", 0) == 0 ||
                err_text.rfind("Completion ended with directive: ", 0) == 0;
  if (status == 0 && !err_text.empty() && !notice) __builtin_trap();
  return 0;
}
