// Completion of quillet's flag values from the configuration files named on
// the line being completed.
#include "cmd/completions.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "cmd/env.h"
#include "configstore/readers.h"
#include "configstore/store.h"
#include "drellenv/configmanager.h"

namespace quillet::cmd {
namespace {

using cli::Completions;

// Candidates that start with the word, each text once, in the order added.
class CandidateList {
 public:
  explicit CandidateList(std::string_view word) : word_(word) {}

  void Add(std::string_view text, std::string_view description) {
    if (!text.starts_with(word_) || !seen_.emplace(text).second) return;
    std::string candidate(text);
    candidates_.push_back(candidate.append("\t").append(description));
  }
  Completions Take() { return {std::move(candidates_), cli::kDirectiveNoFiles}; }

 private:
  std::string_view word_;
  std::unordered_set<std::string> seen_;
  std::vector<std::string> candidates_;
};

struct LoadedFile {
  std::string path;
  std::unique_ptr<configstore::ConfigStore> store;
};

// The files of --configs, opened as an environment run opens them, which
// never reads anything but a regular file (a named pipe or /dev/stdin could
// keep a read waiting forever). A file that cannot be read is left out:
// completion reports no errors.
std::vector<LoadedFile> loadConfigs(const cli::Command& command,
                                    const base::EnvironmentLookup& environment) {
  std::vector<std::string> paths;
  if (!command.GetTextList("configs", &paths).ok()) return {};
  std::vector<LoadedFile> files;
  for (const std::string& path : paths) {
    LoadedFile file{CleanConfigPath(path), nullptr};
    base::Status status;
    file.store = drellenv::OpenConfigFile(file.path, environment, &status);
    if (file.store != nullptr) files.push_back(std::move(file));
  }
  return files;
}

// Whether a name can be offered as a whole line of the request's output and
// typed back: the line is cut at control characters and trimmed.
bool standsOnALine(std::string_view name) {
  if (name.empty() || base::TrimUnicodeSpace(name).size() != name.size()) return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Whether a name reads back as one element of a text-list value.
bool isListElement(std::string_view name) {
  return standsOnALine(name) && name.find_first_of(",\"") == std::string_view::npos;
}

}  // namespace

Completions CompleteNothing(const cli::Command&, std::string_view) {
  return {{}, cli::kDirectiveNoFiles};
}

cli::ValueCompletion ScopesCompletion(base::EnvironmentLookup environment) {
  return
      [environment = std::move(environment)](const cli::Command& command, std::string_view word) {
        return CompleteScopes(command, word, environment);
      };
}

cli::ValueCompletion StagesCompletion(base::EnvironmentLookup environment) {
  return
      [environment = std::move(environment)](const cli::Command& command, std::string_view word) {
        return CompleteStages(command, word, environment);
      };
}

Completions CompleteConfigFiles(const cli::Command&, std::string_view) {
  Completions completions{{}, cli::kDirectiveFileExtensions};
  for (const configstore::Format& format : configstore::SupportedFormats()) {
    completions.candidates.emplace_back(format.extension);
  }
  return completions;
}

Completions CompleteScopes(const cli::Command& command, std::string_view word,
                           const base::EnvironmentLookup& environment) {
  CandidateList list(word);
  for (const LoadedFile& file : loadConfigs(command, environment)) {
    std::string description = "section in " + file.path;
    configstore::Value sections = file.store->FileRoot();
    for (const configstore::Entry& entry : sections->entries()) {
      std::string_view name = entry.key.text();
      // The run looks a section up through overrides and the environment.
      if (isListElement(name) && file.store->LookupMap(name)->size() > 0) {
        list.Add(name, description);
      }
    }
  }
  return list.Take();
}

Completions CompleteStages(const cli::Command& command, std::string_view word,
                           const base::EnvironmentLookup& environment) {
  std::vector<std::string> sections;
  for (const ScopeRequest& request : kFixedScopeRequests) sections.emplace_back(request.key);
  std::vector<std::string> scopes;
  if (command.GetTextList("scopes", &scopes).ok()) {
    sections.insert(sections.end(), scopes.begin(), scopes.end());
  }
  CandidateList list(word);
  for (const LoadedFile& file : loadConfigs(command, environment)) {
    for (const std::string& section : sections) {
      std::string description = "stage of " + section + " in " + file.path;
      // The entries live as long as the Value: a map read from a variable's
      // text has no other owner.
      configstore::Value stages = file.store->LookupMap(section);
      for (const configstore::Entry& entry : stages->entries()) {
        if (standsOnALine(entry.key.text())) list.Add(entry.key.text(), description);
      }
    }
  }
  return list.Take();
}

}  // namespace quillet::cmd
