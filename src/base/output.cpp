// Buffered output to file descriptors and strings.
#include "base/output.h"

#include <unistd.h>

#include <cerrno>

namespace quillet::base {
namespace {

std::string fdName(int fd) {
  if (fd == 1) return "/dev/stdout";
  if (fd == 2) return "/dev/stderr";
  return "fd " + std::to_string(fd);
}

}  // namespace

Status Output::Flush() {
  // The first failure sticks: later blocks are dropped without reaching the sink, and the buffer
  // is emptied either way so it cannot keep growing.
  if (!buffer_.empty() && status_.ok()) status_ = sink_(buffer_);
  buffer_.clear();
  return status_;
}

Output::Sink Output::FdSink(int fd) {
  return [fd](std::string_view block) -> Status {
    while (!block.empty()) {
      ssize_t n = ::write(fd, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return OsError("write", fdName(fd), errno);
      // write may accept only part of a block: if 4 of 10 bytes go out, the loop offers the
      // remaining 6.
      block.remove_prefix(static_cast<size_t>(n));
    }
    return Status::Ok();
  };
}

// Captures the pointer alone, so `target` must outlive the sink.
Output::Sink Output::StringSink(std::string* target) {
  return [target](std::string_view block) {
    target->append(block);
    return Status::Ok();
  };
}

}  // namespace quillet::base
