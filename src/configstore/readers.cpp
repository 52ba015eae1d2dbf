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

base::Status readJson(Tree* tree, const ReaderOptions&) {
  return ReadJson(tree, JsonKeys::kFolded);
}

base::Status readYaml(Tree* tree, const ReaderOptions&) {
  return ReadYaml(tree, YamlKeys::kFoldedUnlessMerging);
}

constexpr std::array kFormats = {
    Format{"json", readJson, true},
    Format{"toml", ReadTomlFoldingKeys, true},
    // The YAML reader folds keys only where that is exact; the store's own
    // pass then finds nothing left to change.
    Format{"yaml", readYaml},
    Format{"yml", readYaml},
    Format{"properties", ReadPropertiesFoldingKeys, true},
    Format{"props", ReadPropertiesFoldingKeys, true},
    Format{"prop", ReadPropertiesFoldingKeys, true},
    Format{"hcl", ReadHcl},
    Format{"tfvars", ReadHcl},
    Format{"dotenv", ReadDotenvFoldingKeys, true},
    Format{"env", ReadDotenvFoldingKeys, true},
    Format{"ini", ReadIniFoldingKeys, true},
};

}  // namespace

std::span<const Format> SupportedFormats() { return kFormats; }

const Format* FindFormat(std::string_view extension) {
  for (const Format& format : kFormats) {
    if (format.extension == extension) return &format;
  }
  return nullptr;
}

}  // namespace quillet::configstore
