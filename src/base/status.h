// Status: the one error shape of the program. A Status is either ok or carries
// the message that callers show or wrap; no exception crosses a module boundary.
#ifndef QUILLET_BASE_STATUS_H_
#define QUILLET_BASE_STATUS_H_

#include <string>
#include <string_view>
#include <utility>

namespace quillet::base {

class [[nodiscard]] Status {
 public:
  Status() = default;  // ok
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message), true); }

  bool ok() const { return !failed_; }
  // The message of a failed status; empty for ok.
  const std::string& message() const { return message_; }

 private:
  Status(std::string message, bool failed) : message_(std::move(message)), failed_(failed) {}
  std::string message_;
  bool failed_ = false;
};

// The failure of an operation on a file or program, worded as
// "<operation> <subject>: <reason>" with the system's reason for `error` (an
// errno value) in lower case, as in "open app.json: no such file or directory".
Status OsError(std::string_view operation, std::string_view subject, int error);

}  // namespace quillet::base

#endif  // QUILLET_BASE_STATUS_H_
