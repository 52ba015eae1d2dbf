// Memory for large arrays and buffers, and the one door to the system's
// memory calls beyond malloc. Arrays of many megabytes that a run fills once
// (the members of an open map, a scope's pairs, the tree's arena and the
// file's bytes) would otherwise cost a page fault, and under a hypervisor an
// exit, for every 4 KiB they reach; in huge pages they cost one per 2 MiB,
// and their random accesses miss the address translation cache less often.
//
// Where the build finds the calls (QUILLET_HAVE_HUGE_PAGES, _REMAP and
// _PAGE_RELEASE, set by CMake unless QUILLET_PORTABLE_MEMORY forces plain
// allocation) they are used; otherwise the same functions fall back to
// malloc, realloc and free, with the same contracts. Running out of memory
// throws std::bad_alloc, as operator new does; the store turns it into a
// failed load and main into "Error: out of memory".
#ifndef QUILLET_BASE_LARGE_ARRAY_H_
#define QUILLET_BASE_LARGE_ARRAY_H_

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace quillet::base {

// The size of a huge page on the systems this runs on.
inline constexpr size_t kHugePage = size_t{2} << 20;

// Memory for `bytes` that FreeLarge(memory) releases; from `huge_from` bytes
// on in huge pages where the system offers them on request.
void* AllocateLarge(size_t bytes, size_t huge_from = 2 * kHugePage);
void FreeLarge(void* memory);

// A standard allocator over AllocateLarge, for vectors that may grow large;
// huge pages from `kHugeFrom` bytes on.
template <typename T, size_t kHugeFrom = 2 * kHugePage>
struct LargeArrayAllocator {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = LargeArrayAllocator<U, kHugeFrom>;
  };
  LargeArrayAllocator() = default;
  template <typename U>
  LargeArrayAllocator(const LargeArrayAllocator<U, kHugeFrom>&) {}  // NOLINT: rebinding
  T* allocate(size_t count) { return static_cast<T*>(AllocateLarge(count * sizeof(T), kHugeFrom)); }
  void deallocate(T* at, size_t) { FreeLarge(at); }
  bool operator==(const LargeArrayAllocator&) const = default;
};

// Memory for a growing array: `bytes` in all, more than `capacity_bytes`,
// the size of `memory` as ResizeLarge granted it (0 for null), whose first
// `used_bytes` move along. Where the system can remap, from kMappedFrom bytes
// on the memory is a mapping of its own in huge pages, grown by remapping,
// so the pages already filled move without being copied. Sets *granted to
// the usable size, at least `bytes`. On failure `memory` is unchanged.
inline constexpr size_t kMappedFrom = kHugePage;
void* ResizeLarge(void* memory, size_t used_bytes, size_t capacity_bytes, size_t bytes,
                  size_t* granted);
// Releases what ResizeLarge gave, `capacity_bytes` being the size it granted.
void FreeResized(void* memory, size_t capacity_bytes);

// Hands the whole pages inside [from, from + bytes) back to the system, for
// memory from AllocateLarge that will not be needed again; those bytes read
// as zero from then on (the fallback zeroes them and keeps the memory).
// Returns the end of the released range (at most from + bytes), or `from`
// when nothing was released.
char* ReleasePages(char* from, size_t bytes);

// A growable array of trivially copyable elements for scratch memory that
// may reach many megabytes. A std::vector copies every element at each
// doubling and so touches about twice its final size in fresh memory; under a
// hypervisor a fresh page costs far more than copying it. This array grows by
// remapping (ResizeLarge) and touches only the pages it fills.
template <typename T>
class LargeVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  LargeVector() = default;
  LargeVector(const LargeVector&) = delete;
  LargeVector& operator=(const LargeVector&) = delete;
  ~LargeVector() { FreeResized(data_, capacity_ * sizeof(T)); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) {
    assert(i < size_);
    return data_[i];
  }
  const T& operator[](size_t i) const {
    assert(i < size_);
    return data_[i];
  }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  void push_back(const T& value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  // A value-initialised element at the end, built where it stays.
  T& emplace_back() {
    if (size_ == capacity_) grow(size_ + 1);
    return *new (data_ + size_++) T();
  }
  void pop_back() {
    assert(size_ > 0);
    --size_;
  }
  // New elements are value-initialised.
  void resize(size_t size) {
    if (size > capacity_) grow(size);
    for (size_t i = size_; i < size; ++i) data_[i] = T();
    size_ = size;
  }
  void clear() { size_ = 0; }
  // Room for `capacity` elements without growing.
  void reserve(size_t capacity) {
    if (capacity > capacity_) grow(capacity);
  }

 private:
  void grow(size_t needed) {
    size_t capacity = capacity_ < 16 ? 16 : capacity_ * 2;
    if (capacity < needed) capacity = needed;
    size_t granted = 0;
    data_ = static_cast<T*>(ResizeLarge(data_, size_ * sizeof(T), capacity_ * sizeof(T),
                                        capacity * sizeof(T), &granted));
    capacity_ = granted / sizeof(T);
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace quillet::base

#endif  // QUILLET_BASE_LARGE_ARRAY_H_
