// The fuzz target body shared by readers whose every value is text (INI,
// Java properties, dotenv): any input is accepted or rejected without a crash
// or a hang, a rejection names its place as "LINE:COLUMN: ", and a tree holds
// nothing but maps and text under text keys. It is read as the store reads
// it, folding keys as it builds, so no key may still need folding; it then
// survives lookups with keys taken from the input. The checks are also used
// alone by targets whose trees hold other kinds.
#ifndef QUILLET_FUZZ_TEXT_READER_FUZZING_H_
#define QUILLET_FUZZ_TEXT_READER_FUZZING_H_

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "configstore/fold.h"
#include "configstore/readers.h"
#include "configstore/store.h"
#include "configstore/value.h"

namespace quillet::fuzz {

// Removes a number counted from 1 from the front of *text; false if none.
inline bool takeNumber(std::string_view* text) {
  size_t digits = 0;
  while (digits < text->size() && std::isdigit(static_cast<unsigned char>((*text)[digits]))) {
    ++digits;
  }
  if (digits == 0 || (*text)[0] == '0') return false;
  text->remove_prefix(digits);
  return true;
}

// Whether `message` starts with "LINE:COLUMN: ".
inline bool HasPosition(std::string_view message) {
  if (!takeNumber(&message) || !message.starts_with(":")) return false;
  message.remove_prefix(1);
  return takeNumber(&message) && message.starts_with(": ");
}

// Whether every value below `root` is text, or a map where `maps` allows
// one, and every key is text. Iterative, for trees of any depth.
inline bool OnlyTextAndMaps(const configstore::Node& root, bool maps) {
  std::vector<const configstore::Node*> pending{&root};
  while (!pending.empty()) {
    const configstore::Node* map = pending.back();
    pending.pop_back();
    for (const configstore::Entry& entry : map->entries()) {
      if (!entry.key.IsText()) return false;
      if (entry.value.IsMap() && maps) {
        pending.push_back(&entry.value);
      } else if (!entry.value.IsText()) {
        return false;
      }
    }
  }
  return true;
}

// Looks up a few keys cut from the input, lower-cased as folded keys are.
inline void LookUpKeysFrom(const configstore::Node& root, std::string_view text) {
  for (size_t at = 0; at < text.size() && at < 64; at += 16) {
    std::string key = base::ToLower(text.substr(at, 24));
    (void)configstore::SearchPath(root, configstore::SplitKey(key));
  }
}

// Whether no key below `root` would change if folded. Iterative.
inline bool AllKeysFolded(const configstore::Node& root) {
  std::vector<const configstore::Node*> pending{&root};
  while (!pending.empty()) {
    const configstore::Node* map = pending.back();
    pending.pop_back();
    for (const configstore::Entry& entry : map->entries()) {
      if (configstore::KeyNeedsFolding(entry.key)) return false;
      if (entry.value.IsMap()) pending.push_back(&entry.value);
    }
  }
  return true;
}

// Reads data[0, size) with `read`, keys folded as the store reads, and the
// environment `environment`, and aborts when a check fails. `maps` says
// whether the format nests keys.
inline int FuzzTextReader(configstore::ReadFunction read, base::EnvironmentLookup environment,
                          const uint8_t* data, size_t size, bool maps) {
  using namespace configstore;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Tree tree(SourceBuffer::Copy(text));
  ReaderOptions options;
  options.environment = std::move(environment);
  options.fold_keys = true;
  base::Status status = read(&tree, options);
  if (!status.ok()) {
    if (!HasPosition(status.message())) std::abort();
    return 0;
  }
  if (!OnlyTextAndMaps(tree.root(), maps) || !AllKeysFolded(tree.root())) std::abort();
  LookUpKeysFrom(tree.root(), text);
  return 0;
}

}  // namespace quillet::fuzz

#endif  // QUILLET_FUZZ_TEXT_READER_FUZZING_H_
