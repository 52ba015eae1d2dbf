// A cap on the text that reference expansion may write. References that
// repeat other references (a=${b}${b}, b=${c}${c}, ...) grow a short file
// into gigabytes; readers that expand references draw every expanded byte
// from one budget per file and fail the file when it runs out, so no input
// can exhaust memory or time.
#ifndef QUILLET_CONFIGSTORE_EXPANSION_BUDGET_H_
#define QUILLET_CONFIGSTORE_EXPANSION_BUDGET_H_

#include <algorithm>
#include <cstddef>

namespace quillet::configstore {

class ExpansionBudget {
 public:
  // At least kMinimumBytes, and kBytesPerSourceByte for every byte of the
  // file, so the cap grows with the file and expansion stays linear in it.
  static constexpr size_t kMinimumBytes = size_t{32} << 20;
  static constexpr size_t kBytesPerSourceByte = 8;

  explicit ExpansionBudget(size_t source_size)
      : left_(std::max(kMinimumBytes, source_size * kBytesPerSourceByte)) {}

  // Takes `bytes` from the budget; false (and nothing taken) when they do not
  // fit.
  bool Take(size_t bytes) {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }

 private:
  size_t left_;
};

// The reader message when the budget runs out.
inline constexpr char kExpansionTooLarge[] = "references expand to too much text";

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_EXPANSION_BUDGET_H_
