// The format table. JSON and TOML are read so far; the other formats answer
// with a parse error until their readers exist.
#include "configstore/readers.h"

#include <array>

#include "configstore/json_reader.h"
#include "configstore/toml_reader.h"

namespace quillet::configstore {
namespace {

base::Status readJson(Tree* tree, const ReaderOptions&) {
  return ReadJson(tree, JsonKeys::kFolded);
}

template <const char* kName>
base::Status notYetSupported(Tree*, const ReaderOptions&) {
  return base::Status::Error(std::string(kName) + " files are not yet supported");
}

constexpr char kYaml[] = "YAML";
constexpr char kProperties[] = "Java properties";
constexpr char kHcl[] = "HCL";
constexpr char kDotenv[] = "dotenv";
constexpr char kIni[] = "INI";

constexpr std::array kFormats = {
    Format{"json", readJson, true},
    Format{"toml", ReadToml},
    Format{"yaml", notYetSupported<kYaml>},
    Format{"yml", notYetSupported<kYaml>},
    Format{"properties", notYetSupported<kProperties>},
    Format{"props", notYetSupported<kProperties>},
    Format{"prop", notYetSupported<kProperties>},
    Format{"hcl", notYetSupported<kHcl>},
    Format{"tfvars", notYetSupported<kHcl>},
    Format{"dotenv", notYetSupported<kDotenv>},
    Format{"env", notYetSupported<kDotenv>},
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
