// The Java properties reader: the scanner's records (a decoded key, split
// into its path, and its value) go to the path builder at once; once every
// key is in, the values that hold
// references are expanded, each once, with the builder answering which keys
// the file has. No step recurses on the input: expansion recurses at most
// kMaxReferenceChain levels, a fixed bound.
#include "configstore/properties_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/position.h"
#include "configstore/expansion_budget.h"
#include "configstore/line_reader.h"
#include "configstore/path_builder.h"
#include "configstore/properties_scanner.h"
#include "configstore/store.h"

namespace quillet::configstore {
namespace {

// A chain of this many nested references fails the file.
constexpr uint32_t kMaxReferenceChain = 64;

class PropertiesReader {
 public:
  PropertiesReader(Tree* tree, const ReaderOptions& options)
      : tree_(tree),
        options_(options),
        budget_(tree->source().size()),
        paths_(tree, {.build = {.fold_keys = options.fold_keys},
                      .too_deep = "key nests maps deeper than 10000 levels"}) {}

  base::Status Read() {
    paths_.Reserve(LineCountBound(tree_->source(), 8));
    if (!scan() || !expandAll()) return base::Status::Error(fault_);
    return paths_.Finish();
  }

 private:
  // ---- Scanning

  bool scan() {
    PropertiesScanner scanner(tree_, options_.key_delimiter);
    PropertiesRecord record;
    while (scanner.Next(&record)) add(record);
    fault_ = scanner.fault();
    return fault_.empty();
  }

  // Sets the key's value by the key-path rule; a value that may refer to
  // keys waits, as written, for every key of the file. A key nested too
  // deep is left out: the builder keeps the fault for Finish, so faults of
  // the scan and of expansion come first.
  void add(const PropertiesRecord& record) {
    PathBuilder::SetResult result;
    const PathBuilder::Id id =
        paths_.SetAtPath(*record.path, Node::Text(record.value), record.at, &result);
    if (id == PathBuilder::kNone) return;
    const bool refers = record.refers;
    // A path's first value has nothing listed yet.
    if (result == PathBuilder::SetResult::kAdded && !refers) return;
    Expansion* expansion = expansionOf(id);
    if (expansion == nullptr && !refers) return;
    if (expansion == nullptr) {
      Expansion listed;
      listed.node = id;
      listed.at = record.at;
      listed.name = record.key;
      referrers_.push_back(listed);
      expansion_of_[id] = static_cast<uint32_t>(referrers_.size() - 1);
      return;
    }
    // A later value of the key replaces the one listed.
    expansion->at = record.at;
    expansion->state = refers ? State::kRaw : State::kExpanded;
  }

  // ---- Reference expansion

  enum class State : uint8_t { kRaw, kExpanding, kExpanded };
  // A value with references, or an environment variable that one names.
  struct Expansion {
    PathBuilder::Id node = PathBuilder::kNone;  // kNone for a variable
    base::TextPosition at;                      // where faults in it are reported
    std::string_view name;
    std::string_view value;  // a variable's value
    State state = State::kRaw;
    uint32_t height = 0;  // longest chain of references below this value
  };

  Expansion* expansionOf(PathBuilder::Id id) {
    auto found = expansion_of_.find(id);
    return found == expansion_of_.end() ? nullptr : &referrers_[found->second];
  }

  bool expandAll() {
    for (size_t i = 0; i < referrers_.size(); ++i) {
      if (referrers_[i].state == State::kRaw && !expand(i, 0)) return false;
    }
    return true;
  }

  std::string_view valueOf(size_t slot) const {
    const Expansion& expansion = referrers_[slot];
    return expansion.node == PathBuilder::kNone ? expansion.value
                                                : paths_.value(expansion.node).text();
  }

