// Huge-page memory for large arrays.
#include "base/large_array.h"

#include <sys/mman.h>

#include <new>

namespace quillet::base {

void* AllocateLarge(size_t bytes, size_t huge_from) {
  void* memory = nullptr;
  if (bytes >= huge_from) {
    size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    memory = std::aligned_alloc(kHugePage, rounded);
    if (memory != nullptr) madvise(memory, rounded, MADV_HUGEPAGE);
  }
  if (memory == nullptr) memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace quillet::base
