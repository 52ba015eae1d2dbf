// Output: a buffered byte sink for standard output and standard error. Text is
// appended to an in-memory buffer and handed to the sink in large blocks, so a
// run that prints millions of lines makes few system calls. The first failed
// write is remembered and reported by status(); later writes are dropped.
#ifndef QUILLET_BASE_OUTPUT_H_
#define QUILLET_BASE_OUTPUT_H_

#include <functional>
#include <string>
#include <string_view>

#include "base/status.h"

namespace quillet::base {

class Output {
 public:
  // The sink writes one block whole, or returns the failure's message.
  using Sink = std::function<Status(std::string_view)>;

  explicit Output(Sink sink, size_t block_size = kDefaultBlock)
      : sink_(std::move(sink)), block_size_(block_size) {
    buffer_.reserve(block_size_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { (void)Flush(); }  // a failed write stays in status()

  Output& Write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= block_size_) (void)Flush();
    return *this;
  }
  Output& Write(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= block_size_) (void)Flush();
    return *this;
  }
  Output& operator<<(std::string_view text) { return Write(text); }
  Output& operator<<(char c) { return Write(c); }

  // Hands everything buffered to the sink; returns the first failure so far.
  Status Flush();
  const Status& status() const { return status_; }

  // A sink that writes to a file descriptor, retrying short writes.
  static Sink FdSink(int fd);
  // A sink that appends to *target, which must outlive the Output.
  static Sink StringSink(std::string* target);

  static constexpr size_t kDefaultBlock = 1 << 16;

 private:
  Sink sink_;
  size_t block_size_;
  std::string buffer_;
  Status status_;
};

}  // namespace quillet::base

#endif  // QUILLET_BASE_OUTPUT_H_
