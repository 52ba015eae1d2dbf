// Fuzzes the JSON reader: any input must be accepted or rejected without a
// crash, and folding keys while reading must give the same tree as reading
// first and folding afterwards. A found tree is also looked up with keys
// taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "configstore/fold.h"
#include "configstore/json_reader.h"
#include "configstore/store.h"
#include "configstore/value.h"
#include "tree_render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillet::configstore;
  namespace fuzzing = quillet::fuzzing;
  namespace base = quillet::base;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Tree folded(SourceBuffer::Copy(text));
  base::Status folded_status = ReadJson(&folded, JsonKeys::kFolded);
  Tree later(SourceBuffer::Copy(text));
  base::Status later_status = ReadJson(&later);
  if (folded_status.ok() != later_status.ok()) std::abort();
  if (!folded_status.ok()) {
    if (folded.root().size() != 0 || folded_status.message() != later_status.message()) {
      std::abort();
    }
    return 0;
  }
  FoldKeys(&later, &later.root(), FoldInto::kListsToo);
  if (fuzzing::RenderTree(folded.root()) != fuzzing::RenderTree(later.root())) std::abort();
  // Keys from the input's own text exercise the dotted-path search.
  for (size_t at = 0; at < text.size() && at < 64; at += 16) {
    std::string key = base::ToLower(text.substr(at, 24));
    (void)SearchPath(folded.root(), SplitKey(key));
  }
  return 0;
}
