// KVScope: one named scope of an environment run, with its name/value pairs
// and the comment lines printed before them.
#ifndef QUILLET_DRELLENV_KVSCOPE_H_
#define QUILLET_DRELLENV_KVSCOPE_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/hash_index.h"
#include "drellenv/pairs.h"

namespace quillet::drellenv {

// The comment lines of a scope, in the order recorded. A large section may
// give one comment per value of a kind that is not exported, nearly all the
// same few texts, so each distinct text is kept once and each comment is its
// number: a hundred thousand such comments take half a megabyte, not twelve.
class ScopeComments {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;
    Iterator(const ScopeComments* comments, size_t at) : comments_(comments), at_(at) {}
    const std::string& operator*() const { return comments_->texts_[comments_->order_[at_]]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    const ScopeComments* comments_;
    size_t at_;
  };
  using iterator = Iterator;
  using const_iterator = Iterator;
  using value_type = std::string;

  void push_back(std::string comment);
  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, order_.size()); }
  operator std::vector<std::string>() const { return {begin(), end()}; }
  bool operator==(const std::vector<std::string>& texts) const;

 private:
  std::vector<uint32_t> order_;  // the number of each comment's text
  std::vector<std::string> texts_;
  base::HashIndex numbers_;  // texts_ by text; a text's position is its number
};

struct KVScope {
  // The scope's pairs in the order their keys were first set. The views point
  // into text that the owning KVEnvironment keeps alive.
  PairMap KVPair;
  // The name the environment holds the scope under.
  std::string Scope;
  // Comment lines in the order recorded.
  ScopeComments Comments;
  // A link to another scope, part of the scope model; no operation sets it,
  // so it stays empty.
  KVScope* Nextscope = nullptr;
};

// A new scope with the given name, no pairs and no comments. It belongs to the
// caller until KVEnvironment::AddScope takes it.
std::unique_ptr<KVScope> NewKVScope(std::string name);

}  // namespace quillet::drellenv

#endif  // QUILLET_DRELLENV_KVSCOPE_H_
