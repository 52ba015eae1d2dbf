// Arena: the memory of a value tree's nodes and texts, taken from the system
// in blocks and released only when the arena goes, so a tree of any size and
// depth is freed in a few calls.
#ifndef QUILLET_CONFIGSTORE_ARENA_H_
#define QUILLET_CONFIGSTORE_ARENA_H_

#include <cstddef>

#include "base/large_array.h"

namespace quillet::configstore {

// Arena blocks grow by doubling up to this size. Memory for large buffers
// comes in huge pages where the system offers them on request, from this
// size on: a file of tens of megabytes then costs a few dozen page faults
// instead of thousands, while the smaller blocks, whose last page may be
// mostly unused, cost a small file no whole huge pages.
inline constexpr size_t kMaxArenaBlock = 4 * base::kHugePage;

// Bump allocator in blocks; memory is released only when the arena goes.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  void* Allocate(size_t bytes, size_t align = alignof(std::max_align_t));
  // Makes sure the next `bytes` bytes of small allocations come from one
  // block: a reader that knows about how much it will allocate takes the
  // memory in one piece, in huge pages where it is large.
  void Reserve(size_t bytes);
  size_t bytes_reserved() const { return reserved_; }
  // Hands the whole pages of the current block that no allocation has
  // reached back to the system: in huge pages the block's partly used page
  // is resident whole, however little of it is used. Allocations may follow;
  // their memory is fresh pages again.
  void ReleaseUnused();

 private:
  struct Block;
  void* allocateSlow(size_t bytes, size_t align);
  Block* blocks_ = nullptr;
  char* next_ = nullptr;
  char* limit_ = nullptr;
  size_t next_block_size_ = 4096;
  size_t reserved_ = 0;
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_ARENA_H_
