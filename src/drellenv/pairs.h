// PairMap: the name/value pairs of one scope. Pairs keep the position in which
// their key was first set; setting a key again replaces its value in place, so
// a scope prints in a fixed order. Keys and values are views: the caller keeps
// the text they point into alive for as long as the map is used.
#ifndef QUILLET_DRELLENV_PAIRS_H_
#define QUILLET_DRELLENV_PAIRS_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quillet::drellenv {

struct Pair {
  std::string_view key;
  std::string_view value;
};

class PairMap {
 public:
  // Sets key to value; an existing key keeps its position.
  void Set(std::string_view key, std::string_view value);
  // The value of key, or nullptr.
  const std::string_view* Find(std::string_view key) const;

  size_t size() const { return pairs_.size(); }
  bool empty() const { return pairs_.empty(); }
  auto begin() const { return pairs_.begin(); }
  auto end() const { return pairs_.end(); }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  size_t slotOf(std::string_view key) const;
  void grow();

  std::vector<Pair> pairs_;
  std::vector<uint32_t> slots_;  // open addressing over indexes into pairs_
};

// TextPool: owned copies of text that pairs point to (formatted numbers,
// joined lists). Views handed out stay valid for the pool's lifetime.
class TextPool {
 public:
  std::string_view Store(std::string_view text);

 private:
  static constexpr size_t kBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> large_;
  size_t used_ = kBlock;  // bytes used in the last block
};

}  // namespace quillet::drellenv

#endif  // QUILLET_DRELLENV_PAIRS_H_
