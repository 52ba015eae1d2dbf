// KVScope: one named scope of an environment run, with its name/value pairs
// and the comment lines printed before them.
#ifndef QUILLET_DRELLENV_KVSCOPE_H_
#define QUILLET_DRELLENV_KVSCOPE_H_

#include <memory>
#include <string>
#include <vector>

#include "drellenv/pairs.h"

namespace quillet::drellenv {

struct KVScope {
  // The scope's pairs in the order their keys were first set. The views point
  // into text that the owning KVEnvironment keeps alive.
  PairMap KVPair;
  // The name the environment holds the scope under.
  std::string Scope;
  // Comment lines in the order recorded.
  std::vector<std::string> Comments;
  // A link to another scope, part of the scope model; no operation sets it,
  // so it stays empty.
  KVScope* Nextscope = nullptr;
};

// A new scope with the given name, no pairs and no comments. It belongs to the
// caller until KVEnvironment::AddScope takes it.
std::unique_ptr<KVScope> NewKVScope(std::string name);

}  // namespace quillet::drellenv

#endif  // QUILLET_DRELLENV_KVSCOPE_H_
