// Benchmark driver: loads a JSON file into a configuration store, takes one
// section with LookupMap and walks every value of it, printing a checksum that
// the reference program must match. Built only for benchmarking.
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/environment.h"
#include "configstore/store.h"

using quillet::configstore::Entry;
using quillet::configstore::Kind;
using quillet::configstore::Node;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: store_load FILE SECTION\n");
    return 2;
  }
  auto store = quillet::configstore::NewConfigStore(quillet::base::ProcessEnvironment());
  store->SetFile(argv[1]);
  quillet::base::Status status = store->Load();
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.message().c_str());
    return 1;
  }
  quillet::configstore::Value section = store->LookupMap(argv[2]);
  size_t nodes = 0, text_bytes = 0, trues = 0;
  double sum = 0;
  std::vector<const Node*> pending{&section.node()};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    ++nodes;
    switch (node->kind()) {
      case Kind::kText:
        text_bytes += node->text().size();
        break;
      case Kind::kFloat:
        sum += node->number();
        break;
      case Kind::kBool:
        trues += node->boolean();
        break;
      case Kind::kMap:
        for (const Entry& entry : node->entries()) {
          text_bytes += entry.key.text().size();
          pending.push_back(&entry.value);
        }
        break;
      case Kind::kList:
        for (const Node& item : node->items()) pending.push_back(&item);
        break;
      default:
        break;
    }
  }
  std::printf("nodes=%zu text=%zu trues=%zu sum=%.17g\n", nodes, text_bytes, trues, sum);
  return 0;
}
