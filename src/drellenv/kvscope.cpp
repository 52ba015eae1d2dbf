// Making a scope, and its comments kept once per distinct text.
#include "drellenv/kvscope.h"

#include <algorithm>

namespace quillet::drellenv {

void ScopeComments::push_back(std::string comment) {
  auto found = numbers_.find(comment);
  if (found == numbers_.end()) {
    const std::string& kept = texts_.emplace_back(std::move(comment));
    found = numbers_.emplace(kept, static_cast<uint32_t>(texts_.size() - 1)).first;
  }
  order_.push_back(found->second);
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
