// Fuzzes the INI reader: any input must be accepted or rejected without a
// crash, a failure must say where ("LINE:COLUMN: what"), and every value of
// an accepted tree must be text under maps only. The tree is then folded as
// the store folds it, while it is built, and looked up with keys taken from the input.
#include <cstddef>
#include <cstdint>

#include "base/environment.h"
#include "configstore/ini_reader.h"
#include "text_reader_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quillet::fuzz::FuzzTextReader(quillet::configstore::ReadIni,
                                       quillet::base::ProcessEnvironment(), data, size, true);
}
