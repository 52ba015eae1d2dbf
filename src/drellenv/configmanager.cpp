// Reading one configuration file into a fresh store for an environment run.
#include "base/path.h"
#include "drellenv/kvenv.h"

namespace quillet::drellenv {

std::shared_ptr<const configstore::ConfigStore> KVEnvironment::ConfigParse(
    const std::string& path, const base::EnvironmentLookup& environment, base::Status* status) {
  std::shared_ptr<configstore::ConfigStore> store = configstore::NewConfigStore(environment);
  if (!path.empty()) store->SetFile(path);
  // With an explicit file the search directory plays no part; with an empty
  // path the store searches it for "config.<extension>".
  store->AddSearchDir(base::DirName(path));
  store->EnableEnvLookup();
  *status = store->Load();
  if (!status->ok()) return nullptr;
  store_ = store;
  return store;
}

}  // namespace quillet::drellenv
