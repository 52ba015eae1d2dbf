// Runs a built program as a child process and captures what it writes, for
// whole-program tests that compare exact stdout, stderr and exit status.
#ifndef QUILLET_TESTS_PROGRAM_RUNNER_H_
#define QUILLET_TESTS_PROGRAM_RUNNER_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillet::testing {

struct RunOptions {
  // Variables to set (a value) or remove (nullopt) on top of the test's own
  // environment; with clear_env the child starts from an empty environment.
  std::map<std::string, std::optional<std::string>> env;
  bool clear_env = false;
  std::string stdin_text;
  std::string cwd;          // empty: the test's working directory
  std::string stdout_path;  // non-empty: stdout goes to this file instead of a pipe
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

// Runs `program` with `args` (not including argv[0], which is `program`).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// The quillet binary under test, and a path below the source tree.
const std::string& QuilletBinary();
std::string SourcePath(const std::string& relative);

// Runs quillet with `args`.
inline RunResult RunQuillet(const std::vector<std::string>& args, const RunOptions& options = {}) {
  return RunProgram(QuilletBinary(), args, options);
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_PROGRAM_RUNNER_H_
