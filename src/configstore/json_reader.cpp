// The JSON reader: the scanner's tokens put together by the tree builder.
// The loop keeps no stack of its own: the builder's open containers say
// whether a member name or an array element comes next.
#include "configstore/json_reader.h"

#include "configstore/json_scanner.h"
#include "configstore/tree_builder.h"

namespace quillet::configstore {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

class JsonReader {
 public:
  JsonReader(Tree* tree, JsonKeys keys)
      : scanner_(tree),
        builder_(tree, {.repeated_keys = RepeatedKeys::kLaterWinsInPlace,
                        .fold_keys = keys == JsonKeys::kFolded}) {}

  base::Status Read() {
    scanner_.SkipSpace();
    if (scanner_.AtEnd()) return error("unexpected end of input");
    if (scanner_.LooksAt("null")) {
      scanner_.Skip(4);
      return finish();
    }
    if (scanner_.LooksAt(kByteOrderMark)) return error("a byte-order mark is not allowed in JSON");
    if (scanner_.Peek() != '{') return error("the top-level value is not an object");
    if (!parseNested()) return base::Status::Error(scanner_.Fault());
    base::Status status = finish();
    if (status.ok()) builder_.Finish();
    return status;
  }

 private:
  base::Status finish() {
    scanner_.SkipSpace();
    if (!scanner_.AtEnd()) return error("unexpected text after the top-level value");
    return base::Status::Ok();
  }

  base::Status error(std::string_view what) {
    scanner_.Fail(what);
    return base::Status::Error(scanner_.Fault());
  }

  bool inObject() const { return builder_.open_kind() == Kind::kMap; }

  // Parses the object at the position with everything inside it. One loop
  // handles all levels.
  bool parseNested() {
    for (;;) {
      char c = scanner_.Peek();
      if (c == '{' || c == '[') {
        if (!openContainer(c == '{')) return false;
        if (scanner_.Peek() != (inObject() ? '}' : ']')) {
          if (inObject() && !parseMemberName()) return false;
          continue;  // at the first element's value
        }
      } else {
        Node value;
        if (!scanner_.ScanScalar(&value)) return false;
        builder_.Value(value);
      }
      // A value is complete: move on to the next element, closing every
      // container that ends right after it.
      if (!closeFinished()) return false;
      if (builder_.depth() == 0) return true;
    }
  }

  bool openContainer(bool object) {
    bool opened = object ? builder_.BeginMap() : builder_.BeginList();
    if (!opened) return scanner_.Fail(builder_.fault());
    scanner_.Advance();
    scanner_.SkipSpace();
    return true;
  }

  // After a value (or at the closing bracket of an empty container): closes
  // containers while their closing bracket follows, then reads the comma
  // and, in an object, the next member name.
  bool closeFinished() {
    for (;;) {
      if (builder_.depth() == 0) return true;
      bool object = inObject();
      scanner_.SkipSpace();
      if (scanner_.Peek() == ',') {
        scanner_.Advance();
        scanner_.SkipSpace();
        return !object || parseMemberName();
      }
      if (scanner_.Peek() != (object ? '}' : ']')) {
        return scanner_.Fail(object ? "expected ',' or '}' after an object member"
                                    : "expected ',' or ']' after an array element");
      }
      scanner_.Advance();
      builder_.End();
    }
  }

  // At a member name: reads it and the colon, and leaves the position at
  // the value.
  bool parseMemberName() {
    if (scanner_.Peek() != '"') return scanner_.Fail("expected a member name in double quotes");
    Node key;
    if (!scanner_.ScanString(&key)) return false;
    builder_.Key(key);
    scanner_.SkipSpace();
    if (scanner_.Peek() != ':') return scanner_.Fail("expected ':' after a member name");
    scanner_.Advance();
    scanner_.SkipSpace();
    return true;
  }

  JsonScanner scanner_;
  TreeBuilder builder_;
};

}  // namespace

base::Status ReadJson(Tree* tree, JsonKeys keys) { return JsonReader(tree, keys).Read(); }

}  // namespace quillet::configstore
