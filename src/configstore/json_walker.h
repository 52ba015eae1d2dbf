// WalkJson: the structure of JSON text (objects, arrays, member names and
// scalars) reported to a sink, in one loop for every level, so the JSON
// reader and the JSON form of HCL share the grammar and differ only in the
// tree they build. The loop keeps no stack of its own: the sink's open
// containers say whether a member name or an array element comes next.
#ifndef QUILLET_CONFIGSTORE_JSON_WALKER_H_
#define QUILLET_CONFIGSTORE_JSON_WALKER_H_

#include <cstddef>
#include <string_view>

#include "configstore/json_scanner.h"
#include "configstore/value.h"

namespace quillet::configstore {

// What WalkJson asks of its sink:
//   bool Open(bool object)  a container begins (false: refused, fault() says why)
//   void Key(Node key)      the member name of the next value
//   bool Scalar(Node value, size_t start)  a scalar that began at `start`
//                           (false: refused, fault() says why)
//   void Close(bool object) the innermost container ends
//   size_t depth()          how many containers are open
//   bool InObject()         whether the innermost one is an object
//   std::string_view fault()
template <typename Sink>
class JsonWalker {
 public:
  JsonWalker(JsonScanner* scanner, Sink* sink) : scanner_(*scanner), sink_(*sink) {}

  // Walks the object or array at the position with everything inside it and
  // leaves the position after it. False on a fault, in scanner->Fault().
  bool Walk() {
    for (;;) {
      char c = scanner_.Peek();
      if (c == '{' || c == '[') {
        bool object = c == '{';
        if (!sink_.Open(object)) return scanner_.Fail(sink_.fault());
        scanner_.Advance();
        scanner_.SkipSpace();
        if (scanner_.Peek() != (object ? '}' : ']')) {
          if (object && !memberName()) return false;
          continue;  // at the first element's value
        }
      } else {
        size_t start = scanner_.Offset();
        Node value;
        if (!scanner_.ScanScalar(&value)) return false;
        if (!sink_.Scalar(value, start)) return scanner_.FailAtOffset(start, sink_.fault());
      }
      // A value is complete: move on to the next element, closing every
      // container that ends right after it.
      if (!closeFinished()) return false;
      if (sink_.depth() == 0) return true;
    }
  }

 private:
  // After a value (or at the closing bracket of an empty container): closes
  // containers while their closing bracket follows, then reads the comma
  // and, in an object, the next member name.
  bool closeFinished() {
    for (;;) {
      if (sink_.depth() == 0) return true;
      bool object = sink_.InObject();
      scanner_.SkipSpace();
      if (scanner_.Peek() == ',') {
        scanner_.Advance();
        scanner_.SkipSpace();
        return !object || memberName();
      }
      if (scanner_.Peek() != (object ? '}' : ']')) {
        return scanner_.Fail(object ? "expected ',' or '}' after an object member"
                                    : "expected ',' or ']' after an array element");
      }
      scanner_.Advance();
      sink_.Close(object);
    }
  }

  // At a member name: reads it and the colon, and leaves the position at
  // the value.
  bool memberName() {
    if (scanner_.Peek() != '"') return scanner_.Fail("expected a member name in double quotes");
    Node key;
    if (!scanner_.ScanMemberName(&key)) return false;
    sink_.Key(key);
    scanner_.SkipSpace();
    if (scanner_.Peek() != ':') return scanner_.Fail("expected ':' after a member name");
    scanner_.Advance();
    scanner_.SkipSpace();
    return true;
  }

  JsonScanner& scanner_;
  Sink& sink_;
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_JSON_WALKER_H_
