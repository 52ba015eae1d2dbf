// Fuzzes the HCL reader: any input must be accepted or rejected without a
// crash, a rejection must say where ("LINE:COLUMN: what") and a found tree
// must hold only text keys in its lists of maps and survive key folding and
// lookups with keys taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "configstore/fold.h"
#include "configstore/hcl_reader.h"
#include "configstore/store.h"
#include "configstore/value.h"

namespace {

using quillet::configstore::Kind;
using quillet::configstore::Node;

// Whether every map inside a list of maps has text keys, without recursion.
bool mapListKeysAreText(const Node& root) {
  std::vector<std::pair<const Node*, bool>> pending{{&root, false}};
  while (!pending.empty()) {
    auto [node, in_map_list] = pending.back();
    pending.pop_back();
    if (node->kind() == Kind::kMap) {
      for (const auto& entry : node->entries()) {
        if (in_map_list && !entry.key.IsText()) return false;
        pending.push_back({&entry.value, in_map_list});
      }
    } else if (node->kind() == Kind::kList || node->kind() == Kind::kMapList) {
      bool inside = in_map_list || node->kind() == Kind::kMapList;
      for (const Node& item : node->items()) pending.push_back({&item, inside});
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillet::configstore;
  namespace base = quillet::base;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Tree tree(SourceBuffer::Copy(text));
  base::Status status = ReadHcl(&tree, ReaderOptions{});
  if (!status.ok()) {
    const std::string& message = status.message();
    size_t colon = message.find(':');
    if (colon == 0 || colon == std::string::npos ||
        message.find(": ", colon + 1) == std::string::npos) {
      std::abort();
    }
    return 0;
  }
  if (!mapListKeysAreText(tree.root())) std::abort();
  FoldKeys(&tree, &tree.root(), FoldInto::kListsToo);
  for (size_t at = 0; at < text.size() && at < 64; at += 16) {
    std::string key = base::ToLower(text.substr(at, 24));
    (void)SearchPath(tree.root(), SplitKey(key));
  }
  return 0;
}
