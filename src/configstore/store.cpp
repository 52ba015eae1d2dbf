// ConfigStore: locating and reading the file, and the layered lookups.
#include "configstore/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "base/path.h"
#include "base/text.h"
#include "configstore/fold.h"
#include "configstore/json_reader.h"
#include "configstore/readers.h"

namespace quillet::configstore {
namespace {

// The value of an environment variable, or nullptr when it is unset or no
// variable can have that name.
const char* getVariable(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) {
    return nullptr;
  }
  return std::getenv(std::string(name).c_str());
}

// Whether a variable named by a leading part of `upper` (an upper-cased key)
// that ends before one of its "." is set and not empty: "A" hides "a.b".
// Upper-casing keeps the dots between the same elements, and the key is cut
// in place, so the work stays linear in the key's length.
bool leadingPartSet(std::string upper) {
  size_t limit = std::min(upper.find('='), upper.find('\0'));  // no name holds these
  for (size_t dot = upper.find('.'); dot < limit; dot = upper.find('.', dot + 1)) {
    if (dot == 0) continue;
    upper[dot] = '\0';
    const char* value = std::getenv(upper.c_str());
    upper[dot] = '.';
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// $NAME and ${NAME} replaced by the variables' values (empty when unset). A
// "$" that starts neither form, and a "${" without "}", stay as they are.
std::string expandVariables(std::string_view text) {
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
    if (const char* value = getVariable(name)) out.append(value);
    pos = next;
  }
  out.append(text.substr(pos));
  return out;
}

// Reads the whole file in as few read calls as its size allows.
base::Status readFile(const std::string& path, SourceBuffer* out) {
  if (path.find('\0') != std::string::npos) return base::OsError("open", path, EINVAL);
  // Not blocking on open: a named pipe without a writer must not hang the run.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return base::OsError("open", path, errno);
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    int error = errno;
    close(fd);
    return base::OsError("stat", path, error);
  }
  // Pipes, sockets and devices could keep a read waiting for ever; a
  // directory fails at the read below with the system's own reason.
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    close(fd);
    return base::Status::Error("read " + path + ": not a regular file");
  }
  size_t capacity = info.st_size > 0 ? info.st_size + 1 : 4096;
  SourceBuffer buffer(capacity);
  size_t size = 0;
  for (;;) {
    if (size == buffer.capacity()) {
      SourceBuffer bigger(buffer.capacity() * 2);
      std::memcpy(bigger.data(), buffer.data(), size);
      buffer = std::move(bigger);
    }
    ssize_t got = read(fd, buffer.data() + size, buffer.capacity() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      close(fd);
      return base::OsError("read", path, error);
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  close(fd);
  buffer.set_size(size);
  *out = std::move(buffer);
  return base::Status::Ok();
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

const Node* childOf(const Node& node, std::string_view name) {
  if (node.IsMap()) return node.Find(name);
  if (node.kind() == Kind::kList || node.kind() == Kind::kMapList) return listElement(node, name);
  return nullptr;
}

// path[start] ... path[end - 1] with their delimiters: a view into the key.
std::string_view joined(const std::vector<std::string_view>& path, size_t start, size_t end) {
  const char* first = path[start].data();
  const char* last = path[end - 1].data() + path[end - 1].size();
  return {first, static_cast<size_t>(last - first)};
}

}  // namespace

std::vector<std::string_view> SplitKey(std::string_view key, std::string_view delimiter) {
  std::vector<std::string_view> path;
  size_t pos = 0;
  while (!delimiter.empty()) {
    size_t dot = key.find(delimiter, pos);
    if (dot == std::string_view::npos) break;
    path.push_back(key.substr(pos, dot - pos));
    pos = dot + delimiter.size();
  }
  path.push_back(key.substr(pos));
  return path;
}

const Node* SearchPath(const Node& node, const std::vector<std::string_view>& path) {
  // Depth-first over (node, first unused element), longest name first. A
  // state that found nothing is remembered, so a key of many elements against
  // a tree of many dotted names cannot take exponential time.
  struct Frame {
    const Node* node;
    size_t start;
    size_t end;  // the next name to try is path[start, end)
  };
  const size_t n = path.size();
  std::vector<Frame> stack{{&node, 0, n}};
  std::set<std::pair<const Node*, size_t>> failed;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.end == frame.start) {
      failed.emplace(frame.node, frame.start);
      stack.pop_back();
      continue;
    }
    size_t end = frame.end--;
    const Node* child = childOf(*frame.node, joined(path, frame.start, end));
    if (child == nullptr) continue;
    if (end == n) {
      if (!child->IsNull()) return child;
      continue;
    }
    if (child->IsContainer() && !failed.contains({child, end})) stack.push_back({child, end, n});
  }
  return nullptr;
}

std::unique_ptr<ConfigStore> NewConfigStore() { return std::make_unique<ConfigStore>(); }

ConfigStore::ConfigStore()
    : overrides_(std::make_shared<Tree>()), file_tree_(std::make_shared<Tree>()) {}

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
    const char* home = std::getenv("HOME");
    dir = std::string(home != nullptr ? home : "") + dir.substr(5);
  }
  dir = expandVariables(dir);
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
  ReaderOptions options{.key_delimiter = kKeyDelimiter};
  base::Status parsed = format.read(tree.get(), options);
  // The reader says where in the file; the file name goes in front, so the
  // user sees FILE:LINE:COLUMN as compilers write it.
  if (!parsed.ok()) {
    return base::Status::Error("While parsing config: " + file_ + ":" + parsed.message());
  }
  if (!format.folds_keys) FoldKeys(tree.get(), &tree->root(), FoldInto::kListsToo);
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
  std::string upper = base::ToUpper(key);
  const char* value = getVariable(upper);
  if (value != nullptr && *value != '\0') {
    auto tree = std::make_shared<Tree>();
    Node text = tree->NewText(value);
    *found = Value(std::move(tree), text);
    return Layer::kFound;
  }
  return leadingPartSet(std::move(upper)) ? Layer::kHidden : Layer::kAbsent;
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

}  // namespace quillet::configstore
