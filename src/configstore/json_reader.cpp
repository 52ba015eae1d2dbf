// The JSON reader: the walker's structure put together by the tree builder.
#include "configstore/json_reader.h"

#include <algorithm>

#include "configstore/json_scanner.h"
#include "configstore/json_walker.h"
#include "configstore/tree_builder.h"

namespace quillet::configstore {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Serves one read and is its own sink: JsonWalker takes tokens from scanner_ and hands structure
// back through Open, Key, Scalar and Close, which feed builder_. Both work on the same tree, so it
// must outlive the reader.
class JsonReader {
 public:
  JsonReader(Tree* tree, JsonKeys keys)
      : scanner_size_(tree->source().size()),
        scanner_(tree),
        builder_(tree, {.repeated_keys = RepeatedKeys::kLaterWinsInPlace,
                        .fold_keys = keys == JsonKeys::kFolded}) {}

  base::Status Read(size_t release_from) {
    // Runs before the first token because the scanner counts its first release point from where it
    // stands. The default 8 MiB threshold gives steps of 8 / 4 = 2 MiB; a threshold of 1 gives 0,
    // which the clamp raises to 4096.
    if (scanner_size_ >= release_from) {
      // Steps of one huge page at most; smaller sources (in tests) in smaller
      // steps, down to one page.
      scanner_.CopyTextAndRelease(std::clamp<size_t>(release_from / 4, 4096, kHugeStep));
    }
    scanner_.SkipSpace();
    if (scanner_.AtEnd()) return error("unexpected end of input");
    // Nothing reaches builder_ on this path, so the root stays the empty map it was. Only four
    // bytes are matched; "nullx" fails in finish().
    if (scanner_.LooksAt("null")) {
      scanner_.Skip(4);
      return finish();
    }
    if (scanner_.LooksAt(kByteOrderMark)) return error("a byte-order mark is not allowed in JSON");
    if (scanner_.Peek() != '{') return error("the top-level value is not an object");
    if (!JsonWalker(&scanner_, this).Walk()) return base::Status::Error(scanner_.Fault());
    base::Status status = finish();
    // Comes after the check for trailing text, so that `{"a":1} x` fails with the root still
    // empty.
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

  // The sink of JsonWalker: structure straight into the builder.
  friend class JsonWalker<JsonReader>;
  bool Open(bool object) { return object ? builder_.BeginMap() : builder_.BeginList(); }
  void Key(Node key) { builder_.Key(key); }
  bool Scalar(Node value, size_t) {
    builder_.Value(value);
    return true;
  }
  void Close(bool) { builder_.End(); }
  size_t depth() const { return builder_.depth(); }
  bool InObject() const { return builder_.open_kind() == Kind::kMap; }
  std::string_view fault() const { return builder_.fault(); }

  static constexpr size_t kHugeStep = size_t{2} << 20;
  size_t scanner_size_;
  JsonScanner scanner_;
  TreeBuilder builder_;
};

}  // namespace

base::Status ReadJson(Tree* tree, JsonKeys keys, size_t release_from) {
  return JsonReader(tree, keys).Read(release_from);
}

}  // namespace quillet::configstore
