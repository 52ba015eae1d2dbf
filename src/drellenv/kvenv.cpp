// The environment of one run: adding and activating scopes, filling the
// active one from configuration sections (comments, pairs and flattening),
// and reading the files they come from.
#include "drellenv/kvenv.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include "drellenv/configmanager.h"

namespace quillet::drellenv {
namespace {

using configstore::Kind;
using configstore::Node;

constexpr std::string_view kTrue = "true";
constexpr std::string_view kFalse = "false";

std::string_view boolText(bool value) { return value ? kTrue : kFalse; }

const Node* boolNode(bool value) {
  static const Node kTrueNode = Node::Text(kTrue);
  static const Node kFalseNode = Node::Text(kFalse);
  return value ? &kTrueNode : &kFalseNode;
}

// Lists join when every element has a plain text form.
bool isJoinable(const Node& list) {
  for (const Node& item : list.items()) {
    if (item.kind() != Kind::kText && item.kind() != Kind::kBool && item.kind() != Kind::kFloat) {
      return false;
    }
  }
  return true;
}

void appendElement(std::string* out, const Node& item) {
  if (item.kind() == Kind::kText) {
    out->append(item.text());
  } else if (item.kind() == Kind::kBool) {
    out->append(boolText(item.boolean()));
  } else {
    out->append(FormatFloat(item.number()));
  }
}

}  // namespace

std::unique_ptr<KVEnvironment> NewEnvironment() {
  std::unique_ptr<KVEnvironment> environment(new KVEnvironment());
  [[maybe_unused]] base::Status added = environment->AddScope(NewKVScope("defaults"));
  assert(added.ok());  // a scope just made is never empty
  return environment;
}

std::string FormatFloat(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // The C library prints the exact binary value rounded half to even, which
  // is the contract; the largest double has 309 digits.
  char buffer[400];
  int n = std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return std::string(buffer, static_cast<size_t>(n));
}

base::Status KVEnvironment::AddScope(std::unique_ptr<KVScope> scope) {
  if (!scope) return base::Status::Error("nil scope");
  std::string name = scope->Scope;
  Scopes[name] = std::move(scope);
  base::Status status;
  SetActiveScope(name, &status);
  return status;
}

bool KVEnvironment::scopeExists(const std::string& name) const { return Scopes.count(name) > 0; }

KVScope* KVEnvironment::SetActiveScope(const std::string& name, base::Status* status) {
  auto it = Scopes.find(name);
  if (it == Scopes.end()) {
    *status = base::Status::Error("unable to set active scope. " + name + " doesn't exist");
    return nullptr;
  }
  defaultScope = name;
  Scope = it->second.get();
  *status = base::Status::Ok();
  return Scope;
}

void KVEnvironment::AddScopeComment(std::string comment) {
  if (Scope != nullptr) Scope->Comments.push_back(std::move(comment));
}

void KVEnvironment::SetConfigValue(std::string_view key, std::string_view value) {
  setPair(text_.StoreNode(key), text_.StoreNode(value));
}

void KVEnvironment::setPair(const Node* key, const Node* value) {
  if (Scope != nullptr) Scope->KVPair.Set(key, value);
}

void KVEnvironment::keepAlive(const configstore::Value& section) { sections_.push_back(section); }

void KVEnvironment::flattenList(const Node* key, const Node& list) {
  if (!isJoinable(list)) {
    AddScopeComment("config key->value was not handled type " +
                    std::string(configstore::TypeName(list)));
    return;
  }
  std::string joined;
  bool first = true;
  for (const Node& item : list.items()) {
    if (!first) joined.push_back(',');
    first = false;
    appendElement(&joined, item);
  }
  setPair(key, text_.StoreNode(joined));
}

void KVEnvironment::SetConfigValueMap(const configstore::Value& values) {
  if (!values || !values->IsMap()) return;
  keepAlive(values);
  // Pairs refer to the tree's own key and text nodes; most sections give one
  // pair per entry, so the scope makes room for that many at once.
  if (Scope != nullptr) Scope->KVPair.Reserve(Scope->KVPair.size() + values->size());
  // Depth-first in entry order with an explicit stack: maps may nest as deep
  // as the reader allows, far deeper than the call stack.
  struct Frame {
    std::span<const configstore::Entry> entries;
    size_t next = 0;
  };
  std::vector<Frame> stack{{values->entries()}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    const configstore::Entry& entry = frame.entries[frame.next++];
    const Node* key = &entry.key;
    const Node& value = entry.value;
    switch (value.kind()) {
      case Kind::kText:
        setPair(key, &value);
        break;
      case Kind::kBool:
        setPair(key, boolNode(value.boolean()));
        break;
      case Kind::kFloat:
        setPair(key, text_.StoreNode(FormatFloat(value.number())));
        break;
      case Kind::kList:
        flattenList(key, value);
        break;
      case Kind::kMap:
        stack.push_back({value.entries()});
        break;
      default:
        AddScopeComment("config key->value was not handled type " +
                        std::string(configstore::TypeName(value)));
    }
  }
}

base::Status KVEnvironment::GetScopeEnv(const configstore::ConfigStore& store, std::string_view key,
                                        std::string_view stage, base::Output& out) {
  configstore::Value section = store.LookupMap(key);
  if (!section || section->size() == 0) {
    return base::Status::Error("scope " + std::string(key) + " not found");
  }
  AddScopeComment("# Scope is set to <" + std::string(key) + "> stage is <" + std::string(stage) +
                  "> ");
  // Section keys are unique, so the stage matches at most one entry, and only
  // exactly: no case folding on the stage.
  const Node* entry = section->Find(stage);
  if (entry == nullptr) return base::Status::Ok();
  switch (entry->kind()) {
    case Kind::kText:
      keepAlive(section);
      setPair(text_.StoreNode(stage), entry);
      break;
    case Kind::kBool:
      setPair(text_.StoreNode(stage), boolNode(entry->boolean()));
      break;
    case Kind::kMap:
      SetConfigValueMap(section.Child(*entry));
      break;
    default:
      out << "# default type switch error\n";
  }
  return base::Status::Ok();
}

std::shared_ptr<const configstore::ConfigStore> KVEnvironment::ConfigParse(
    const std::string& path, const base::EnvironmentLookup& environment, base::Status* status) {
  std::shared_ptr<const configstore::ConfigStore> store = OpenConfigFile(path, environment, status);
  if (store != nullptr) store_ = store;
  return store;
}

}  // namespace quillet::drellenv
