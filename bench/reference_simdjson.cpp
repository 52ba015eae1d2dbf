// Reference for the store benchmark: loads the same file with simdjson's DOM
// parser, takes the same top-level section and walks it the same way, printing
// the same checksum. Built only for benchmarking; never part of quillet.
#include <simdjson.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference_simdjson FILE SECTION\n");
    return 2;
  }
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.load(argv[1]).get(root) != simdjson::SUCCESS) return 1;
  simdjson::dom::element section;
  if (root[std::string_view(argv[2])].get(section) != simdjson::SUCCESS) return 1;
  size_t nodes = 0, text_bytes = 0, trues = 0;
  double sum = 0;
  std::vector<simdjson::dom::element> pending{section};
  while (!pending.empty()) {
    simdjson::dom::element element = pending.back();
    pending.pop_back();
    ++nodes;
    switch (element.type()) {
      case simdjson::dom::element_type::STRING:
        text_bytes += std::string_view(element).size();
        break;
      case simdjson::dom::element_type::INT64:
      case simdjson::dom::element_type::UINT64:
      case simdjson::dom::element_type::DOUBLE:
        sum += double(element);
        break;
      case simdjson::dom::element_type::BOOL:
        trues += bool(element);
        break;
      case simdjson::dom::element_type::OBJECT:
        for (auto field : simdjson::dom::object(element)) {
          text_bytes += field.key.size();
          pending.push_back(field.value);
        }
        break;
      case simdjson::dom::element_type::ARRAY:
        for (auto item : simdjson::dom::array(element)) pending.push_back(item);
        break;
      default:
        break;
    }
  }
  std::printf("nodes=%zu text=%zu trues=%zu sum=%.17g\n", nodes, text_bytes, trues, sum);
  return 0;
}
