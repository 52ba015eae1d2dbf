// ConfigStore: the contents of one configuration file as a value tree, found
// by an explicit path or by a base name in search directories, read by the
// format its extension names, with keys folded to lower case, plus a layer of
// values the program sets itself. Lookups are case-insensitive and "."
// separates the elements of a key path.
#ifndef QUILLET_CONFIGSTORE_STORE_H_
#define QUILLET_CONFIGSTORE_STORE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment.h"
#include "base/status.h"
#include "configstore/readers.h"
#include "configstore/value.h"

namespace quillet::configstore {

class ConfigStore {
 public:
  // A store with the defaults: base name "config", no file, no search
  // directories, environment lookups off, empty override and file trees.
  // Every variable the store reads (in AddSearchDir, in environment lookups,
  // and in what its readers expand) comes from `environment`, which must not
  // be empty.
  explicit ConfigStore(base::EnvironmentLookup environment);
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  // A non-empty path becomes the file, used as given; an empty one is ignored.
  void SetFile(std::string_view path);
  // A non-empty name becomes the base name and empties the file field.
  void SetBaseName(std::string_view name);
  // Appends a search directory unless it is already listed. "$HOME" at the
  // start becomes the variable HOME, then $NAME and ${NAME} become the
  // variables' values (empty when unset); a relative result is joined to the
  // working directory, and the result is cleaned lexically. When the working
  // directory cannot be determined, the empty text is entered instead.
  void AddSearchDir(std::string_view directory);
  void EnableEnvLookup() { env_lookup_ = true; }

  // Finds, reads and parses the file. Without an explicit file, the first
  // existing non-directory "<dir>/<base name>.<extension>" wins, directories in
  // the order added and extensions in the order of SupportedFormats(); the
  // path found is kept at once, even when a later step fails. Only a regular
  // file (after symbolic links) is opened and read: a directory fails with
  // "read <path>: is a directory", any other kind with "read <path>: not a
  // regular file", before it is opened. Errors:
  //   Config File "<base>" Not Found in "[<dir> <dir> ...]"
  //   Unsupported Config Type "<type>"
  //   open <path>: <reason>   /   read <path>: <reason>
  //   While parsing config: <reader message>
  // Only a successful Load replaces the file tree.
  base::Status Load();

  // The explicit path exactly as given, or the path the search found, or "".
  const std::string& ResolvedFile() const { return file_; }
  const std::vector<std::string>& SearchDirs() const { return search_dirs_; }
  // The environment the store reads; stores of one run share it.
  const base::EnvironmentLookup& environment() const { return environment_; }
  // The top-level map of the file tree: the file's sections, keys folded,
  // without overrides or environment values; an empty map before a
  // successful Load.
  Value FileRoot() const { return Value(file_tree_, file_tree_->root()); }

  // The layered lookup of a key (folded to lower case, split at "."):
  //  1. Overrides: the path walked map by map. A value there is the result; a
  //     leading part of the path that ends at a non-map value hides the key
  //     from the layers below (nothing is found).
  //  2. Environment, when enabled and read at each lookup: the variable named
  //     by the upper-cased key ("a.b" -> "A.B"), if set and not empty, is the
  //     result as text. If a variable named by a leading part of the key is
  //     set and not empty ("A" for "a.b"), nothing is found.
  //  3. The file tree: a member whose own name holds dots wins over nested
  //     maps (the longest name first at each level), decimal elements index
  //     lists, and a null counts as absent.
  // The returned Value keeps its tree alive by itself. A value from the
  // override layer shows later SetOverride calls on the same map only in part,
  // so look up again after changing overrides.
  Value Lookup(std::string_view key) const;
  // Lookup as text (TextForm): empty for nothing, null, lists and maps.
  std::string LookupText(std::string_view key) const;
  // Lookup as a map, never failing: a map is the tree's own node (read it, do
  // not change it); a text holding a JSON object is read into a tree of its
  // own, keys kept as written; anything else gives an empty map. The result's
  // node is always a map.
  Value LookupMap(std::string_view key) const;

  // Sets a value in the override layer, creating maps along the key path and
  // replacing whatever stands in the way. The value is deep-copied (it may
  // belong to any tree, or be a caller's Node::Text); a map's keys are folded
  // through nested maps, not through lists.
  void SetOverride(std::string_view key, const Node& value);

 private:
  enum class Layer { kFound, kHidden, kAbsent };
  Layer lookupOverride(const std::vector<std::string_view>& path, Node* found) const;
  Layer lookupEnvironment(std::string_view key, Value* found) const;
  base::Status locate();
  base::Status readAndParse(const Format& format);

  base::EnvironmentLookup environment_;
  std::string base_name_ = "config";
  std::string file_;
  std::vector<std::string> search_dirs_;
  bool env_lookup_ = false;
  std::shared_ptr<Tree> overrides_;
  std::shared_ptr<const Tree> file_tree_;
};

// A new store with the defaults that reads `environment` (see ConfigStore).
std::unique_ptr<ConfigStore> NewConfigStore(base::EnvironmentLookup environment);

// The key delimiter of every store.
inline constexpr std::string_view kKeyDelimiter = ".";

// `key` split at `delimiter` (the store's by default); the parts are views
// into `key`. An empty delimiter does not split.
std::vector<std::string_view> SplitKey(std::string_view key,
                                       std::string_view delimiter = kKeyDelimiter);
// SplitKey into *path (cleared first), for readers that split a key per line
// and reuse one vector.
void SplitKeyInto(std::string_view key, std::string_view delimiter,
                  std::vector<std::string_view>* path);

// Searches `node` for the path (the elements of one folded key, as returned
// by SplitKey): the file-tree rule of ConfigStore::Lookup. Returns the found
// node, or nullptr. Iterative. Each pair of a node and a count of elements
// used is tried at most once plus once for each child entered from it, and
// each try takes time linear in the length of the rest of the key.
const Node* SearchPath(const Node& node, const std::vector<std::string_view>& path);

// Reads the file open as `fd` from its current offset: at most
// `size_at_open` bytes, the size fstat gave when it was opened, and fewer
// where it has shrunk since. So a file that grows while it is read (a log,
// say) is read as it was when the run began, not until memory runs out.
// `path` names the file in an error. Every store reads its file this way.
base::Status ReadOpenedFile(int fd, const std::string& path, size_t size_at_open,
                            SourceBuffer* out);

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_STORE_H_
