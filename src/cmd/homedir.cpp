// Home-directory lookup with a process-wide cache.
#include "cmd/homedir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "base/text.h"

// POSIX leaves this declaration to the program. spawnShell passes it on, so the shell sees the
// same HOME and PATH as this process.
extern char** environ;

namespace quillet::cmd {
namespace {

// The user directory service's record of the current user's home.
constexpr char kDirectoryQuery[] = "getent passwd \"$(id -un)\" | cut -d: -f6";
constexpr char kShellHome[] = "cd && pwd";

// Guards cached_home; it is not held while a lookup runs, as that may start a shell.
std::shared_mutex cache_mutex;
std::string cached_home;  // empty until a lookup succeeds

// Reads until every write end of the pipe is closed. A read interrupted by a signal is repeated;
// another error ends the text like end of file.
std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

std::string exitMessage(int wait_status) {
  if (WIFEXITED(wait_status)) return "sh: exit status " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status))
    return "sh: signal " + std::string(strsignal(WTERMSIG(wait_status)));
  return "sh: ended abnormally";
}

// The child's descriptor 1 becomes a copy of out_fd. The copy survives exec, while the pipe's own
// descriptors close there because they were opened with O_CLOEXEC.
base::Status spawnShell(const std::string& command_line, int out_fd, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"sh", "-c", command_line.c_str(), nullptr};
  // posix_spawnp returns the error number instead of setting errno.
  int rc = posix_spawnp(pid, "sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return base::OsError("start", "sh", rc);
  return base::Status::Ok();
}

std::string homeFromEnvironment() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "";
}

std::string homeFromDirectoryService() {
  std::string output;
  // The pipeline's status is that of cut, so a user not found usually shows as blank output. Both
  // that and a failure give "", which sends HomeDir on to the next source.
  if (!RunShell(kDirectoryQuery, &output).ok()) return "";
  return std::string(base::TrimUnicodeSpace(output));
}

base::Status homeFromShell(std::string* home) {
  std::string output;
  if (base::Status status = RunShell(kShellHome, &output); !status.ok()) return status;
  *home = std::string(base::TrimUnicodeSpace(output));
  if (home->empty()) return base::Status::Error("blank output when reading home directory");
  return base::Status::Ok();
}

}  // namespace

base::Status RunShell(const std::string& command_line, std::string* output) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return base::OsError("start", "sh", errno);
  }
  pid_t pid = 0;
  base::Status status = spawnShell(command_line, pipe_fds[1], &pid);
  // The parent's write end must close before reading, or readAll would never see the end.
  close(pipe_fds[1]);
  // Reading comes before waiting: a child that fills the pipe would block, and waitpid with it.
  if (status.ok()) *output = readAll(pipe_fds[0]);
  close(pipe_fds[0]);
  if (!status.ok()) return status;
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) return base::OsError("wait for", "sh", errno);
  }
  if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
    return base::Status::Error(exitMessage(wait_status));
  }
  return base::Status::Ok();
}

base::Status HomeDir(std::string* home) {
  {
    std::shared_lock lock(cache_mutex);
    if (!cached_home.empty()) {
      *home = cached_home;
      return base::Status::Ok();
    }
  }
  // An empty HOME counts as unset.
  std::string found = homeFromEnvironment();
  if (found.empty()) found = homeFromDirectoryService();
  if (found.empty()) {
    if (base::Status status = homeFromShell(&found); !status.ok()) return status;
  }
  // Threads that found the cache empty together each look up the answer, and the last to get here
  // sets the cache.
  std::unique_lock lock(cache_mutex);
  cached_home = found;
  *home = found;
  return base::Status::Ok();
}

void ResetHomeDirCache() {
  std::unique_lock lock(cache_mutex);
  cached_home.clear();
}

}  // namespace quillet::cmd
