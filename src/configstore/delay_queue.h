// DelayQueue: items that wait for a few later ones before they are taken,
// in order. A reader that puts keys into a large hash index fetches each
// key's index slot when the key is read and uses it only a few keys later,
// by when the slot has arrived from memory: an index far bigger than the
// cache then costs overlapping misses instead of one after another.
#ifndef QUILLET_CONFIGSTORE_DELAY_QUEUE_H_
#define QUILLET_CONFIGSTORE_DELAY_QUEUE_H_

#include <array>
#include <cstddef>

namespace quillet::configstore {

template <typename T, size_t kLength = 8>
class DelayQueue {
 public:
  // Queues `item`; when the queue was full, first calls take(oldest).
  template <typename Take>
  void Push(const T& item, Take take) {
    if (size_ == kLength) take(pop());
    items_[(head_ + size_) % kLength] = item;
    ++size_;
  }
  // Calls take(item) for every queued item, oldest first, and empties the
  // queue.
  template <typename Take>
  void Flush(Take take) {
    while (size_ > 0) take(pop());
  }

 private:
  const T& pop() {
    const T& oldest = items_[head_];
    head_ = (head_ + 1) % kLength;
    --size_;
    return oldest;
  }

  std::array<T, kLength> items_{};
  size_t head_ = 0;
  size_t size_ = 0;
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_DELAY_QUEUE_H_
