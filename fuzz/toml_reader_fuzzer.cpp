// Fuzzes the TOML reader: any input must be accepted or rejected without a
// crash, a hang or a stack overflow; a rejection leaves a positioned message,
// and an accepted tree is folded as the store does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "configstore/fold.h"
#include "configstore/toml_reader.h"
#include "configstore/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillet::configstore;
  namespace base = quillet::base;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Tree tree(SourceBuffer::Copy(text));
  base::Status status = ReadToml(&tree, ReaderOptions{});
  if (!status.ok()) {
    // "LINE:COLUMN: what", both numbers from 1.
    const std::string& message = status.message();
    if (message.empty() || message[0] < '1' || message[0] > '9') std::abort();
    if (message.find(": ") == std::string::npos) std::abort();
    return 0;
  }
  if (!tree.root().IsMap()) std::abort();
  FoldKeys(&tree, &tree.root(), FoldInto::kListsToo);
  return 0;
}
