// A compact text rendering of a value tree for reader tests: every reader's
// Accepts table compares a parsed file against one line of this form.
#ifndef QUILLET_TESTS_TREE_DUMP_H_
#define QUILLET_TESTS_TREE_DUMP_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "configstore/value.h"

namespace quillet::testing {

// {k:v,...} for maps, [a,b] for lists, <{...},{...}> for lists of maps, text
// in double quotes (bytes as they are), null as null, other scalars in their
// text form followed by their type name when it is not a float or a boolean:
// 8080 is "8080" text, 8080:int a whole number. Keys that are not text show
// as (text form:type name). Iterative, so deep trees can be dumped too.
inline std::string Dump(const configstore::Node& root) {
  using configstore::Kind;
  using configstore::Node;
  std::string out;
  auto scalar = [&out](const Node& node) {
    switch (node.kind()) {
      case Kind::kText:
        out.append("\"").append(node.text()).append("\"");
        return;
      case Kind::kNull:
        out += "null";
        return;
      case Kind::kFloat:
      case Kind::kBool:
        out += configstore::TextForm(node);
        return;
      default:
        out += configstore::TextForm(node) + ":" + std::string(configstore::TypeName(node));
    }
  };
  // Each frame: a container and the index of its next element.
  struct Frame {
    const Node* node;
    size_t next;
  };
  std::vector<Frame> stack;
  auto open = [&](const Node& node) {
    if (!node.IsContainer()) return scalar(node);
    out += node.IsMap() ? "{" : node.kind() == Kind::kList ? "[" : "<";
    stack.push_back({&node, 0});
  };
  open(root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const Node& node = *frame.node;
    if (frame.next == node.size()) {
      out += node.IsMap() ? "}" : node.kind() == Kind::kList ? "]" : ">";
      stack.pop_back();
      continue;
    }
    if (frame.next++ > 0) out += ",";
    if (node.IsMap()) {
      const configstore::Entry& entry = node.entries()[frame.next - 1];
      if (entry.key.IsText()) {
        out.append(entry.key.text());
      } else {
        out += "(";
        scalar(entry.key);
        out += ")";
      }
      out += ":";
      open(entry.value);
    } else {
      open(node.items()[frame.next - 1]);
    }
  }
  return out;
}

// A tree read from a copy of `text` by `read` (a callable taking the Tree*
// and returning a Status), with what the read returned.
struct ParsedTree {
  base::Status status;
  std::unique_ptr<configstore::Tree> tree;
};

template <typename Read>
ParsedTree ParseText(std::string_view text, Read read) {
  ParsedTree parsed{base::Status(),
                    std::make_unique<configstore::Tree>(configstore::SourceBuffer::Copy(text))};
  parsed.status = read(parsed.tree.get());
  return parsed;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_TREE_DUMP_H_
