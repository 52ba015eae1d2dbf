// Fuzzes the INI reader: any input must be accepted or rejected without a
// crash, a failure must say where ("LINE:COLUMN: what"), and every value of
// an accepted tree must be text under maps only. The tree is then folded as
// the store folds it and looked up with keys taken from the input.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "configstore/fold.h"
#include "configstore/ini_reader.h"
#include "configstore/store.h"
#include "configstore/value.h"

namespace {

using quillet::configstore::Entry;
using quillet::configstore::Node;

// Whether every node below `root` is a map or text, without recursion.
bool onlyMapsAndText(const Node& root) {
  std::vector<const Node*> pending{&root};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (node->IsText()) continue;
    if (!node->IsMap()) return false;
    for (const Entry& entry : node->entries()) {
      if (!entry.key.IsText()) return false;
      pending.push_back(&entry.value);
    }
  }
  return true;
}

// "LINE:COLUMN: " with both numbers from 1.
bool startsWithPosition(std::string_view message) {
  size_t at = 0;
  for (int part = 0; part < 2; ++part) {
    size_t digits = at;
    while (digits < message.size() && std::isdigit(static_cast<unsigned char>(message[digits]))) {
      ++digits;
    }
    if (digits == at || message[at] == '0') return false;
    if (digits >= message.size() || message[digits] != ':') return false;
    at = digits + 1;
  }
  return message.substr(at).starts_with(' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillet::configstore;
  namespace base = quillet::base;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Tree tree(SourceBuffer::Copy(text));
  base::Status status = ReadIni(&tree, {});
  if (!status.ok()) {
    if (!startsWithPosition(status.message())) std::abort();
    return 0;
  }
  if (!onlyMapsAndText(tree.root())) std::abort();
  FoldKeys(&tree, &tree.root(), FoldInto::kListsToo);
  for (size_t at = 0; at < text.size() && at < 64; at += 16) {
    std::string key = base::ToLower(text.substr(at, 24));
    (void)SearchPath(tree.root(), SplitKey(key));
  }
  return 0;
}
