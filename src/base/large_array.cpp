// Huge-page memory for large arrays.
#include "base/large_array.h"

#include <sys/mman.h>

#include <cassert>
#include <cstring>
#include <new>

namespace quillet::base {
namespace {

// Rounds up to whole huge pages: 2 MiB stays 2 MiB, one byte more becomes 4 MiB.
size_t roundToHugePages(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// No flag records where a block came from; its granted size alone decides between remapping or
// munmap and realloc or free, so callers must pass back exactly what *granted said.
bool isMapped(size_t capacity_bytes) { return capacity_bytes >= kMappedFrom; }

void* mapHuge(size_t bytes) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  // The result is ignored because this is only advice: if refused, the mapping still works with
  // ordinary pages.
  madvise(memory, bytes, MADV_HUGEPAGE);
  return memory;
}

}  // namespace

void* AllocateLarge(size_t bytes, size_t huge_from) {
  void* memory = nullptr;
  if (bytes >= huge_from) {
    size_t rounded = roundToHugePages(bytes);
    // The alignment lets huge pages back the block from its first byte; a failure here falls
    // through to plain malloc.
    memory = std::aligned_alloc(kHugePage, rounded);
    if (memory != nullptr) madvise(memory, rounded, MADV_HUGEPAGE);
  }
  // malloc(0) may return null, which would look like exhaustion, so one byte is requested instead.
  if (memory == nullptr) memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* ResizeLarge(void* memory, size_t used_bytes, size_t capacity_bytes, size_t bytes,
                  size_t* granted) {
  assert(bytes > capacity_bytes && used_bytes <= capacity_bytes);
  if (!isMapped(bytes)) {
    // Still small: malloc's own reuse of freed memory is as good as it gets.
    void* grown = std::realloc(memory, bytes);
    if (grown == nullptr) throw std::bad_alloc();
    *granted = bytes;
    return grown;
  }
  const size_t mapped = roundToHugePages(bytes);
  void* grown = nullptr;
  if (isMapped(capacity_bytes)) {
    // The kernel moves the filled pages to the larger range as they are.
    grown = mremap(memory, capacity_bytes, mapped, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) throw std::bad_alloc();
  } else {
    grown = mapHuge(mapped);
    // A first allocation this large arrives with null `memory` and nothing used, so memcpy is
    // skipped.
    if (used_bytes != 0) std::memcpy(grown, memory, used_bytes);
    // Freed only once mapHuge has succeeded, so a throw leaves the old block intact.
    std::free(memory);
  }
  *granted = mapped;
  return grown;
}

void FreeLarge(void* memory, size_t capacity_bytes) {
  if (memory == nullptr) return;
  if (isMapped(capacity_bytes)) {
    munmap(memory, capacity_bytes);
  } else {
    std::free(memory);
  }
}

}  // namespace quillet::base
