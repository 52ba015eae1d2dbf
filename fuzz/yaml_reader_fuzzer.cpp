// Fuzzes the YAML reader: any input must be accepted or rejected without a
// crash, a hang or a message without a position, the same way with keys
// folded while reading or afterwards, and with the source kept or released
// behind the reader as large files are read (every text copied, the
// released lines counted for positions); the two trees must be the same, with
// text keys only, and answer lookups with keys taken from the input. Every
// scalar the reader decodes itself must come out as the library decodes it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "configstore/fold.h"
#include "configstore/store.h"
#include "configstore/value.h"
#include "configstore/yaml_reader.h"
#include "tree_render.h"

namespace {

// "LINE:COLUMN: what" with both numbers from 1.
bool hasPosition(const std::string& message) {
  size_t colon = message.find(':');
  size_t second = colon == std::string::npos ? colon : message.find(':', colon + 1);
  return colon > 0 && second != std::string::npos && second > colon + 1 && message[0] != '0' &&
         message[colon + 1] != '0' && message.compare(second, 2, ": ") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillet::configstore;
  namespace fuzzing = quillet::fuzzing;
  namespace base = quillet::base;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::string mismatch = CompareScalarDecoders(text); !mismatch.empty()) {
    std::fprintf(stderr, "scalar decoders differ: %s\n", mismatch.c_str());
    std::abort();
  }
  Tree first(SourceBuffer::Copy(text));
  base::Status status = ReadYaml(&first, YamlKeys::kFoldedUnlessMerging);
  Tree second(SourceBuffer::Copy(text));
  base::Status second_status = ReadYaml(&second, YamlKeys::kAsWritten, /*release_from=*/1);
  if (status.message() != second_status.message()) std::abort();
  if (!status.ok()) {
    if (!hasPosition(status.message())) std::abort();
    return 0;
  }
  // Folding while reading (where the reader does) must give what folding
  // afterwards gives.
  FoldKeys(&first, &first.root(), FoldInto::kListsToo);
  FoldKeys(&second, &second.root(), FoldInto::kListsToo);
  if (fuzzing::RenderTree(first.root()) != fuzzing::RenderTree(second.root())) std::abort();
  for (size_t at = 0; at < text.size() && at < 64; at += 16) {
    std::string key = base::ToLower(text.substr(at, 24));
    (void)SearchPath(first.root(), SplitKey(key));
  }
  return 0;
}
