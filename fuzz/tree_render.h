// A flat rendering of a value tree in a fixed order, for fuzz targets that
// compare two trees read from the same input. Iterative: any depth is fine.
#ifndef QUILLET_FUZZ_TREE_RENDER_H_
#define QUILLET_FUZZ_TREE_RENDER_H_

#include <cstdlib>
#include <string>
#include <vector>

#include "configstore/value.h"

namespace quillet::fuzzing {

// One line per node: type name, ":" and text form; map keys before their
// values. Every map key must be text (as after folding): anything else
// aborts, so the fuzzer reports it.
inline std::string RenderTree(const configstore::Node& root) {
  using configstore::Entry;
  using configstore::Kind;
  using configstore::Node;
  std::string out;
  std::vector<const Node*> pending{&root};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    out += configstore::TypeName(*node);
    out += ':';
    out += configstore::TextForm(*node);
    out += '\n';
    if (node->kind() == Kind::kMap) {
      for (const Entry& entry : node->entries()) {
        if (!entry.key.IsText()) std::abort();
        out.append(entry.key.text()).push_back('=');
        pending.push_back(&entry.value);
      }
    } else if (node->kind() == Kind::kList) {
      for (const Node& item : node->items()) pending.push_back(&item);
    }
  }
  return out;
}

}  // namespace quillet::fuzzing

#endif  // QUILLET_FUZZ_TREE_RENDER_H_
