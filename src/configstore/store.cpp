// ConfigStore: locating and reading the file, and the layered lookups.
#include "configstore/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include "base/hash.h"
#include "base/path.h"
#include "base/text.h"
#include "configstore/fold.h"
#include "configstore/json_reader.h"
#include "configstore/readers.h"

namespace quillet::configstore {
namespace {

// Whether the variable is set and not empty: an empty one never counts.
bool isSet(const std::optional<std::string_view>& value) { return value && !value->empty(); }

// Whether a variable named by a leading part of `upper` (an upper-cased key)
// that ends before one of its "." is set and not empty: "A" hides "a.b".
// Upper-casing keeps the dots between the same elements, so the parts are
// views into the key.
bool leadingPartSet(std::string_view upper, const base::EnvironmentLookup& environment) {
  size_t limit = std::min(upper.find('='), upper.find('\0'));  // no name holds these
  for (size_t dot = upper.find('.'); dot < limit; dot = upper.find('.', dot + 1)) {
    if (dot != 0 && isSet(environment(upper.substr(0, dot)))) return true;
  }
  return false;
}

// $NAME and ${NAME} replaced by the variables' values (empty when unset). A
// "$" that starts neither form, and a "${" without "}", stay as they are.
std::string expandVariables(std::string_view text, const base::EnvironmentLookup& environment) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t dollar = text.find('$', pos);
    if (dollar == std::string_view::npos || dollar + 1 == text.size()) break;
    out.append(text.substr(pos, dollar - pos));
    std::string_view name;
    size_t next = dollar + 1;
    if (text[next] == '{' && text.find('}', next) != std::string_view::npos) {
      size_t close = text.find('}', next);
      name = text.substr(next + 1, close - next - 1);
      next = close + 1;
    } else {
      while (next < text.size() && base::IsVariableNameByte(text[next])) ++next;
      name = text.substr(dollar + 1, next - dollar - 1);
      if (name.empty()) {
        out.push_back('$');
        pos = dollar + 1;
        continue;
      }
    }
    if (std::optional<std::string_view> value = environment(name)) out.append(*value);
    pos = next;
  }
  out.append(text.substr(pos));
  return out;
}

// Only a regular file (after symbolic links) is read. Reading a named pipe,
// a socket or a device could keep the run waiting for ever, and completion
// reads files at every key press, so it must never hang the shell. A
// directory fails as reading it would.
base::Status checkRegular(const std::string& path, const struct stat& info) {
  if (S_ISREG(info.st_mode)) return base::Status::Ok();
  if (S_ISDIR(info.st_mode)) return base::OsError("read", path, EISDIR);
  return base::Status::Error("read " + path + ": not a regular file");
}

// Opens a regular file for reading and sets *fd. The kind is checked before
// opening, so nothing else is ever opened (opening a named pipe would release
// a writer waiting for a reader), and again on the open file, which may have
// taken the checked one's place in between.
base::Status openRegular(const std::string& path, int* fd, struct stat* info) {
  if (path.find('\0') != std::string::npos) return base::OsError("open", path, EINVAL);
  // A path that cannot be examined cannot be opened either, for the same
  // reason.
  if (stat(path.c_str(), info) != 0) return base::OsError("open", path, errno);
  if (base::Status kind = checkRegular(path, *info); !kind.ok()) return kind;
  // Not blocking on open: a named pipe put in place after the check must not
  // hang the run, and a terminal must not become the controlling one.
  *fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (*fd < 0) return base::OsError("open", path, errno);
  base::Status status =
      fstat(*fd, info) == 0 ? checkRegular(path, *info) : base::OsError("stat", path, errno);
  if (!status.ok()) close(*fd);
  return status;
}

// Reads the whole configuration file at `path`, as it was when opened. A
// file that reports no size (as those under /proc do) reads as empty.
base::Status readFile(const std::string& path, SourceBuffer* out) {
  int fd = -1;
  struct stat info {};
  if (base::Status opened = openRegular(path, &fd, &info); !opened.ok()) return opened;
  size_t size_at_open = info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  base::Status read = ReadOpenedFile(fd, path, size_at_open, out);
  close(fd);
  return read;
}

