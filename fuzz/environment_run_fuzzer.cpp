// Fuzzes a whole environment run in memory: a fuzzed JSON or YAML file,
// fuzzed scope names, stage and prefix go through the real run, and every
// byte it writes to standard output must belong to a listing that a shell
// can evaluate safely (see output_grammar.h). The input is split at NUL
// bytes: format selector, stage, prefix, scopes (comma-separated), file.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment.h"
#include "base/output.h"
#include "cli/record.h"
#include "cmd/env.h"
#include "configstore/store.h"
#include "output_grammar.h"

namespace {

std::string& workDirectory() {
  static std::string directory = [] {
    char pattern[] = "/tmp/quillet-fuzz-run-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return directory;
}

// The first `count` NUL-terminated fields, then the rest as the last field.
std::vector<std::string_view> splitFields(std::string_view input, size_t count) {
  std::vector<std::string_view> fields;
  while (fields.size() < count) {
    size_t nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    fields.push_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  fields.push_back(input);
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> fields = splitFields(input, 4);
  if (fields.size() < 5) return 0;
  bool yaml = !fields[0].empty() && (fields[0][0] & 1) != 0;
  std::string path = workDirectory() + (yaml ? "/config.yaml" : "/config.json");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << fields[4];

  quillet::cmd::EnvOptions options;
  options.configs = {path};
  options.stages = fields[1];
  options.prefix = fields[2];
  std::string scopes(fields[3]);
  if (!quillet::cli::ReadRecord(scopes, &options.scopes).ok()) options.scopes = {"default"};

  std::string out_text, err_text;
  quillet::base::Output out(quillet::base::Output::StringSink(&out_text));
  quillet::base::Output err(quillet::base::Output::StringSink(&err_text));
  quillet::cli::Context context{out, err};
  // A fresh global store per input, so that no run sees another's overrides.
  quillet::configstore::ConfigStore global_store(quillet::base::ProcessEnvironment());
  quillet::cmd::RunEnvironment(options, global_store, context);
  (void)out.Flush();  // string sinks do not fail
  (void)err.Flush();
  if (!quillet::fuzzing::IsListing(out_text)) __builtin_trap();
  if (context.exit_status != 0 && err_text.rfind("Error: ", 0) != 0) __builtin_trap();
  return 0;
}
