// Memory for large arrays in huge pages. Arrays of many megabytes that a
// run fills once (the members of an open map, a scope's pairs and index)
// would otherwise cost a page fault, and under a hypervisor an exit, for
// every 4 KiB they reach; in huge pages they cost one per 2 MiB, and their
// random accesses miss the address translation cache less often.
#ifndef QUILLET_BASE_LARGE_ARRAY_H_
#define QUILLET_BASE_LARGE_ARRAY_H_

#include <cstddef>
#include <cstdlib>

namespace quillet::base {

// The size of a huge page on the systems this runs on.
inline constexpr size_t kHugePage = size_t{2} << 20;

// Memory for `bytes` that std::free releases; from `huge_from` bytes on in
// huge pages where the system offers them on request. Throws std::bad_alloc
// when there is none.
void* AllocateLarge(size_t bytes, size_t huge_from = 2 * kHugePage);

// A standard allocator over AllocateLarge, for vectors that may grow large.
template <typename T>
struct LargeArrayAllocator {
  using value_type = T;
  LargeArrayAllocator() = default;
  template <typename U>
  LargeArrayAllocator(const LargeArrayAllocator<U>&) {}  // NOLINT: rebinding
  T* allocate(size_t count) { return static_cast<T*>(AllocateLarge(count * sizeof(T))); }
  void deallocate(T* at, size_t) { std::free(at); }
  bool operator==(const LargeArrayAllocator&) const = default;
};

}  // namespace quillet::base

#endif  // QUILLET_BASE_LARGE_ARRAY_H_
