// The table of supported configuration formats: file extensions, in the order
// the file search tries them, and the reader of each. Every reader has the
// same shape: it reads tree->source() into tree->root(), which is an empty
// map when it is called, and on failure returns a message that says where
// (line and column where it knows them). The store drops the tree of a failed
// read, so a reader may leave it partly filled. Readers need not fold keys.
#ifndef QUILLET_CONFIGSTORE_READERS_H_
#define QUILLET_CONFIGSTORE_READERS_H_

#include <span>
#include <string_view>

#include "base/environment.h"
#include "base/status.h"
#include "configstore/value.h"

namespace quillet::configstore {

struct ReaderOptions {
  // Separates the elements of a key path (the INI and properties readers split
  // names on it).
  std::string_view key_delimiter = ".";
  // The process environment as the store sees it (the dotenv and properties
  // readers expand references from it). Never empty when a store calls.
  base::EnvironmentLookup environment = base::ProcessEnvironment();
};

using ReadFunction = base::Status (*)(Tree* tree, const ReaderOptions& options);

struct Format {
  std::string_view extension;  // lower case, without the dot
  ReadFunction read;
  // The reader folds keys itself, with the result FoldKeys would give.
  bool folds_keys = false;
};

// Every supported format, in search order.
std::span<const Format> SupportedFormats();
// The format whose extension equals `extension` exactly, or nullptr.
const Format* FindFormat(std::string_view extension);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_READERS_H_
