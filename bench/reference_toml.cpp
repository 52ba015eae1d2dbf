// Reference for the HCL benchmark: parses a TOML file with toml++ (the
// library a TOML reader builds on) and counts its nodes, so the HCL reader's
// load is measured against a TOML parse of the same configuration. Built
// only for benchmarking.
#include <cstdio>
#include <vector>

#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: reference_toml FILE\n");
    return 2;
  }
  toml::parse_result result = toml::parse_file(argv[1]);
  if (!result) {
    std::fprintf(stderr, "%s\n", std::string(result.error().description()).c_str());
    return 1;
  }
  size_t nodes = 0;
  std::vector<const toml::node*> pending{&result.table()};
  while (!pending.empty()) {
    const toml::node* node = pending.back();
    pending.pop_back();
    ++nodes;
    if (const toml::table* table = node->as_table()) {
      for (const auto& [key, value] : *table) pending.push_back(&value);
    } else if (const toml::array* array = node->as_array()) {
      for (const toml::node& item : *array) pending.push_back(&item);
    }
  }
  std::printf("nodes=%zu\n", nodes);
  return 0;
}
