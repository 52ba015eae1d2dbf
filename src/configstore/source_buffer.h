// SourceBuffer: the bytes of a configuration file as read, padded so that
// scanners may look a few words past the end, and able to hand the pages a
// reader is done with back to the system.
#ifndef QUILLET_CONFIGSTORE_SOURCE_BUFFER_H_
#define QUILLET_CONFIGSTORE_SOURCE_BUFFER_H_

#include <cstddef>
#include <memory>
#include <string_view>

namespace quillet::configstore {

// Bytes read from a file, followed by kPadding zero bytes so that scanners may
// look a few words past the end without bounds checks.
class SourceBuffer {
 public:
  static constexpr size_t kPadding = 64;
  SourceBuffer() = default;
  // A buffer for `capacity` bytes; size() is 0 until set_size.
  explicit SourceBuffer(size_t capacity);
  static SourceBuffer Copy(std::string_view bytes);

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t capacity() const { return capacity_; }
  // Sets the number of valid bytes (at most capacity) and zeroes the padding.
  void set_size(size_t size);
  std::string_view view() const { return {data_.get(), size_}; }

  // Hands the memory of the whole pages below byte `offset` back to the
  // system; those bytes read as zero from then on. Only for a reader that
  // keeps no view into them. Returns how many leading bytes are released in
  // all (never more than `offset`, and never fewer than before).
  size_t Release(size_t offset);

 private:
  struct Free {
    void operator()(char* bytes) const;
  };
  std::unique_ptr<char, Free> data_;
  size_t capacity_ = 0;
  size_t size_ = 0;
  size_t released_ = 0;
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_SOURCE_BUFFER_H_
