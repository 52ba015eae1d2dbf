// Fuzzes the Java properties reader: any input must be accepted or rejected
// without a crash or a hang, a rejection must say where, and a tree must hold
// only maps and text. A small fixed environment lets references reach
// variables, some of which refer back into the file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "configstore/properties_reader.h"
#include "text_reader_fuzzing.h"

namespace {

std::optional<std::string_view> environment(std::string_view name) {
  if (name == "HOME") return "/home/fuzz";
  if (name == "A") return "${HOME}/${a}";
  if (name == "LOOP") return "${LOOP}";
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quillet::fuzz::FuzzTextReader(quillet::configstore::ReadProperties, environment, data,
                                       size, true);
}
