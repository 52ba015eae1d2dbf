// Fuzzes the dotenv reader: any input must be accepted or rejected without a
// crash or a hang, a rejection must say where, and a tree must be one flat
// map of text. A small fixed environment lets references reach variables.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "configstore/dotenv_reader.h"
#include "text_reader_fuzzing.h"

namespace {

std::optional<std::string_view> environment(std::string_view name) {
  if (name == "HOME") return "/home/fuzz";
  if (name == "EMPTY") return "";
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quillet::fuzz::FuzzTextReader(quillet::configstore::ReadDotenv, environment, data, size,
                                       false);
}
