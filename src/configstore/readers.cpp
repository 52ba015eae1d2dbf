// The format table. Formats whose readers do not exist yet answer with a
// parse error.
#include "configstore/readers.h"

#include <array>

#include "configstore/dotenv_reader.h"
#include "configstore/json_reader.h"
#include "configstore/properties_reader.h"

namespace quillet::configstore {
namespace {

base::Status readJson(Tree* tree, const ReaderOptions&) {
  return ReadJson(tree, JsonKeys::kFolded);
}

template <const char* kName>
base::Status notYetSupported(Tree*, const ReaderOptions&) {
  return base::Status::Error(std::string(kName) + " files are not yet supported");
}

constexpr char kToml[] = "TOML";
constexpr char kYaml[] = "YAML";
constexpr char kHcl[] = "HCL";
constexpr char kIni[] = "INI";

constexpr std::array kFormats = {
    Format{"json", readJson, true},
    Format{"toml", notYetSupported<kToml>},
    Format{"yaml", notYetSupported<kYaml>},
    Format{"yml", notYetSupported<kYaml>},
    Format{"properties", ReadProperties},
    Format{"props", ReadProperties},
    Format{"prop", ReadProperties},
    Format{"hcl", notYetSupported<kHcl>},
    Format{"tfvars", notYetSupported<kHcl>},
    Format{"dotenv", ReadDotenv},
    Format{"env", ReadDotenv},
    Format{"ini", notYetSupported<kIni>},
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
