// The format table: the extensions of every format and the reader of each.
#include "configstore/readers.h"

#include <array>

#include "configstore/hcl_reader.h"
#include "configstore/ini_reader.h"
#include "configstore/json_reader.h"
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

template <const char* kName>
base::Status notYetSupported(Tree*, const ReaderOptions&) {
  return base::Status::Error(std::string(kName) + " files are not yet supported");
}

constexpr char kProperties[] = "Java properties";
constexpr char kDotenv[] = "dotenv";

constexpr std::array kFormats = {
    Format{"json", readJson, true},
    Format{"toml", ReadToml},
    // The YAML reader folds keys only where that is exact; the store's own
    // pass then finds nothing left to change.
    Format{"yaml", readYaml},
    Format{"yml", readYaml},
    Format{"properties", notYetSupported<kProperties>},
    Format{"props", notYetSupported<kProperties>},
    Format{"prop", notYetSupported<kProperties>},
    Format{"hcl", ReadHcl},
    Format{"tfvars", ReadHcl},
    Format{"dotenv", notYetSupported<kDotenv>},
    Format{"env", notYetSupported<kDotenv>},
    Format{"ini", ReadIni},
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
