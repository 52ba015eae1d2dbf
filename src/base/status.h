// Status: the one error shape of the program. A Status is either ok or carries
// the message that callers show or wrap; no exception crosses a module boundary.
#ifndef QUILLET_BASE_STATUS_H_
#define QUILLET_BASE_STATUS_H_

#include <string>
#include <utility>

namespace quillet::base {

class Status {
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

}  // namespace quillet::base

#endif  // QUILLET_BASE_STATUS_H_
