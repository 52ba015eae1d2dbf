// Buffered output to file descriptors and strings.
#include "base/output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace quillet::base {
namespace {

std::string fdName(int fd) {
  if (fd == 1) return "/dev/stdout";
  if (fd == 2) return "/dev/stderr";
  return "fd " + std::to_string(fd);
}

}  // namespace

Output::Output(Sink sink, size_t block_size)
    : sink_(std::move(sink)),
      block_size_(block_size),
      data_(new char[2 * block_size]),
      capacity_(2 * block_size) {}

Status Output::Flush() {
  if (size_ != 0 && status_.ok()) status_ = sink_(std::string_view(data_.get(), size_));
  // Reset even after a failure, so text that can no longer be written is dropped instead of
  // growing the buffer.
  size_ = 0;
  return status_;
}

void Output::grow(size_t n) {
  // With capacity 16 and 3 bytes buffered, a claim of 100 gives max(32, 103) = 103. The move
  // invalidates pointers from earlier claims.
  const size_t capacity = std::max(2 * capacity_, size_ + n);
  std::unique_ptr<char[]> data(new char[capacity]);
  std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

Output::Sink Output::FdSink(int fd) {
  return [fd](std::string_view block) -> Status {
    while (!block.empty()) {
      ssize_t n = ::write(fd, block.data(), block.size());
      // Interrupted before any byte was taken, so the same block is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return OsError("write", fdName(fd), errno);
      block.remove_prefix(static_cast<size_t>(n));
    }
    return Status::Ok();
  };
}

Output::Sink Output::StringSink(std::string* target) {
  return [target](std::string_view block) {
    // Copies the bytes, since the block views the Output's buffer, which later writes overwrite.
    target->append(block);
    return Status::Ok();
  };
}

}  // namespace quillet::base
