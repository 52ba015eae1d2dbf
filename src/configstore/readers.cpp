// The format table: the extensions of every format and the reader of each.
#include "configstore/readers.h"

#include <array>

#include "configstore/dotenv_reader.h"
#include "configstore/hcl_reader.h"
#include "configstore/ini_reader.h"
#include "configstore/json_reader.h"
#include "configstore/properties_reader.h"
#include "configstore/toml_reader.h"
#include "configstore/yaml_reader.h"

namespace quillet::configstore {
namespace {

// Adapts ReadJson to the ReadFunction signature; only fold_keys has an effect here, as
// key_delimiter and environment are not passed on.
base::Status readJson(Tree* tree, const ReaderOptions& options) {
  return ReadJson(tree, options.fold_keys ? JsonKeys::kFolded : JsonKeys::kAsWritten);
}

base::Status readYaml(Tree* tree, const ReaderOptions& options) {
  return ReadYaml(tree, options.fold_keys ? YamlKeys::kFoldedUnlessMerging : YamlKeys::kAsWritten);
}

// The order decides which file wins: ConfigStore::locate tries the whole table in one directory
// before moving to the next, so with both x.json and x.yaml there, x.json is read.
constexpr std::array kFormats = {
    Format{"json", readJson},
    Format{"toml", ReadToml},
    Format{"yaml", readYaml},
    Format{"yml", readYaml},
    Format{"properties", ReadProperties},
    Format{"props", ReadProperties},
    Format{"prop", ReadProperties},
    Format{"hcl", ReadHcl},
    Format{"tfvars", ReadHcl},
    Format{"dotenv", ReadDotenv},
    Format{"env", ReadDotenv},
    Format{"ini", ReadIni},
};

}  // namespace

std::span<const Format> SupportedFormats() { return kFormats; }

// The comparison is case-sensitive, so "JSON" yields nullptr, as does the empty type of a file
// name without a dot; Load then reports an unsupported type.
const Format* FindFormat(std::string_view extension) {
  for (const Format& format : kFormats) {
    if (format.extension == extension) return &format;
  }
  return nullptr;
}

}  // namespace quillet::configstore
