// The environment of one run: adding and activating scopes, filling the
// active one from configuration sections (comments, pairs and flattening),
// and reading the files they come from.
#include "drellenv/kvenv.h"

#include <cassert>

#include "drellenv/configmanager.h"

namespace quillet::drellenv {
namespace {

using configstore::Kind;
using configstore::Node;

// Lists join when every element has a plain text form.
bool isJoinable(const Node& list) {
  for (const Node& item : list.items()) {
    if (item.kind() != Kind::kText && item.kind() != Kind::kBool && item.kind() != Kind::kFloat) {
      return false;
    }
  }
  return true;
}

// How many pairs a map can give at most: its values that are not maps, at
// every depth.
size_t leafCount(const Node& map) {
  size_t leaves = 0;
  std::vector<const Node*> pending{&map};
  while (!pending.empty()) {
    const Node* current = pending.back();
    pending.pop_back();
    for (const configstore::Entry& entry : current->entries()) {
      if (entry.value.IsMap()) {
        pending.push_back(&entry.value);
      } else {
        ++leaves;
      }
    }
  }
  return leaves;
}

}  // namespace

std::unique_ptr<KVEnvironment> NewEnvironment() {
  std::unique_ptr<KVEnvironment> environment(new KVEnvironment());
  [[maybe_unused]] base::Status added = environment->AddScope(NewKVScope("defaults"));
  assert(added.ok());  // a scope just made is never empty
  return environment;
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
  setPair(text_.StoreEntry(key, Node::Text(text_.Store(value))));
}

void KVEnvironment::setPair(const configstore::Entry* pair) {
  if (Scope != nullptr) Scope->KVPair.Set(pair);
}

void KVEnvironment::setPairs(std::span<const configstore::Entry* const> pairs,
                             std::span<const base::KeyHash> hashes) {
  if (Scope != nullptr) Scope->KVPair.SetAll(pairs, hashes);
}

void KVEnvironment::keepAlive(const configstore::Value& section) { sections_.push_back(section); }

bool KVEnvironment::exportsList(const Node& list) {
  if (isJoinable(list)) return true;  // joined when the pair is read
  AddScopeComment("config key->value was not handled type " +
                  std::string(configstore::TypeName(list)));
  return false;
}

void KVEnvironment::SetConfigValueMap(const configstore::Value& values) {
  if (!values || !values->IsMap()) return;
  keepAlive(values);
  // Pairs refer to the tree's own key and value nodes. The index gets room
  // for the top level at once; the pairs, for every value that may become
  // one (keys repeated in nested maps give fewer).
  if (Scope != nullptr) {
    size_t size = Scope->KVPair.size();
    Scope->KVPair.Reserve(size + values->size(), size + leafCount(values.node()));
  }
  // Depth-first in entry order with an explicit stack: maps may nest as deep
  // as the reader allows, far deeper than the call stack.
  // A large map's keys come with the hashes its index keeps, so they are
  // not hashed again; a small map's are hashed here.
  struct Frame {
    std::span<const configstore::Entry> entries;
    std::span<const base::KeyHash> hashes;  // empty, or one per entry
    size_t next = 0;
  };
  std::vector<Frame> stack{{values->entries(), values->key_hashes()}};
  // Pairs are set a few at a time, in order.
  std::vector<const configstore::Entry*> batch;
  std::vector<base::KeyHash> hashes;
  batch.reserve(kPairBatch);
  hashes.reserve(kPairBatch);
  auto add = [&](const Frame& frame, const configstore::Entry* pair) {
    batch.push_back(pair);
    hashes.push_back(frame.hashes.empty() ? base::HashKey(pair->key.text())
                                          : frame.hashes[frame.next - 1]);
    if (batch.size() < kPairBatch) return;
    setPairs(batch, hashes);
    batch.clear();
    hashes.clear();
  };
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    const configstore::Entry& entry = frame.entries[frame.next++];
    const Node& value = entry.value;
    switch (value.kind()) {
      case Kind::kText:
      case Kind::kBool:
      case Kind::kFloat:  // formatted when the pair is read
        add(frame, &entry);
        break;
      case Kind::kList:
        if (exportsList(value)) add(frame, &entry);
        break;
      case Kind::kMap:
        stack.push_back({value.entries(), value.key_hashes()});
        break;
      default:
        AddScopeComment("config key->value was not handled type " +
                        std::string(configstore::TypeName(value)));
    }
  }
  setPairs(batch, hashes);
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
    case Kind::kBool:
      keepAlive(section);
      setPair(text_.StoreEntry(stage, *entry));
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
