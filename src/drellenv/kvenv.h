// KVEnvironment: the scopes of one environment run, one of them active, the
// operations that add and activate scopes, and those that fill the active
// scope from a configuration store.
//
// Every pair and comment goes into the active scope. The environment owns its
// scopes and keeps alive every store whose text its pairs point into.
#ifndef QUILLET_DRELLENV_KVENV_H_
#define QUILLET_DRELLENV_KVENV_H_

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/environment.h"
#include "base/output.h"
#include "base/status.h"
#include "configstore/store.h"
#include "configstore/value.h"
#include "drellenv/kvscope.h"

namespace quillet::drellenv {

class KVEnvironment {
 public:
  KVEnvironment(const KVEnvironment&) = delete;
  KVEnvironment& operator=(const KVEnvironment&) = delete;

  // --- Scopes ---

  // Puts the scope into Scopes under its name, dropping any scope of that
  // name, and makes it active. An empty reference fails with "nil scope" and
  // changes nothing.
  [[nodiscard]] base::Status AddScope(std::unique_ptr<KVScope> scope);
  // Whether Scopes holds a scope of that name.
  bool scopeExists(const std::string& name) const;
  // Makes the named scope active and returns it. An unknown name fails with
  // "unable to set active scope. <name> doesn't exist" and changes nothing.
  KVScope* SetActiveScope(const std::string& name, base::Status* status);

  // --- Filling ---

  // Appends a comment line to the active scope.
  void AddScopeComment(std::string comment);
  // Sets key = value in the active scope (copies of both), replacing an
  // earlier value of the key in place.
  void SetConfigValue(std::string_view key, std::string_view value);
  // Flattens a map into pairs of the active scope: text, floats (as
  // FormatFloat), booleans and lists of those become pairs; nested maps are
  // flattened into the same scope, entries in order, so of two equal keys the
  // later one wins; any other kind records the comment "config key->value was
  // not handled type <type>". The environment keeps `values` alive.
  void SetConfigValueMap(const configstore::Value& values);
  // Fills the active scope from section `key` of `store` for `stage`. Fails
  // with "scope <key> not found" when the section gives no entries. A stage
  // entry of a kind other than text, boolean or map writes the line
  // "# default type switch error" to `out` and records no pair.
  base::Status GetScopeEnv(const configstore::ConfigStore& store, std::string_view key,
                           std::string_view stage, base::Output& out);

  // --- Reading ---

  // Opens the file at `path` with OpenConfigFile (configmanager.h). On
  // success the store becomes this environment's store and is returned; on
  // failure the error carries the load error's text and the environment's
  // store stays as it was.
  std::shared_ptr<const configstore::ConfigStore> ConfigParse(
      const std::string& path, const base::EnvironmentLookup& environment, base::Status* status);
  // The store of the last file read successfully, or nullptr.
  const configstore::ConfigStore* store() const { return store_.get(); }

  // The active scope; never null unless a caller empties it.
  KVScope* Scope = nullptr;
  // The name of the active scope, set with every activation as part of the
  // environment model; no operation reads it.
  std::optional<std::string> defaultScope;
  // Every scope by name.
  std::unordered_map<std::string, std::unique_ptr<KVScope>> Scopes;

 private:
  // Only NewEnvironment makes an environment, so every one has an active
  // scope from the start.
  KVEnvironment() = default;
  friend std::unique_ptr<KVEnvironment> NewEnvironment();

  // Pairs point into these sections' trees and into text_.
  void keepAlive(const configstore::Value& section);
  // The entry stays alive with the environment; its key is text.
  void setPair(const configstore::Entry* pair);
  void setPairs(std::span<const configstore::Entry* const> pairs,
                std::span<const base::KeyHash> hashes);
  // Whether a list becomes a pair; if not, the scope's comments say why.
  bool exportsList(const configstore::Node& list);

  static constexpr size_t kPairBatch = 64;

  std::shared_ptr<const configstore::ConfigStore> store_;
  std::vector<configstore::Value> sections_;
  TextPool text_;
};

// A new environment whose only scope, "defaults", is active.
std::unique_ptr<KVEnvironment> NewEnvironment();

// FormatFloat, the number format of pairs, is declared in drellenv/pairs.h.

}  // namespace quillet::drellenv

#endif  // QUILLET_DRELLENV_KVENV_H_
