// Making a scope, and its comments kept once per distinct text.
#include "drellenv/kvscope.h"

#include <algorithm>

namespace quillet::drellenv {

void ScopeComments::push_back(std::string comment) {
  // A new text takes the index's next position, which is its number.
  uint32_t number =
      numbers_.FindOrAdd(base::HashKey(comment), [&](uint32_t n) { return texts_[n] == comment; });
  if (number == base::HashIndex::kNone) {
    number = static_cast<uint32_t>(texts_.size());
    texts_.push_back(std::move(comment));
  }
  order_.push_back(number);
}

bool ScopeComments::operator==(const std::vector<std::string>& texts) const {
  return texts.size() == size() && std::equal(texts.begin(), texts.end(), begin());
}

std::unique_ptr<KVScope> NewKVScope(std::string name) {
  auto scope = std::make_unique<KVScope>();
  scope->Scope = std::move(name);
  return scope;
}

}  // namespace quillet::drellenv
