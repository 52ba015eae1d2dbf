// Arena blocks: a bump pointer through the current block, a block of its own
// for each large request.
#include "configstore/arena.h"

#include <algorithm>
#include <cstdint>

namespace quillet::configstore {

// Header at the start of each block, linking to the block taken before it; the destructor follows
// these links to free them all.
struct Arena::Block {
  Block* next;
};

Arena::~Arena() {
  while (blocks_ != nullptr) {
    Block* next = blocks_->next;
    base::FreeLarge(blocks_);
    blocks_ = next;
  }
}

void* Arena::Allocate(size_t bytes, size_t align) {
  auto at = reinterpret_cast<uintptr_t>(next_);
  // Rounds up to a multiple of `align`, which must be a power of two: 0x1003 with align 16 gives
  // 0x1010.
  uintptr_t aligned = (at + align - 1) & ~(static_cast<uintptr_t>(align) - 1);
  if (next_ != nullptr && aligned + bytes <= reinterpret_cast<uintptr_t>(limit_)) {
    next_ = reinterpret_cast<char*>(aligned + bytes);
    return reinterpret_cast<void*>(aligned);
  }
  return allocateSlow(bytes, align);
}

void Arena::ReleaseUnused() {
  if (next_ != nullptr) base::ReleasePages(next_, static_cast<size_t>(limit_ - next_));
}

void Arena::Reserve(size_t bytes) {
  if (next_ != nullptr && bytes <= static_cast<size_t>(limit_ - next_)) return;
  auto* block = static_cast<Block*>(base::AllocateLarge(bytes + sizeof(Block), kMaxArenaBlock));
  reserved_ += bytes + sizeof(Block);
  block->next = blocks_;
  blocks_ = block;
  // What was left of the former current block serves no further allocations; that block stays on
  // the list until the destructor frees it.
  next_ = reinterpret_cast<char*>(block) + sizeof(Block);
  limit_ = next_ + bytes;
  next_block_size_ = std::max(next_block_size_, std::min(bytes, kMaxArenaBlock));
}

void* Arena::allocateSlow(size_t bytes, size_t align) {
  // A large request gets a block of its own so the current block keeps serving
  // small ones.
  bool own_block = bytes + align > next_block_size_ / 4;
  // With the initial block size of 4096 the limit is 1024: 1000 bytes at align 16 go into a shared
  // block, 1009 get their own. The extra `align` bytes leave room for padding wherever the block
  // starts.
  size_t size = own_block ? bytes + align + sizeof(Block) : next_block_size_;
  auto* block = static_cast<Block*>(base::AllocateLarge(size, kMaxArenaBlock));
  reserved_ += size;
  block->next = blocks_;
  blocks_ = block;
  char* start = reinterpret_cast<char*>(block) + sizeof(Block);
  auto aligned = (reinterpret_cast<uintptr_t>(start) + align - 1) & ~(uintptr_t{align} - 1);
  if (!own_block) {
    next_ = reinterpret_cast<char*>(aligned + bytes);
    limit_ = reinterpret_cast<char*>(block) + size;
    if (next_block_size_ < kMaxArenaBlock) next_block_size_ *= 2;
  }
  return reinterpret_cast<void*>(aligned);
}

}  // namespace quillet::configstore