// The text after the last "." of the path's last element, or "".
std::string_view fileType(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool isFileCandidate(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// A list element named by a decimal integer (optional sign) within range.
const Node* listElement(const Node& list, std::string_view name) {
  size_t pos = 0;
  bool negative = false;
  if (!name.empty() && (name[0] == '+' || name[0] == '-')) negative = name[0] == '-', pos = 1;
  if (pos == name.size()) return nullptr;
  size_t index = 0;
  for (; pos < name.size(); ++pos) {
    if (name[pos] < '0' || name[pos] > '9') return nullptr;
    if (index > list.size()) return nullptr;  // already out of range; stop before overflow
    index = index * 10 + static_cast<size_t>(name[pos] - '0');
  }
  if (index >= list.size() || (negative && index != 0)) return nullptr;
  return &list.items()[index];
}

// The elements of a key path are views into one key, one delimiter apart, so
// any run of them with its delimiters is a view of the key too.
class KeyLayout {
 public:
  explicit KeyLayout(const std::vector<std::string_view>& path) : path_(path) {
    ends_.reserve(path.size());
    for (std::string_view element : path) {
      assert(ends_.empty() || offset(element) == ends_.back() + kKeyDelimiter.size());
      ends_.push_back(offset(element) + element.size());
    }
  }

  // path[start] ... path[end - 1] with their delimiters.
  std::string_view Joined(size_t start, size_t end) const {
    return {path_[start].data(), ends_[end - 1] - offset(path_[start])};
  }

  // The end e with start < e <= limit for which Joined(start, e) is `length`
  // bytes long, or 0 when no leading part has that length.
  size_t EndOfLength(size_t start, size_t limit, size_t length) const {
    const size_t target = offset(path_[start]) + length;
    auto first = ends_.begin() + static_cast<ptrdiff_t>(start);
    auto last = ends_.begin() + static_cast<ptrdiff_t>(limit);
    auto at = std::lower_bound(first, last, target);  // ends_ rises strictly
    return at != last && *at == target ? static_cast<size_t>(at - ends_.begin()) + 1 : 0;
  }

 private:
  size_t offset(std::string_view element) const {
    return static_cast<size_t>(element.data() - path_[0].data());
  }

  const std::vector<std::string_view>& path_;
  std::vector<size_t> ends_;  // where each element ends, from the key's start
};

struct Match {
  size_t end;  // the child is named Joined(start, end)
  const Node* child;
};

// The members of a map named by a leading part of the key, found by reading
// each member name once: for maps with fewer members than leading parts.
void matchMembers(const Node& map, const KeyLayout& key, size_t start, size_t limit,
                  std::vector<Match>* matches) {
  for (const Entry& entry : map.entries()) {
    if (!entry.key.IsText()) continue;
    std::string_view name = entry.key.text();
    size_t end = key.EndOfLength(start, limit, name.size());
    if (end != 0 && name == key.Joined(start, end)) matches->push_back({end, &entry.value});
  }
  // Longest first; of two members with one name the earlier counts, as in Find.
  std::stable_sort(matches->begin(), matches->end(),
                   [](const Match& a, const Match& b) { return a.end > b.end; });
  matches->erase(std::unique(matches->begin(), matches->end(),
                             [](const Match& a, const Match& b) { return a.end == b.end; }),
                 matches->end());
}

// The leading parts of the key looked up in a map's index, hashed in one
// pass over the key instead of each in full.
void matchPrefixes(const Node& map, const KeyLayout& key, size_t start, size_t limit,
                   std::vector<Match>* matches) {
  base::PrefixHasher hasher(key.Joined(start, limit));
  for (size_t end = start + 1; end <= limit; ++end) {
    std::string_view name = key.Joined(start, end);
    if (const Node* child = map.Find(name, hasher.Hash(name.size()))) {
      matches->push_back({end, child});
    }
  }
  std::reverse(matches->begin(), matches->end());
}

// Into *matches, longest first: every child of `node` named Joined(start, e)
// for start < e <= limit. Time linear in the length of Joined(start, limit)
// plus the smaller of the number of members and of leading parts.
void findMatches(const Node& node, const KeyLayout& key, size_t start, size_t limit,
                 std::vector<Match>* matches) {
  matches->clear();
  if (limit <= start) return;
  if (node.IsMap()) {
    if (node.size() <= limit - start) {
      matchMembers(node, key, start, limit, matches);
    } else {
      matchPrefixes(node, key, start, limit, matches);
    }
    return;
  }
  if (node.kind() != Kind::kList && node.kind() != Kind::kMapList) return;
  // A list element is named by a number, which holds no delimiter.
  if (const Node* child = listElement(node, key.Joined(start, start + 1))) {
    matches->push_back({start + 1, child});
  }
}

}  // namespace

void SplitKeyInto(std::string_view key, std::string_view delimiter,
                  std::vector<std::string_view>* path) {
  path->clear();
  if (delimiter.size() == 1) {
    // The usual one-byte delimiter: one pass over the key's bytes, where a
    // search per element costs a library call each on these short texts.
    const char split = delimiter[0];
    size_t start = 0;
    for (size_t at = 0; at < key.size(); ++at) {
      if (key[at] != split) continue;
      path->push_back(key.substr(start, at - start));
      start = at + 1;
    }
    path->push_back(key.substr(start));
    return;
  }
  for (size_t at = delimiter.empty() ? std::string_view::npos : key.find(delimiter);
       at != std::string_view::npos; at = key.find(delimiter)) {
    path->push_back(key.substr(0, at));
    key.remove_prefix(at + delimiter.size());
  }
  path->push_back(key);
}

std::vector<std::string_view> SplitKey(std::string_view key, std::string_view delimiter) {
  std::vector<std::string_view> path;
  SplitKeyInto(key, delimiter, &path);
  return path;
}

const Node* SearchPath(const Node& node, const std::vector<std::string_view>& path) {
  // Depth-first over (node, first unused element), longest name first. A
  // state that found nothing is remembered, so a key of many elements against
  // a tree of many dotted names cannot take exponential time. A state finds
  // all its names in one pass each time it is on top of the stack: when it
  // is first reached and when a child it entered comes back empty.
  struct Frame {
    const Node* node;
    size_t start;
    size_t limit;  // the names left to try are path[start, e) for e <= limit
  };
  const size_t n = path.size();
  const KeyLayout key(path);
  std::vector<Frame> stack{{&node, 0, n}};
  std::set<std::pair<const Node*, size_t>> failed;
  std::vector<Match> matches;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    findMatches(*frame.node, key, frame.start, frame.limit, &matches);
    bool entered = false;
    for (const Match& match : matches) {
      frame.limit = match.end - 1;
      if (match.end == n) {
        if (!match.child->IsNull()) return match.child;
        continue;
      }
      if (match.child->IsContainer() && !failed.contains({match.child, match.end})) {
        stack.push_back({match.child, match.end, n});  // `frame` is not used after this
        entered = true;
        break;
      }
    }
    if (!entered) {
      failed.emplace(frame.node, frame.start);
      stack.pop_back();
    }
  }
  return nullptr;
}

