// A program running in a terminal of its own, driven through tmux: tests type
// keys into it and read its screen back, as a user at a terminal would. Every
// tmux call is bounded by `timeout`, and the session's server goes with the
// object, so a shell that hangs fails its test instead of stopping the run.
#ifndef QUILLET_TESTS_TERMINAL_SESSION_H_
#define QUILLET_TESTS_TERMINAL_SESSION_H_

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"

namespace quillet::testing {

class TerminalSession {
 public:
  // Starts `command` (run by the shell tmux uses for commands) in a detached
  // terminal of 100 columns and 30 lines, under a tmux server of its own that
  // listens on `socket`. `tmux` and `timeout` are the programs' paths.
  TerminalSession(std::string tmux, std::string timeout, std::string socket,
                  const std::string& command)
      : tmux_(std::move(tmux)), timeout_(std::move(timeout)), socket_(std::move(socket)) {
    // The server that new-session starts keeps the streams it was given, so
    // it gets none of ours: reading them to their end would wait for it.
    started_ = run({"-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "30", command},
                   /*detached=*/true)
                   .status == 0;
  }
  ~TerminalSession() { run({"kill-server"}); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool started() const { return started_; }
  // Types `text` as it stands.
  void Type(const std::string& text) { run({"send-keys", "-l", text}); }
  // Presses a key by its tmux name: "Tab", "Enter", "C-c".
  void Press(const std::string& key) { run({"send-keys", key}); }
  // The visible screen, one line per row, trailing blanks removed.
  std::string Screen() { return run({"capture-pane", "-p"}).out; }

  // Reads the screen until it holds `text` or `seconds` have passed; returns
  // the last screen read in *screen and whether it held the text.
  bool WaitFor(const std::string& text, std::string* screen, double seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      *screen = Screen();
      if (screen->find(text) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }

 private:
  RunResult run(std::vector<std::string> args, bool detached = false) {
    args.insert(args.begin(), {timeout_, "10", tmux_, "-S", socket_});
    if (detached) args.insert(args.begin(), {"-c", "exec \"$@\" </dev/null >/dev/null 2>&1", "sh"});
    std::string program = detached ? "/bin/sh" : args[0];
    if (!detached) args.erase(args.begin());
    return RunProgram(program, args);
  }

  std::string tmux_;
  std::string timeout_;
  std::string socket_;
  bool started_ = false;
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_TERMINAL_SESSION_H_
