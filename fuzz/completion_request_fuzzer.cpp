// Fuzzes completion requests that read a fuzzed configuration file: the
// scopes and stages offered for a fuzzed word must form a well-made answer
// (see output_grammar.h) whatever the file holds. The input is split at the
// first NUL byte: the word being completed, then the file; the first byte of
// the word picks the flag (-s or -e) and the format (JSON or YAML).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment.h"
#include "base/output.h"
#include "cmd/root.h"
#include "configstore/store.h"
#include "output_grammar.h"

namespace {

const std::string& workDirectory() {
  static std::string directory = [] {
    char pattern[] = "/tmp/quillet-fuzz-complete-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return directory;
}

}  // namespace

// The request runs the user-configuration initializer: an empty home of our
// own keeps it from reading the fuzzing user's files.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("HOME", workDirectory().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  if (nul == std::string_view::npos || nul == 0) return 0;
  unsigned char selector = static_cast<unsigned char>(input[0]);
  std::string word(input.substr(1, nul - 1));
  std::string path = workDirectory() + ((selector & 2) != 0 ? "/app.yaml" : "/app.json");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << input.substr(nul + 1);

  std::string cfg_file, out_text, err_text;
  quillet::configstore::ConfigStore global_store(quillet::base::ProcessEnvironment());
  auto root = quillet::cmd::NewRootCommand(&cfg_file, &global_store);
  quillet::base::Output out(quillet::base::Output::StringSink(&out_text));
  quillet::base::Output err(quillet::base::Output::StringSink(&err_text));
  std::vector<std::string> args = {
      "__complete", "environment", "-c", path, (selector & 1) != 0 ? "-e" : "-s", word};
  int status = quillet::cmd::ExecuteTree(*root, args, out, err);
  if (status != 0 || !quillet::fuzzing::IsCompletionAnswer(out_text)) __builtin_trap();
  return 0;
}
