// The HCL reader: the tree rules over the tree builder (TreeRules), fed by a
// loop over the native syntax's tokens or, for the JSON form, by JsonWalker.
// Neither loop recurses: the builder's open containers and the rules' count
// of containers per open object are the whole state of the nesting.
#include "configstore/hcl_reader.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "configstore/hcl_scanner.h"
#include "configstore/json_scanner.h"
#include "configstore/json_walker.h"
#include "configstore/tree_builder.h"

namespace quillet::configstore {
namespace {

// What a repeated plain key ends up holding, by the kind of its earlier
// value (rows) and of the later one (columns). "later" means the later value
// as it is; "-" means the file fails. Objects are lists of maps; a JSON null
// is text. The kind never changes, so the first value's kind decides every
// later repeat.
//
//   earlier \ later | text         | whole number | float     | boolean | list  | object
//   ----------------+--------------+--------------+-----------+---------+-------+--------
//   text            | later        | its digits   | -         | -       | -     | -
//                   |              | as written   |           |         |       |
//   whole number    | the whole    | later        | -         | -       | -     | -
//                   | number it    |              |           |         |       |
//                   | spells, or - |              |           |         |       |
//   float           | -            | its value    | later     | -       | -     | -
//   boolean         | -            | -            | -         | later   | -     | -
//   list            | -            | -            | -         | -       | later | -
//   object          | -            | -            | -         | -       | -     | maps appended
//
// "The whole number it spells" is text in HCL's own notation (sign,
// decimal, 0x hexadecimal or 0 octal) that fits 64 bits.
bool convertRepeat(const Node& earlier, std::string_view written, Tree* tree, Node* later) {
  Kind from = later->kind();
  Kind to = earlier.kind();
  if (from == to) return true;
  if (to == Kind::kText && from == Kind::kInt) {
    *later = tree->TextView(written);
    return true;
  }
  if (to == Kind::kInt && from == Kind::kText) {
    int64_t whole = 0;
    if (!ParseHclWhole(later->text(), &whole)) return false;
    *later = Node::Int(whole);
    return true;
  }
  if (to == Kind::kFloat && from == Kind::kInt) {
    *later = Node::Float(static_cast<double>(later->whole()));
    return true;
  }
  return false;
}

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::kText:
      return "text";
    case Kind::kInt:
      return "a whole number";
    case Kind::kFloat:
      return "a floating-point number";
    case Kind::kBool:
      return "a boolean";
    case Kind::kList:
      return "a list";
    default:
      return "an object";
  }
}

// The tree rules of both syntaxes over the builder. A value in a map follows
// SetKey; the rules check it against an earlier value of that key before
// handing the key on.
class TreeRules {
 public:
  // With `fold_keys`, keys are folded while building.
  TreeRules(Tree* tree, bool fold_keys)
      : tree_(tree),
        builder_(tree, {.repeated_keys = RepeatedKeys::kLaterWinsInPlace,
                        .fold_keys = fold_keys,
                        .append_map_lists = true}) {}

  size_t depth() const { return builder_.depth(); }
  bool InList() const { return builder_.open_kind() == Kind::kList; }
  std::string_view fault() const { return fault_; }

  // The key of the next value of the innermost map.
  void SetKey(Node key) { key_ = key; }

  // A scalar as the next value; `written` is its source text.
  bool Scalar(Node value, std::string_view written) {
    if (!InList()) {
      Node earlier;
      if (!takeKey(value.kind(), &earlier)) return false;
      if (!earlier.IsNull() && !convertRepeat(earlier, written, tree_, &value)) {
        return repeatFault(earlier.kind(), value.kind());
      }
    }
    builder_.Value(value);
    return true;
  }

  bool OpenList() {
    Node earlier;
    if (!InList() && !takeKey(Kind::kList, &earlier)) return false;
    return opened(builder_.BeginList());
  }

  // An object: the top-level map, a map in a list, or else a list of one
  // map under the pending key.
  bool OpenObject() {
    if (depth() == 0 || InList()) {
      closers_.push_back(1);
      return opened(builder_.BeginMap());
    }
    return OpenBlock({});
  }

  // A block under the pending key: a list of maps, and one more map and list
  // of maps for each label, then the map of the body.
  bool OpenBlock(std::span<const Node> labels) {
    Node earlier;
    if (!takeKey(Kind::kMapList, &earlier)) return false;
    closers_.push_back(2 + 2 * labels.size());
    if (!opened(builder_.BeginMapList())) return false;
    for (const Node& label : labels) {
      if (!opened(builder_.BeginMap())) return false;
      builder_.Key(label);
      if (!opened(builder_.BeginMapList())) return false;
    }
    return opened(builder_.BeginMap());
  }

  // Ends what the matching OpenObject or OpenBlock began.
  void CloseObject() {
    for (size_t count = closers_.back(); count > 0; --count) builder_.End();
    closers_.pop_back();
  }
  void CloseList() { builder_.End(); }
  void Finish() { builder_.Finish(); }

 private:
  // Hands the pending key on. When it repeats, *earlier gets its earlier
  // value, and a later value of kind `later` must fit it (scalars are
  // converted by the caller).
  bool takeKey(Kind later, Node* earlier) {
    const Node* found = builder_.Earlier(key_.text());
    if (found != nullptr) {
      *earlier = *found;
      bool scalars = !found->IsContainer() && later != Kind::kList && later != Kind::kMapList;
      if (!scalars && found->kind() != later) return repeatFault(found->kind(), later);
    }
    builder_.Key(key_);
    return true;
  }

  bool repeatFault(Kind earlier, Kind later) {
    fault_ = "repeated key \"" + std::string(key_.text()) + "\": cannot convert " +
             std::string(kindName(later)) + " to " + std::string(kindName(earlier));
    return false;
  }

