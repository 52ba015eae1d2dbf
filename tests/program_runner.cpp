// Child-process runner for whole-program tests.
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Forks a child whose standard streams are pipes, exchanges data with it from one poll loop, then
// waits for it and turns its wait status into a number. The argument and environment strings are
// built before the fork, so the child only rewires descriptors, changes directory and calls
// execve. The parent closes its copies of the child's pipe ends before pumping, and waits only
// after both output streams have ended.
extern char** environ;

namespace quillet::testing {
namespace {

// Every test, in-process or run as a child, sees an empty home directory of
// its own: a user configuration file of whoever runs the suite must not show
// up in expected output. Tests that need one set HOME themselves.
const bool kHermeticHome = [] {
  // mkdtemp rewrites the X's in place, so the array must be writable; being static, it is still
  // there for the exit handler.
  static char home[] = "/tmp/quillet-test-home-XXXXXX";
  if (mkdtemp(home) == nullptr) return false;
  setenv("HOME", home, 1);
  std::atexit([] { rmdir(home); });
  return true;
}();

// A map holds one value per name, so entries in options.env replace or erase inherited ones before
// the NAME=value strings are built.
std::vector<std::string> childEnvironment(const RunOptions& options) {
  std::map<std::string, std::string> vars;
  if (!options.clear_env) {
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      size_t eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  for (const auto& [name, value] : options.env) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The result points into `texts`, which must stay alive and unchanged while it is used; execve
// needs the closing null.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

[[noreturn]] void execChild(const std::string& program, std::vector<std::string> argv,
                            std::vector<std::string> env, const RunOptions& options, int in_fd,
                            int out_fd, int err_fd) {
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  // An ignored signal stays ignored across execve, so without this the child would inherit the
  // parent's SIG_IGN and get EPIPE instead of dying from SIGPIPE.
  signal(SIGPIPE, SIG_DFL);
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  auto args = pointers(argv);
  auto envp = pointers(env);
  execve(program.c_str(), args.data(), envp.data());
  // _exit skips the exit handlers copied by fork; plain exit would remove the test's home
  // directory from the child.
  _exit(127);
}

// Feeds stdin and drains stdout and stderr together so no pipe fills up.
void pump(int in_fd, const std::string& input, int out_fd, int err_fd, RunResult* result) {
  size_t written = 0;
  if (input.empty()) close(in_fd), in_fd = -1;
  char buffer[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    // poll skips negative descriptors, so setting one to -1 retires that stream.
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result->out : result->err).append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        (i == 0 ? out_fd : err_fd) = -1;
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A failed write, as when the child has closed its stdin, ends the feeding but not the
      // draining.
      if (n <= 0 || written == input.size()) close(in_fd), in_fd = -1;
    }
  }
  if (in_fd >= 0) close(in_fd);
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  signal(SIGPIPE, SIG_IGN);  // a child that exits early must not kill the test
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec drops the child's spare pipe ends; a kept write end of its own stdin would hide
  // end of file.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) {
    throw std::runtime_error("pipe failed");
  }
  int out_target = out_pipe[1];
  if (!options.stdout_path.empty()) {
    // The file must already exist. The stdout pipe then has no writer and result.out stays empty.
    out_target = open(options.stdout_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (out_target < 0) throw std::runtime_error("cannot open " + options.stdout_path);
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  auto env = childEnvironment(options);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) execChild(program, argv, env, options, in_pipe[0], out_target, err_pipe[1]);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (out_target != out_pipe[1]) close(out_target);
  RunResult result;
  pump(in_pipe[1], options.stdin_text, out_pipe[0], err_pipe[0], &result);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Exit 1 gives 1; death by SIGPIPE, signal 13, gives 128 + 13 = 141.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

const std::string& QuilletBinary() {
  // Chosen once, at the first call; an empty variable counts as unset.
  static const std::string binary = [] {
    const char* override_path = std::getenv("QUILLET_TEST_BINARY");
    return std::string(override_path && *override_path ? override_path : QUILLET_BINARY);
  }();
  return binary;
}

std::string SourcePath(const std::string& relative) {
  return std::string(QUILLET_SOURCE_DIR) + "/" + relative;
}

}  // namespace quillet::testing
