// Making a scope.
#include "drellenv/kvscope.h"

namespace quillet::drellenv {

std::unique_ptr<KVScope> NewKVScope(std::string name) {
  auto scope = std::make_unique<KVScope>();
  scope->Scope = std::move(name);
  return scope;
}

}  // namespace quillet::drellenv
