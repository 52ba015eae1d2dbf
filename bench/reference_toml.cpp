// Reference for the TOML benchmark: parses the file with toml++ alone (its
// release configuration, exceptions off as in quillet) and walks the whole
// tree, printing a checksum. Built only for benchmarking; never part of
// quillet.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: reference_toml FILE\n");
    return 2;
  }
  toml::parse_result result = toml::parse_file(argv[1]);
  if (!result) return 1;
  size_t nodes = 0, text_bytes = 0;
  std::vector<const toml::node*> pending{&result.table()};
  while (!pending.empty()) {
    const toml::node* node = pending.back();
    pending.pop_back();
    ++nodes;
    if (const toml::table* table = node->as_table()) {
      for (auto&& [key, value] : *table) {
        text_bytes += key.str().size();
        pending.push_back(&value);
      }
    } else if (const toml::array* array = node->as_array()) {
      for (const toml::node& item : *array) pending.push_back(&item);
    } else if (const auto* text = node->as_string()) {
      text_bytes += text->get().size();
    }
  }
  std::printf("%zu nodes, %zu bytes of text\n", nodes, text_bytes);
  return 0;
}
