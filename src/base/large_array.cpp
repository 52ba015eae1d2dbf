// Large memory through the system's calls where the build found them
// (huge pages on request, remapping, releasing pages), plain allocation
// otherwise.
#include "base/large_array.h"

#if QUILLET_HAVE_HUGE_PAGES || QUILLET_HAVE_REMAP || QUILLET_HAVE_PAGE_RELEASE
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

namespace quillet::base {
namespace {

[[maybe_unused]] size_t roundToHugePages(size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

void* checked(void* memory) {
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

void* AllocateLarge(size_t bytes, [[maybe_unused]] size_t huge_from) {
#if QUILLET_HAVE_HUGE_PAGES
  if (bytes >= huge_from) {
    // Aligned to a huge page, or the kernel cannot back the first and last
    // partial huge pages of the range with huge pages.
    size_t rounded = roundToHugePages(bytes);
    if (void* memory = std::aligned_alloc(kHugePage, rounded)) {
      // The last huge page, only partly used, stays in small pages: in huge
      // pages its first touch would make the whole of it resident, up to
      // 2 MB more than is used for each allocation.
      madvise(memory, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
      return memory;
    }
  }
#endif
  return checked(std::malloc(bytes == 0 ? 1 : bytes));
}

void FreeLarge(void* memory) { std::free(memory); }

#if QUILLET_HAVE_REMAP

namespace {

// No flag records where a block came from; its granted size alone decides between remapping or
// munmap and realloc or free, so callers must pass back exactly what *granted said.
bool isMapped(size_t capacity_bytes) { return capacity_bytes >= kMappedFrom; }

void* mapHuge(size_t bytes) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
#if QUILLET_HAVE_HUGE_PAGES
  madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return memory;
}

}  // namespace

void* ResizeLarge(void* memory, size_t used_bytes, size_t capacity_bytes, size_t bytes,
                  size_t* granted) {
  assert(bytes > capacity_bytes && used_bytes <= capacity_bytes);
  if (!isMapped(bytes)) {
    // Still small: malloc's own reuse of freed memory is as good as it gets.
    void* grown = checked(std::realloc(memory, bytes));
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
    if (used_bytes != 0) std::memcpy(grown, memory, used_bytes);
    std::free(memory);
  }
  *granted = mapped;
  return grown;
}

void FreeResized(void* memory, size_t capacity_bytes) {
  if (memory == nullptr) return;
  if (isMapped(capacity_bytes)) {
    munmap(memory, capacity_bytes);
  } else {
    std::free(memory);
  }
}

#else

void* ResizeLarge(void* memory, [[maybe_unused]] size_t used_bytes,
                  [[maybe_unused]] size_t capacity_bytes, size_t bytes, size_t* granted) {
  assert(bytes > capacity_bytes && used_bytes <= capacity_bytes);
  void* grown = checked(std::realloc(memory, bytes));
  *granted = bytes;
  return grown;
}

void FreeResized(void* memory, size_t) { std::free(memory); }

#endif

char* ReleasePages(char* from, size_t bytes) {
#if QUILLET_HAVE_PAGE_RELEASE
  static const auto kPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
#else
  constexpr uintptr_t kPage = 4096;
#endif
  auto start = reinterpret_cast<uintptr_t>(from);
  uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
  uintptr_t end = (start + bytes) & ~(kPage - 1);
  if (end <= first) return from;
    // Only whole pages inside the range are handed back; the allocator's own
    // words around it are never touched.
#if QUILLET_HAVE_PAGE_RELEASE
  if (madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) != 0) return from;
#else
  // Nothing goes back, but the bytes read as they would: a reader that read
  // them after all finds the same zeros in every build.
  std::memset(reinterpret_cast<void*>(first), 0, end - first);
#endif
  return from + (end - start);
}

}  // namespace quillet::base
