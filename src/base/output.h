// Output: a buffered byte sink for standard output and standard error. Text is
// appended to an in-memory buffer and handed to the sink in large blocks, so a
// run that prints millions of lines makes few system calls. The first failed
// write is remembered and reported by status(); later writes are dropped.
#ifndef QUILLET_BASE_OUTPUT_H_
#define QUILLET_BASE_OUTPUT_H_

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"

namespace quillet::base {

class Output {
 public:
  // The sink writes one block whole, or returns the failure's message.
  using Sink = std::function<Status(std::string_view)>;

  // Blocks handed to the sink are `block_size` bytes or more, except the
  // last before a Flush.
  explicit Output(Sink sink, size_t block_size = kDefaultBlock);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { (void)Flush(); }  // a failed write stays in status()

  Output& Write(std::string_view text) {
    if (text.empty()) return *this;  // an empty view may have no bytes to copy from
    std::memcpy(Claim(text.size()), text.data(), text.size());
    return Commit(data_.get() + size_ + text.size());
  }
  Output& Write(char c) {
    *Claim(1) = c;
    return Commit(data_.get() + size_ + 1);
  }
  Output& operator<<(std::string_view text) { return Write(text); }
  Output& operator<<(char c) { return Write(c); }

  // Room for `n` bytes after what is buffered, for a writer that makes its
  // bytes in place rather than copying them: it writes at most `n` bytes
  // from the returned pointer, then passes the end of what it wrote to
  // Commit. Until then the Output takes no other write; a writer that
  // changes its mind commits nothing and the room is given back unused.
  char* Claim(size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_.get() + size_;
  }
  Output& Commit(const char* end) {
    size_ = static_cast<size_t>(end - data_.get());
    if (size_ >= block_size_) (void)Flush();
    return *this;
  }

  // Hands everything buffered to the sink; returns the first failure so far.
  Status Flush();
  const Status& status() const { return status_; }

  // A sink that writes to a file descriptor, retrying short writes.
  static Sink FdSink(int fd);
  // A sink that appends to *target, which must outlive the Output.
  static Sink StringSink(std::string* target);

  static constexpr size_t kDefaultBlock = 1 << 16;

 private:
  // Makes room for `n` bytes after the buffered ones, keeping them.
  void grow(size_t n);

  Sink sink_;
  size_t block_size_;
  // The buffer holds size_ bytes and has room for capacity_. It starts with
  // twice the block, so a claim of up to a block never moves it: the
  // buffered bytes stay below block_size_ between writes.
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_;
  Status status_;
};

}  // namespace quillet::base

#endif  // QUILLET_BASE_OUTPUT_H_