  bool opened(bool ok) {
    if (!ok) fault_ = builder_.fault();
    return ok;
  }

  Tree* tree_;
  TreeBuilder builder_;
  Node key_;
  // For each open object, how many builder containers its end closes.
  std::vector<size_t> closers_;
  std::string fault_;
};

// The native syntax: items of keys and values, token by token.
class NativeReader {
 public:
  NativeReader(Tree* tree, bool fold_keys) : scanner_(tree), rules_(tree, fold_keys) {}

  base::Status Read() {
    if (!parse()) return base::Status::Error(scanner_.Fault());
    rules_.Finish();
    return base::Status::Ok();
  }

 private:
  bool parse() {
    rules_.OpenObject();  // the top-level map
    if (!scanner_.Next()) return false;
    for (;;) {
      if (rules_.InList()) {
        if (!listElement()) return false;
      } else if (scanner_.token() == HclToken::kEnd && rules_.depth() == 1) {
        rules_.CloseObject();
        return true;
      } else if (!objectItem()) {
        return false;
      }
    }
  }

  bool next() { return scanner_.Next(); }
  HclToken token() const { return scanner_.token(); }
  bool isKey() const { return token() == HclToken::kIdentifier || token() == HclToken::kString; }
  bool ruled(bool ok) { return ok || scanner_.Fail(rules_.fault()); }

  // In an object: one item, or the brace that closes the object.
  bool objectItem() {
    if (isKey()) return item();
    if (token() == HclToken::kRightBrace && rules_.depth() > 1) {
      rules_.CloseObject();
      return next() && afterValue();
    }
    if (token() == HclToken::kEnd) return scanner_.Fail("expected '}' before the end of the input");
    return scanner_.Fail("expected a key");
  }

  // At a key: the keys of an item, then "=" and a value, or a block body.
  bool item() {
    Node key = scanner_.value();
    labels_.clear();
    while (next() && isKey()) labels_.push_back(scanner_.value());
    if (!scanner_.Fault().empty()) return false;
    rules_.SetKey(key);
    if (token() == HclToken::kLeftBrace) return ruled(rules_.OpenBlock(labels_)) && next();
    if (token() != HclToken::kAssign) {
      return scanner_.Fail(labels_.empty() ? "expected '=' or '{' after a key"
                                           : "expected '{' after the labels of a block");
    }
    if (!labels_.empty()) return scanner_.Fail("expected '{' after the labels of a block");
    return next() && value();
  }

  // At the first token of a value, after "=" or in a list.
  bool value() {
    switch (token()) {
      case HclToken::kString:
      case HclToken::kHeredoc:
      case HclToken::kWhole:
      case HclToken::kFloat:
      case HclToken::kBool:
        return ruled(rules_.Scalar(scanner_.value(), scanner_.written())) && next() && afterValue();
      case HclToken::kLeftBrace:
        return ruled(rules_.OpenObject()) && next();
      case HclToken::kLeftBracket:
        return ruled(rules_.OpenList()) && next();
      default:
        return scanner_.Fail("expected a value");
    }
  }

  // In a list: an element, or the bracket that closes the list.
  bool listElement() {
    if (token() == HclToken::kRightBracket) {
      rules_.CloseList();
      return next() && afterValue();
    }
    if (token() == HclToken::kEnd) return scanner_.Fail("expected ']' before the end of the input");
    return value();
  }

  // After a complete value: in a list a comma or the closing bracket
  // follows; in an object a comma may.
  bool afterValue() {
    if (token() == HclToken::kComma) return next();
    if (rules_.InList() && token() != HclToken::kRightBracket) {
      return scanner_.Fail("expected ',' or ']' after a list element");
    }
    return true;
  }

  HclScanner scanner_;
  TreeRules rules_;
  std::vector<Node> labels_;
};

// The JSON form: JsonWalker's structure through the same tree rules.
class JsonFormReader {
 public:
  JsonFormReader(Tree* tree, bool fold_keys)
      : tree_(tree), scanner_(tree, JsonNumbers::kWholeAsInt), rules_(tree, fold_keys) {}

  base::Status Read() {
    scanner_.SkipSpace();
    if (!JsonWalker(&scanner_, this).Walk()) return base::Status::Error(scanner_.Fault());
    scanner_.SkipSpace();
    if (!scanner_.AtEnd()) {
      scanner_.Fail("unexpected text after the top-level value");
      return base::Status::Error(scanner_.Fault());
    }
    rules_.Finish();
    return base::Status::Ok();
  }

 private:
  // The sink of JsonWalker.
  friend class JsonWalker<JsonFormReader>;
  bool Open(bool object) { return object ? rules_.OpenObject() : rules_.OpenList(); }
  void Key(Node key) { rules_.SetKey(key); }
  bool Scalar(Node value, size_t start) {
    if (value.IsNull()) value = Node::Text({});
    return rules_.Scalar(value, tree_->source().substr(start, scanner_.Offset() - start));
  }
  void Close(bool object) { object ? rules_.CloseObject() : rules_.CloseList(); }
  size_t depth() const { return rules_.depth(); }
  bool InObject() const { return !rules_.InList(); }
  std::string_view fault() const { return rules_.fault(); }

  Tree* tree_;
  JsonScanner scanner_;
  TreeRules rules_;
};

bool startsJsonForm(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{';
}

}  // namespace

base::Status ReadHcl(Tree* tree, const ReaderOptions& options) {
  std::string fault;
  if (!CheckHclText(tree->source(), &fault)) return base::Status::Error(fault);
  if (startsJsonForm(tree->source())) return JsonFormReader(tree, options.fold_keys).Read();
  return NativeReader(tree, options.fold_keys).Read();
}

}  // namespace quillet::configstore
