// The format table. Only JSON is read so far; the other formats answer with a
// parse error until their readers exist.
#include "configstore/readers.h"

#include <array>

#include "configstore/ini_reader.h"
#include "configstore/json_reader.h"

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
constexpr char kProperties[] = "Java properties";
constexpr char kHcl[] = "HCL";
constexpr char kDotenv[] = "dotenv";

constexpr std::array kFormats = {
    Format{"json", readJson, true},
    Format{"toml", notYetSupported<kToml>},
    Format{"yaml", notYetSupported<kYaml>},
    Format{"yml", notYetSupported<kYaml>},
    Format{"properties", notYetSupported<kProperties>},
    Format{"props", notYetSupported<kProperties>},
    Format{"prop", notYetSupported<kProperties>},
    Format{"hcl", notYetSupported<kHcl>},
    Format{"tfvars", notYetSupported<kHcl>},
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