std::unique_ptr<ConfigStore> NewConfigStore(base::EnvironmentLookup environment) {
  return std::make_unique<ConfigStore>(std::move(environment));
}

ConfigStore::ConfigStore(base::EnvironmentLookup environment)
    : environment_(std::move(environment)),
      overrides_(std::make_shared<Tree>()),
      file_tree_(std::make_shared<Tree>()) {
  assert(environment_);
}

void ConfigStore::SetFile(std::string_view path) {
  if (!path.empty()) file_ = path;
}

void ConfigStore::SetBaseName(std::string_view name) {
  if (name.empty()) return;
  base_name_ = name;
  file_.clear();
}

void ConfigStore::AddSearchDir(std::string_view directory) {
  if (directory.empty()) return;
  std::string dir(directory);
  if (dir == "$HOME" || dir.starts_with("$HOME/")) {
    std::optional<std::string_view> home = environment_("HOME");
    dir = std::string(home.value_or("")) + dir.substr(5);
  }
  dir = expandVariables(dir, environment_);
  if (dir.starts_with("/")) {
    dir = base::CleanPath(dir);
  } else {
    char* cwd = getcwd(nullptr, 0);
    dir = cwd != nullptr ? base::JoinPath(cwd, dir) : std::string();
    std::free(cwd);
  }
  for (const std::string& known : search_dirs_) {
    if (known == dir) return;
  }
  search_dirs_.push_back(std::move(dir));
}

base::Status ConfigStore::locate() {
  for (const std::string& dir : search_dirs_) {
    for (const Format& format : SupportedFormats()) {
      std::string candidate = base::JoinPath(dir, base_name_ + "." + std::string(format.extension));
      if (isFileCandidate(candidate)) {
        file_ = std::move(candidate);
        return base::Status::Ok();
      }
    }
  }
  std::string dirs = "[";
  for (size_t i = 0; i < search_dirs_.size(); ++i) {
    if (i > 0) dirs += " ";
    dirs += search_dirs_[i];
  }
  dirs += "]";
  return base::Status::Error("Config File " + base::Quote(base_name_) + " Not Found in " +
                             base::Quote(dirs));
}

