// SourceBuffer memory: one large allocation, in huge pages where the system
// offers them, with its padding kept zero.
#include "configstore/source_buffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/large_array.h"
#include "configstore/arena.h"

namespace quillet::configstore {

SourceBuffer::SourceBuffer(size_t capacity)
    : data_(static_cast<char*>(base::AllocateLarge(capacity + kPadding, kMaxArenaBlock))),
      capacity_(capacity) {
  // Clears the first kPadding bytes, so a buffer that is never filled already has its padding.
  set_size(0);
}

void SourceBuffer::Free::operator()(char* bytes) const { base::FreeLarge(bytes); }

SourceBuffer SourceBuffer::Copy(std::string_view bytes) {
  SourceBuffer buffer(bytes.size());
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
  buffer.set_size(bytes.size());
  return buffer;
}

size_t SourceBuffer::Release(size_t offset) {
  offset = std::min(offset, size_);
  if (offset <= released_) return released_;
  char* from = data_.get() + released_;
  // Each call resumes where the last one stopped, so a partly covered page is retried once a later
  // offset passes it.
  released_ = static_cast<size_t>(base::ReleasePages(from, offset - released_) - data_.get());
  return released_;
}

void SourceBuffer::set_size(size_t size) {
  assert(size <= capacity_);
  size_ = size;
  // Stays inside the allocation, which exceeds the capacity by kPadding: with capacity 100 and
  // size 40 it clears bytes 40 to 103 of 164.
  std::memset(data_.get() + size, 0, kPadding);
}

}  // namespace quillet::configstore
