// Scope creation and activation within an environment.
#include "drellenv/kvscope.h"

#include "drellenv/kvenv.h"

namespace quillet::drellenv {

std::unique_ptr<KVScope> NewKVScope(std::string name) {
  auto scope = std::make_unique<KVScope>();
  scope->Scope = std::move(name);
  return scope;
}

base::Status KVEnvironment::AddScope(std::unique_ptr<KVScope> scope) {
  if (!scope) return base::Status::Error("nil scope");
  std::string name = scope->Scope;
  Scopes[name] = std::move(scope);
  base::Status status;
  SetActiveScope(name, &status);
  return status;
}

bool KVEnvironment::scopeExists(const std::string& name) const { return Scopes.count(name) > 0; }

KVScope* KVEnvironment::SetActiveScope(const std::string& name, base::Status* status) {
  auto it = Scopes.find(name);
  if (it == Scopes.end()) {
    *status = base::Status::Error("unable to set active scope. " + name + " doesn't exist");
    return nullptr;
  }
  defaultScope = name;
  Scope = it->second.get();
  *status = base::Status::Ok();
  return Scope;
}

}  // namespace quillet::drellenv
