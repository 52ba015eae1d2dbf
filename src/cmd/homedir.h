// The user's home directory: HOME when set, else the user directory service,
// else what a shell's "cd && pwd" prints. A successful answer is cached for
// the rest of the process.
#ifndef QUILLET_CMD_HOMEDIR_H_
#define QUILLET_CMD_HOMEDIR_H_

#include <string>

#include "base/status.h"

namespace quillet::cmd {

// Sets *home to the home directory, or fails with the reason: the failure of
// the "cd && pwd" shell, or "blank output when reading home directory".
// Thread-safe: the cache is read under a shared lock and written under an
// exclusive one.
base::Status HomeDir(std::string* home);

// Runs `command_line` with `sh -c` (sh found on PATH), its standard error
// discarded, and sets *output to its standard output. Fails when sh cannot
// be started or does not exit with status 0.
base::Status RunShell(const std::string& command_line, std::string* output);

// Forgets the cached answer; for tests.
void ResetHomeDirCache();

}  // namespace quillet::cmd

#endif  // QUILLET_CMD_HOMEDIR_H_
