// Runs a fuzz target over the files named on the command line, each file one
// input, outside libFuzzer. A plain, dynamically linked build of a target can
// then run under valgrind, which neither a libFuzzer nor a sanitizer build
// allows. Exits with status 2 when a file cannot be read.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary | std::ios::ate);
    std::string input(file ? static_cast<size_t>(file.tellg()) : 0, '\0');
    if (!file || !file.seekg(0) ||
        !file.read(input.data(), static_cast<std::streamsize>(input.size()))) {
      std::cerr << "replay: cannot read " << argv[i] << '\n';
      return 2;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  std::cout << "replay: " << argc - 1 << " inputs\n";
  return 0;
}
