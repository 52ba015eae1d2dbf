// Reference for the YAML benchmark: reads a file whole and runs libfyaml's
// event parser over it in YAML 1.2 mode, doing nothing with the events but
// counting them. Everything quillet does beyond this loop is its own cost.
//   reference_yaml_events FILE
#include <libfyaml.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: reference_yaml_events FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fy_parse_cfg config{};
  config.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 |
                                                 FYPCF_DISABLE_DEPTH_LIMIT | FYPCF_JSON_NONE);
  fy_parser* parser = fy_parser_create(&config);
  if (parser == nullptr || fy_parser_set_string(parser, text.data(), text.size()) != 0) return 1;
  size_t events = 0;
  while (fy_event* event = fy_parser_parse(parser)) {
    ++events;
    fy_parser_event_free(parser, event);
  }
  bool failed = fy_parser_get_stream_error(parser);
  fy_parser_destroy(parser);
  std::printf("%zu events\n", events);
  return failed ? 1 : 0;
}
