// Reading one configuration file into a fresh store.
#include "drellenv/configmanager.h"

#include "base/path.h"
#include "drellenv/kvenv.h"

namespace quillet::drellenv {

std::unique_ptr<configstore::ConfigStore> OpenConfigFile(const std::string& path,
                                                         const base::EnvironmentLookup& environment,
                                                         base::Status* status) {
  auto store = configstore::NewConfigStore(environment);
  if (!path.empty()) store->SetFile(path);
  store->AddSearchDir(base::DirName(path));
  store->EnableEnvLookup();
  *status = store->Load();
  if (!status->ok()) return nullptr;
  return store;
}

std::shared_ptr<const configstore::ConfigStore> KVEnvironment::ConfigParse(
    const std::string& path, const base::EnvironmentLookup& environment, base::Status* status) {
  std::shared_ptr<const configstore::ConfigStore> store = OpenConfigFile(path, environment, status);
  if (store != nullptr) store_ = store;
  return store;
}

}  // namespace quillet::drellenv
