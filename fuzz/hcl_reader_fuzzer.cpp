// Fuzzes the HCL reader: any input must be accepted or rejected without a
// crash, a rejection must say where ("LINE:COLUMN: what") and a found tree
// must hold only text keys in its lists of maps and survive key folding and
// lookups with keys taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "configstore/fold.h"
#include "configstore/hcl_reader.h"
#include "configstore/value.h"
#include "text_reader_fuzzing.h"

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
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Tree tree(SourceBuffer::Copy(text));
  quillet::base::Status status = ReadHcl(&tree, ReaderOptions{});
  if (!status.ok()) {
    if (!quillet::fuzz::HasPosition(status.message())) std::abort();
    return 0;
  }
  if (!mapListKeysAreText(tree.root())) std::abort();
  FoldKeys(&tree, &tree.root(), FoldInto::kListsToo);
  quillet::fuzz::LookUpKeysFrom(tree.root(), text);
  return 0;
}
