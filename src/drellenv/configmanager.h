// Opening one configuration file named on the command line, the one way both
// the environment run (KVEnvironment::ConfigParse) and the completion of
// scope and stage names read such a file, so that completion offers exactly
// what a run would find.
#ifndef QUILLET_DRELLENV_CONFIGMANAGER_H_
#define QUILLET_DRELLENV_CONFIGMANAGER_H_

#include <memory>
#include <string>

#include "base/environment.h"
#include "base/status.h"
#include "configstore/store.h"

namespace quillet::drellenv {

// A new store that reads `environment`, for the file at `path` (used as
// given), with the path's directory part as search directory and environment
// lookups on, loaded. With an explicit file the search directory plays no
// part; an empty path searches the working directory for "config.<extension>".
// Only a regular file is opened (see ConfigStore::Load). On failure returns
// nullptr and sets *status to the load error.
std::unique_ptr<configstore::ConfigStore> OpenConfigFile(const std::string& path,
                                                         const base::EnvironmentLookup& environment,
                                                         base::Status* status);

}  // namespace quillet::drellenv

#endif  // QUILLET_DRELLENV_CONFIGMANAGER_H_
