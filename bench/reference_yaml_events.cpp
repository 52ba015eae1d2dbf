// Reference for the YAML benchmark: runs libfyaml's event parser over a file
// in YAML 1.2 mode, doing nothing with the events but counting them.
// Everything quillet does beyond this loop is its own cost.
//
// How the file reaches the parser is chosen with the second argument, so the
// benchmark can show that the reference takes its input the fastest way the
// library offers:
//   library  fy_parser_set_input_file, the library's own file input, which
//            maps the file (the default: the fastest, tied with mmap)
//   mmap     the file mapped read-only, the mapping handed to fy_parser_set_string
//   read     one read(2) of the whole file into one buffer, handed to
//            fy_parser_set_string (about 4 % slower on 16 MB: the copy and
//            the faults of fresh pages)
//   reference_yaml_events FILE [library|mmap|read]
#include <fcntl.h>
#include <libfyaml.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The whole file in one buffer from one read, or false.
bool readWhole(const char* path, std::unique_ptr<char[]>* buffer, size_t* size) {
  int fd = open(path, O_RDONLY);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return false;
  *size = static_cast<size_t>(info.st_size);
  buffer->reset(new char[*size + 1]);
  size_t done = 0;
  while (done < *size) {
    ssize_t got = read(fd, buffer->get() + done, *size - done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  close(fd);
  return done == *size;
}

const char* mapWhole(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return nullptr;
  *size = static_cast<size_t>(info.st_size);
  void* map = *size == 0 ? nullptr : mmap(nullptr, *size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  return map == MAP_FAILED ? nullptr : static_cast<const char*>(map);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: reference_yaml_events FILE [library|mmap|read]\n");
    return 2;
  }
  std::string mode = argc == 3 ? argv[2] : "library";
  fy_parse_cfg config{};
  config.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 |
                                                 FYPCF_DISABLE_DEPTH_LIMIT | FYPCF_JSON_NONE);
  fy_parser* parser = fy_parser_create(&config);
  if (parser == nullptr) return 1;
  std::unique_ptr<char[]> buffer;
  size_t size = 0;
  int set = -1;
  if (mode == "read") {
    if (readWhole(argv[1], &buffer, &size)) set = fy_parser_set_string(parser, buffer.get(), size);
  } else if (mode == "mmap") {
    if (const char* map = mapWhole(argv[1], &size)) set = fy_parser_set_string(parser, map, size);
  } else if (mode == "library") {
    set = fy_parser_set_input_file(parser, argv[1]);
  } else {
    std::fprintf(stderr, "unknown input mode %s\n", mode.c_str());
    return 2;
  }
  if (set != 0) return 1;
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