base::Status ConfigStore::Load() {
  if (file_.empty()) {
    base::Status found = locate();
    if (!found.ok()) return found;
  }
  std::string_view type = fileType(file_);
  const Format* format = FindFormat(type);
  if (format == nullptr) return base::Status::Error("Unsupported Config Type " + base::Quote(type));
  // A file too large for the memory left is a failed load like any other,
  // not the end of the process.
  try {
    return readAndParse(*format);
  } catch (const std::bad_alloc&) {
    return base::Status::Error("read " + file_ + ": out of memory");
  }
}

base::Status ConfigStore::readAndParse(const Format& format) {
  SourceBuffer bytes;
  base::Status read = readFile(file_, &bytes);
  if (!read.ok()) return read;
  auto tree = std::make_shared<Tree>(std::move(bytes));
  ReaderOptions options{
      .key_delimiter = kKeyDelimiter, .environment = environment_, .fold_keys = true};
  base::Status parsed = format.read(tree.get(), options);
  // The reader says where in the file; the file name goes in front, so the
  // user sees FILE:LINE:COLUMN as compilers write it.
  if (!parsed.ok()) {
    return base::Status::Error("While parsing config: " + file_ + ":" + parsed.message());
  }
  tree->ReleaseUnused();
  file_tree_ = std::move(tree);
  return base::Status::Ok();
}

ConfigStore::Layer ConfigStore::lookupOverride(const std::vector<std::string_view>& path,
                                               Node* found) const {
  const Node* node = &overrides_->root();
  for (std::string_view element : path) {
    if (!node->IsMap()) return Layer::kHidden;
    node = node->Find(element);
    if (node == nullptr) return Layer::kAbsent;
  }
  *found = *node;
  return Layer::kFound;
}

ConfigStore::Layer ConfigStore::lookupEnvironment(std::string_view key, Value* found) const {
  const std::string upper = base::ToUpper(key);
  std::optional<std::string_view> value = environment_(upper);
  if (isSet(value)) {
    auto tree = std::make_shared<Tree>();
    Node text = tree->NewText(*value);
    *found = Value(std::move(tree), text);
    return Layer::kFound;
  }
  return leadingPartSet(upper, environment_) ? Layer::kHidden : Layer::kAbsent;
}

Value ConfigStore::Lookup(std::string_view key) const {
  const std::string folded = base::ToLower(key);
  const std::vector<std::string_view> path = SplitKey(folded);
  Node node;
  switch (lookupOverride(path, &node)) {
    case Layer::kFound:
      return Value(overrides_, node);
    case Layer::kHidden:
      return Value();
    case Layer::kAbsent:
      break;
  }
  if (env_lookup_) {
    Value from_environment;
    switch (lookupEnvironment(folded, &from_environment)) {
      case Layer::kFound:
        return from_environment;
      case Layer::kHidden:
        return Value();
      case Layer::kAbsent:
        break;
    }
  }
  if (const Node* found = SearchPath(file_tree_->root(), path)) return Value(file_tree_, *found);
  return Value();
}

std::string ConfigStore::LookupText(std::string_view key) const {
  Value value = Lookup(key);
  return value ? TextForm(value.node()) : std::string();
}

Value ConfigStore::LookupMap(std::string_view key) const {
  Value value = Lookup(key);
  if (value && value->IsMap()) return value;
  if (value && value->IsText()) {
    auto tree = std::make_shared<Tree>(SourceBuffer::Copy(value->text()));
    if (ReadJson(tree.get()).ok()) {
      Node root = tree->root();
      return Value(std::move(tree), root);
    }
  }
  return Value(nullptr, Node::EmptyMap());
}

void ConfigStore::SetOverride(std::string_view key, const Node& value) {
  const std::string folded = base::ToLower(key);
  const std::vector<std::string_view> path = SplitKey(folded);
  Tree* tree = overrides_.get();
  Node* map = tree->MapAtPath(&tree->root(), std::span(path).first(path.size() - 1));
  Node copy = tree->DeepCopy(value);
  FoldKeys(tree, &copy, FoldInto::kMapsOnly);
  tree->Put(map, tree->NewText(path.back()), copy);
}

base::Status ReadOpenedFile(int fd, const std::string& path, size_t size_at_open,
                            SourceBuffer* out) {
  // One buffer of the size at opening, filled in as few reads as the system
  // allows; nothing past it is asked for.
  SourceBuffer buffer(size_at_open);
  size_t size = 0;
  while (size < size_at_open) {
    ssize_t got = read(fd, buffer.data() + size, size_at_open - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return base::OsError("read", path, errno);
    if (got == 0) break;  // shrunk since it was opened
    size += static_cast<size_t>(got);
  }
  buffer.set_size(size);
  *out = std::move(buffer);
  return base::Status::Ok();
}

}  // namespace quillet::configstore