  // Expands the value of referrers_[slot], reached through `depth` nested
  // references. referrers_ may grow meanwhile, so slots are indices.
  bool expand(size_t slot, uint32_t depth) {
    referrers_[slot].state = State::kExpanding;
    std::string_view raw = valueOf(slot);
    std::string expanded;
    uint32_t height = 0;
    size_t copied = 0;  // raw[0, copied) is in `expanded`
    for (size_t at = raw.find("${"); at != std::string_view::npos; at = raw.find("${", copied)) {
      size_t close = raw.find('}', at + 2);
      if (close == std::string_view::npos) return fail(slot, "reference without closing \"}\"");
      std::string_view value;
      uint32_t below = 0;
      if (!resolve(slot, raw.substr(at + 2, close - at - 2), depth, &value, &below)) return false;
      height = std::max(height, below + 1);
      if (height >= kMaxReferenceChain) return fail(slot, "64 nested references");
      if (at == 0 && close + 1 == raw.size()) {
        // The value is one reference: share the referenced text.
        return finish(slot, value, height);
      }
      if (!budget_.Take(at - copied + value.size())) return fail(slot, kExpansionTooLarge);
      expanded.append(raw.substr(copied, at - copied)).append(value);
      copied = close + 1;
    }
    if (copied == 0) return finish(slot, raw, 0);
    if (!budget_.Take(raw.size() - copied)) return fail(slot, kExpansionTooLarge);
    expanded.append(raw.substr(copied));
    return finish(slot, tree_->CopyText(expanded), height);
  }

  // The expanded value of `name` as referred to from `slot`: a key of the
  // file, else the environment variable (empty text when unset), with the
  // height of its chain of references.
  bool resolve(size_t slot, std::string_view name, uint32_t depth, std::string_view* value,
               uint32_t* height) {
    SplitKeyInto(name, options_.key_delimiter, &lookup_path_);
    const PathBuilder::Id id = paths_.FindPath(lookup_path_);
    size_t target = 0;
    if (id != PathBuilder::kNone && paths_.has_value(id)) {
      auto found = expansion_of_.find(id);
      if (found == expansion_of_.end()) {  // a value without references
        *value = paths_.value(id).text();
        *height = 0;
        return true;
      }
      target = found->second;
    } else {
      target = variableSlot(name, slot);
    }
    switch (referrers_[target].state) {
      case State::kExpanded:
        break;
      case State::kExpanding:
        return fail(slot, "circular reference to \"" + std::string(referrers_[target].name) + "\"");
      case State::kRaw:
        if (depth + 1 >= kMaxReferenceChain) return fail(slot, "64 nested references");
        if (!expand(target, depth + 1)) return false;
        break;
    }
    *value = valueOf(target);
    *height = referrers_[target].height;
    return true;
  }

  // The slot of the environment variable `name`, read once; faults inside
  // its value are reported where it was first referred to.
  size_t variableSlot(std::string_view name, size_t referrer) {
    auto [found, added] = variables_.try_emplace(name, referrers_.size());
    if (!added) return found->second;
    Expansion variable;
    variable.name = name;
    if (std::optional<std::string_view> value = options_.environment(name)) {
      variable.value = tree_->CopyText(*value);
    }
    variable.at = referrers_[referrer].at;
    referrers_.push_back(variable);
    return found->second;
  }

  bool finish(size_t slot, std::string_view value, uint32_t height) {
    Expansion& expansion = referrers_[slot];
    if (expansion.node == PathBuilder::kNone) {
      expansion.value = value;
    } else {
      paths_.SetExpanded(expansion.node, Node::Text(value));
    }
    expansion.height = height;
    expansion.state = State::kExpanded;
    return true;
  }

  bool fail(size_t slot, std::string_view what) {
    fault_ = base::FaultAt(referrers_[slot].at, what);
    return false;
  }

  Tree* tree_;
  const ReaderOptions& options_;
  ExpansionBudget budget_;
  PathBuilder paths_;
  std::vector<std::string_view> lookup_path_;  // the split name of a reference
  // The values with references, in the order they were met, then the
  // environment variables they name; the index of each key's and name's.
  std::vector<Expansion> referrers_;
  std::unordered_map<PathBuilder::Id, uint32_t> expansion_of_;
  std::unordered_map<std::string_view, size_t> variables_;
  std::string fault_;
};

}  // namespace

base::Status ReadProperties(Tree* tree, const ReaderOptions& options) {
  return PropertiesReader(tree, options).Read();
}

}  // namespace quillet::configstore
