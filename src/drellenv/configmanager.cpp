// Reading one configuration file into a fresh store.
#include "drellenv/configmanager.h"

#include "base/path.h"

namespace quillet::drellenv {

std::unique_ptr<configstore::ConfigStore> OpenConfigFile(const std::string& path,
                                                         const base::EnvironmentLookup& environment,
                                                         base::Status* status) {
  auto store = configstore::NewConfigStore(environment);
  // With no file set, Load has to search for one.
  if (!path.empty()) store->SetFile(path);
  // The search directory and environment lookups are set before Load, so they are in place when it
  // runs.
  store->AddSearchDir(base::DirName(path));
  store->EnableEnvLookup();
  *status = store->Load();
  // The store is destroyed here; only *status tells what failed.
  if (!status->ok()) return nullptr;
  return store;
}

}  // namespace quillet::drellenv
