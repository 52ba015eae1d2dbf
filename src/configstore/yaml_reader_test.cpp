#include "configstore/yaml_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "configstore/fold.h"
#include "configstore/yaml_composer.h"
#include "tree_dump.h"

namespace quillet::configstore {
namespace {

using Parsed = testing::ParsedTree;

Parsed parse(std::string_view text) {
  return testing::ParseText(text, [](Tree* tree) { return ReadYaml(tree); });
}

void expectAccepted(const std::string& in, const std::string& out) {
  Parsed parsed = parse(in);
  EXPECT_TRUE(parsed.status.ok()) << in << ": " << parsed.status.message();
  EXPECT_EQ(testing::Dump(parsed.tree->root()), out) << in;
}

void expectRejected(const std::string& in, const std::string& message) {
  Parsed parsed = parse(in);
  EXPECT_FALSE(parsed.status.ok()) << in;
  EXPECT_EQ(parsed.status.message(), message) << in;
}

TEST(YamlReaderTest, Accepts) {
  const std::pair<std::string, std::string> cases[] = {
      // Empty streams and null documents give an empty tree.
      {"", "{}"},
      {"# only a comment\n", "{}"},
      {"---\n", "{}"},
      {"~\n", "{}"},
      {"--- null\n...\n", "{}"},
      {"a: 1\nb: x\nc: 'q'\n", "{a:1:int,b:\"x\",c:\"q\"}"},
      {"{a: [x, 1, [y]], b: {}}", "{a:[\"x\",1:int,[\"y\"]],b:{}}"},
      {"l:\n  - a\n  - - b\n    - ~\n", "{l:[\"a\",[\"b\",null]]}"},
      // Only the first document counts; the rest is not even parsed.
      {"a: 1\n---\nb: 2\n", "{a:1:int}"},
      {"a: 1\n---\n[: \n", "{a:1:int}"},
      {"\xEF\xBB\xBF"
       "a: 1\n",
       "{a:1:int}"},
      {"%YAML 1.2\n---\na: 1\n", "{a:1:int}"},
      // NEL breaks a line under YAML 1.1 only.
      {"%YAML 1.1\n---\nk: [a\xC2\x85  b]\n", "{k:[\"a b\"]}"},
      {"k: [a\xC2\x85  b]\n", "{k:[\"a\xC2\x85  b\"]}"},
      // Scalar styles.
      {"a: \"t\\tx\\u00e9\"\nb: 'it''s'\nc: one\n  two\n",
       "{a:\"t\txé\",b:\"it's\",c:\"one two\"}"},
      {"a: |\n  x\n  y\nb: >\n  x\n  y\n", "{a:\"x\ny\n\",b:\"x y\n\"}"},
      // One-line plain and unescaped double-quoted scalars are their source
      // bytes: blanks and comments around them and the quotes stay out.
      {"a: x y\t # c\nb: a#b\nc: [p q , \"r s\"  ]\nd: \"e f\"\ne: \"\"\n",
       "{a:\"x y\",b:\"a#b\",c:[\"p q\",\"r s\"],d:\"e f\",e:\"\"}"},
      {"a: x y\r\nb: \"p q\"\r\nc: \"p\\\"q\"\r\n", "{a:\"x y\",b:\"p q\",c:\"p\"q\"}"},
      {"a: 'x''''y'\nb: 'one ''two''\n\n  three'\n", "{a:\"x''y\",b:\"one 'two'\nthree\"}"},
      {"b: !!binary |\n  aGVs\n  bG8=\n", "{b:\"hello\"}"},
      {"a: !!str 1\nb: !!float 1\nc: !local 1\nd: ! 1\n", "{a:\"1\",b:1,c:\"1\",d:\"1\"}"},
      {"a: !!map {x: 1}\nb: !list [1]\n", "{a:{x:1:int},b:[1:int]}"},
      // Top-level keys are their source text; a null key drops its pair.
      {"1: a\n0x10: b\ntrue: c\n1.5: d\n\"q\": e\n",
       "{1:\"a\",0x10:\"b\",true:\"c\",1.5:\"d\",q:\"e\"}"},
      {"~: a\nnull: b\n!!null '': c\n'null': d\n", "{null:\"d\"}"},
      {"~: &d {x: 1}\na: *d\n", "{a:{x:1:int}}"},
      // Nested keys keep their kinds until the store folds them.
      {"s:\n  1: a\n  dev: b\n  true: c\n  ~: d\n  1.5: e\n  01: f\n",
       "{s:{(1:int):\"a\",dev:\"b\",(true):\"c\",(null):\"d\",(1.5):\"e\",(1:int):\"f\"}}"},
      {"s:\n  Dev: 1\n  dev: 2\n", "{s:{Dev:1:int,dev:2:int}}"},
      // Anchors and aliases.
      {"base: &b {x: 1}\nuse: *b\n", "{base:{x:1:int},use:{x:1:int}}"},
      {"a: &x 1\nb: &x [2]\nc: *x\n", "{a:1:int,b:[2:int],c:[2:int]}"},
      {"a: &x [&x 1, *x]\nb: *x\n", "{a:[1:int,1:int],b:1:int}"},
      {"k: &k key\nn: &n 7\ns:\n  *k : v\n  *n : w\n",
       "{k:\"key\",n:7:int,s:{key:\"v\",(7:int):\"w\"}}"},
      {"n: &n 7\n*n : top\n", "{n:7:int,7:\"top\"}"},
      // Merge keys: own keys win, then the earlier merged mapping.
      {"b: &b {x: 1, y: 2}\ns:\n  <<: *b\n  y: 3\n", "{b:{x:1:int,y:2:int},s:{y:3:int,x:1:int}}"},
      {"s:\n  y: 3\n  <<: {y: 1, z: 2}\n", "{s:{y:3:int,z:2:int}}"},
      {"a: &a {k: a, p: a}\nb: &b {k: b, q: b}\ns:\n  <<: [*a, *b]\n",
       "{a:{k:\"a\",p:\"a\"},b:{k:\"b\",q:\"b\"},s:{k:\"a\",p:\"a\",q:\"b\"}}"},
      {"s:\n  <<: []\n  a: 1\n", "{s:{a:1:int}}"},
      {"s:\n  !!merge m: {a: 1}\n", "{s:{a:1:int}}"},
      {"s:\n  '<<': x\n", "{s:{<<:\"x\"}}"},
      {"s:\n  <<: {1: a, true: b}\n  1: c\n", "{s:{(1:int):\"c\",(true):\"b\"}}"},
      {"<<: {a: 1, 2: b, ~: c}\nd: 3\na: 4\n", "{d:3:int,a:4:int,2:\"b\"}"},
      // A literal block scalar as an explicit key, its content not indented:
      // the library's own text of it is cut short (fy_token_get_text sizes
      // it as 7 bytes and leaves the last unwritten), its decoded chunks are
      // the whole text.
      {"  ? |\n  n\n   \n   \n   t:", "{n\n \n \n t:\n:null}"},
      // A block scalar of blanks without a line break at the end of the
      // input is empty; the library would add a line break it never chose.
      {"a: |\n  ", "{a:\"\"}"},
      {"a: >-\r \t", "{a:\"\"}"},
      {"a: |+\n  ", "{a:\"\"}"},
      {"a: |", "{a:\"\"}"},
      {"a: |\n  \nb: 1", "{a:\"\",b:1:int}"},
      {"a: |\n  x\n   ", "{a:\"x\n \n\"}"},
  };
  for (const auto& [in, out] : cases) expectAccepted(in, out);
}

TEST(YamlReaderTest, Rejects) {
  const std::pair<std::string, std::string> cases[] = {
      // The top level must be a mapping.
      {"- a\n- b\n", "1:1: the top level of the document is not a mapping"},
      {"just text\n", "1:1: the top level of the document is not a mapping"},
      {"'~'\n", "1:1: the top level of the document is not a mapping"},
      // Repeated keys, by source text, even with equal values.
      {"a: 1\na: 1\n", "2:1: repeated key \"a\""},
      {"a: 1\n'a': 2\n", "2:1: repeated key \"a\""},
      {"1: x\n'1': y\n", "2:1: repeated key \"1\""},
      {"s:\n  1: a\n  1: b\n", "3:3: repeated key \"1\""},
      {"s:\n  ~: a\n  ~: b\n", "3:3: repeated key \"~\""},
      {"n: &n 1\ns:\n  *n : a\n  1: b\n", "4:3: repeated key \"1\""},
      {"a: &a {x: 1}\ns:\n  <<: *a\n  <<: *a\n", "4:3: repeated key \"<<\""},
      {"s:\n  '<<': 1\n  <<: {}\n", "3:3: repeated key \"<<\""},
      {"s:\n  <<: {}\n  \"<<\": 1\n", "3:3: repeated key \"<<\""},
      {"s:\n  '<<': x\n  !!str <<: y\n", "3:3: repeated key \"<<\""},
      // Keys that are collections.
      {"? [a]\n: 1\n", "1:3: a key cannot be a sequence or a mapping"},
      {"s: {{a: 1}: 2}\n", "1:5: a key cannot be a sequence or a mapping"},
      {"a: &a [1]\ns:\n  *a : x\n", "3:3: a key cannot be a sequence or a mapping"},
      // Tags.
      {"a: !!int x\n", "1:4: \"x\" is not a valid !!int value"},
      {"a: !!binary 'a*=='\n", "1:4: \"a*==\" is not a valid !!binary value"},
      {"a: !!str [1]\n", "1:4: a sequence cannot have a scalar's tag"},
      // Merge values.
      {"s:\n  <<: 1\n", "2:7: a merge key needs a mapping or a sequence of mappings"},
      {"s:\n  <<:\n", "3:1: a merge key needs a mapping or a sequence of mappings"},
      {"s:\n  <<: [{a: 1}, 2]\n", "2:7: a merge key needs a mapping or a sequence of mappings"},
      // Aliases.
      {"a: &a [1, *a]\n", "1:11: alias *a is inside the node it names"},
      {"a: &a {b: {c: *a}}\n", "1:15: alias *a is inside the node it names"},
      {"a: *nope\n", "1:4: alias *nope names no anchor before it"},
      // Syntax errors from the library, with columns in bytes.
      {"a: [1, 2\n", "2:1: flow sequence without a closing bracket"},
      {"\xC3\xA9: @x\n", "1:5: plain scalar cannot start with '@'"},
      {"a: \"x\n", "1:5: double-quoted scalar without closing quote"},
      // The library's warnings come before its error and are not the message;
      // the parser it corrupts is kept after a warning too.
      {"%FOO\n---\na: [1\n", "4:1: flow sequence without a closing bracket"},
      {"%FOO\n---\n? n:\t:", "3:5: cannot use tab for indentation of block entry"},
      // Bytes the library would hang on or stop at are refused first.
      {"%x\xC2\n---\na: 1\n", "1:3: invalid UTF-8"},
      {"a: 1\nb: \xC3\xA9\xFF\n", "2:6: invalid UTF-8"},
      {std::string("a: 1\0b: 2\n", 10), "1:5: a NUL character is not allowed in YAML"},
      {std::string("\xFF\xFE"
                   "a\0:\0",
                   6),
       "1:1: invalid UTF-8"},
  };
  for (const auto& [in, message] : cases) expectRejected(in, message);
}

// `depth` containers in all, the top-level map included: a block mapping
// holding compact block sequences, or flow mappings.
std::string blockNesting(size_t depth) {
  std::string text = "a:\n  ";
  for (size_t i = 1; i < depth; ++i) text += "- ";
  return text + "x\n";
}
std::string flowNesting(size_t depth) {
  std::string text;
  for (size_t i = 1; i < depth; ++i) text += "{a: ";
  return text + "{}" + std::string(depth - 1, '}');
}

// `block` block collections, the top-level mapping included, holding `flow`
// flow sequences nested in one another.
std::string blockAndFlowNesting(size_t block, size_t flow) {
  std::string text = "a:\n  ";
  for (size_t i = 1; i < block; ++i) text += "- ";
  return text + std::string(flow, '[') + std::string(flow, ']') + "\n";
}

TEST(YamlReaderTest, NestingIsBounded) {
  // Block and flow levels are bounded each on its own.
  Parsed both = parse(blockAndFlowNesting(kMaxDepth, kMaxDepth));
  EXPECT_TRUE(both.status.ok()) << both.status.message();
  EXPECT_EQ(parse(blockAndFlowNesting(kMaxDepth, kMaxDepth + 1)).status.message(),
            "2:30001: nesting deeper than 10000 levels");
  EXPECT_EQ(parse(blockAndFlowNesting(kMaxDepth + 1, 1)).status.message(),
            "2:20001: nesting deeper than 10000 levels");
  // Inside a flow sequence, a single pair is a flow mapping.
  std::string pairs = "a: ";
  for (size_t i = 0; i < kMaxDepth; ++i) pairs += i % 2 ? "[" : "[k: ";
  EXPECT_EQ(parse(pairs + "x").status.message(), "1:16671: nesting deeper than 10000 levels");
  for (auto nesting : {blockNesting, flowNesting}) {
    Parsed deepest = parse(nesting(kMaxDepth));
    EXPECT_TRUE(deepest.status.ok()) << deepest.status.message();
    Parsed deeper = parse(nesting(kMaxDepth + 1));
    EXPECT_FALSE(deeper.status.ok());
    EXPECT_NE(deeper.status.message().find(": nesting deeper than 10000 levels"), std::string::npos)
        << deeper.status.message();
  }
  // Far deeper input fails as fast, without exhausting the stack.
  EXPECT_FALSE(parse(std::string(200000, '[')).status.ok());
  EXPECT_FALSE(parse("a: " + std::string(200000, '[') + std::string(200000, ']')).status.ok());
}

enum class Pad { kFirst, kLast };

// A file whose nodes are `direct` written out and `aliased` reached through
// aliases of an anchored list of 1000 nodes (`aliased` a multiple of 1000),
// with the padding of direct nodes before or after the aliases.
std::string aliasShare(size_t direct, size_t aliased, Pad pad = Pad::kFirst) {
  // Direct: the top map, keys a, b and pad, the lists under them, the
  // anchored list and its 999 items; the pad items make up the rest.
  constexpr size_t kFixed = 1 + 3 + 3 + 999;
  std::string padding = "pad: [";
  for (size_t i = 0; i < direct - kFixed; ++i) padding += i == 0 ? "0" : ",0";
  padding += "]\n";
  std::string text = pad == Pad::kFirst ? padding : "";
  text += "a: &a [";
  for (size_t i = 0; i < 999; ++i) text += i == 0 ? "0" : ",0";
  text += "]\nb: [";
  for (size_t i = 0; i < aliased / 1000; ++i) text += i == 0 ? "*a" : ",*a";
  text += "]\n";
  return pad == Pad::kLast ? text + padding : text;
}

TEST(YamlReaderTest, AliasShareIsBounded) {
  // 180,000 of 200,000 nodes through aliases is exactly the share allowed.
  static_assert(kMaxAliasShare == 0.9 && kAliasFreeNodes == 100'000);
  EXPECT_TRUE(parse(aliasShare(20'000, 180'000)).status.ok());
  Parsed over = parse(aliasShare(19'999, 180'000));
  EXPECT_EQ(over.status.message(),
            "3:542: aliases expand to 180000 nodes, too large a share of the file's nodes");
  // The share is that of the nodes decoded so far: the same nodes with the
  // direct ones after the aliases fail at the alias that passes the share.
  Parsed early = parse(aliasShare(20'000, 180'000, Pad::kLast));
  EXPECT_EQ(early.status.message(),
            "2:299: aliases expand to 99000 nodes, too large a share of the file's nodes");
  // Below the free count any share passes, also where almost every node
  // comes through aliases: 95,000 of 96,006.
  EXPECT_TRUE(parse(aliasShare(1006, 95'000)).status.ok());
  // Where only the direct nodes after the last alias take the file past the
  // free count, the end finds the share too large.
  Parsed late = parse(aliasShare(6006, 95'000, Pad::kLast));
  EXPECT_EQ(late.status.message(),
            "4:1: aliases expand to 95000 of the 101006 nodes of the file, too large a share");
  // Ordinary reuse of defaults.
  std::string reuse = "defaults: &d\n";
  for (int i = 0; i < 20; ++i) reuse += "  key" + std::to_string(i) + ": value\n";
  for (int i = 0; i < 200; ++i) reuse += "stage" + std::to_string(i) + ":\n  <<: *d\n  own: 1\n";
  Parsed reused = parse(reuse);
  ASSERT_TRUE(reused.status.ok()) << reused.status.message();
  EXPECT_EQ(reused.tree->root().Find("stage199")->size(), 21u);
}

TEST(YamlReaderTest, AliasBombFailsEarly) {
  std::string bomb = "a: &a [x,x,x,x,x,x,x,x,x,x]\n";
  for (char level = 'b'; level <= 'z'; ++level) {
    std::string previous(1, static_cast<char>(level - 1));
    bomb += std::string(1, level) + ": &" + level + " [";
    for (int i = 0; i < 10; ++i) bomb += (i ? ",*" : "*") + previous;
    bomb += "]\n";
  }
  Parsed parsed = parse(bomb);
  // Fails at the first alias that makes the share hopeless, long before z.
  EXPECT_EQ(parsed.status.message(),
            "5:29: aliases expand to 101218 nodes, too large a share of the file's nodes");
}

// Each mapping merges the one before it and adds a pair, so the pairs copied
// grow with the square of the lines: the file fails within its first few
// hundred lines, long before the copies take memory.
TEST(YamlReaderTest, MergeKeyChainFailsEarly) {
  std::string chain = "m0: &m0 {k0: v}\n";
  for (int i = 1; i < 20'000; ++i) {
    std::string n = std::to_string(i);
    chain += "m" + n + ": &m" + n + " {<<: *m" + std::to_string(i - 1) + ", k" + n + ": v}\n";
  }
  EXPECT_EQ(parse(chain).status.message(),
            "224:18: aliases expand to 99681 nodes, too large a share of the file's nodes");
}

// Merge keys nested in one another copy the same pairs at every level; the
// copies count as expansion although only one alias is written.
TEST(YamlReaderTest, NestedMergeKeysCountTheirCopies) {
  std::string text = "big: &big {";
  for (int i = 0; i < 40'000; ++i) text += (i ? ", k" : "k") + std::to_string(i) + ": v";
  text += "}\nm: ";
  for (int i = 0; i < 100; ++i) text += "{<<: ";
  text += "*big" + std::string(100, '}') + "\n";
  EXPECT_EQ(parse(text).status.message(),
            "2:419: aliases expand to 760001 nodes, too large a share of the file's nodes");
}

// `count` %TAG directives with different handles before a document.
std::string tagDirectives(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += "%TAG !t" + std::to_string(i) + "! tag:example.com," + std::to_string(i) + ":\n";
  }
  return text + "---\na: !t0!x 1\n";
}

TEST(YamlReaderTest, TagDirectivesAreBounded) {
  EXPECT_TRUE(parse(tagDirectives(100)).status.ok());
  EXPECT_EQ(parse(tagDirectives(101)).status.message(),
            "101:1: more than 100 %TAG directives in one document");
  // Among comments, blank lines and other directives, after a byte-order mark.
  EXPECT_EQ(parse("\xEF\xBB\xBF# c\n\n%YAML 1.2\n" + tagDirectives(101)).status.message(),
            "104:1: more than 100 %TAG directives in one document");
  // Those of later documents are never read.
  EXPECT_TRUE(parse("a: 1\n...\n" + tagDirectives(1000)).status.ok());
}

// The library's time grows with the square of a directive's length.
TEST(YamlReaderTest, DirectiveLengthIsBounded) {
  auto directive = [](size_t length) { return "%FOO " + std::string(length - 5, 'x') + "\n"; };
  EXPECT_TRUE(parse(directive(1024) + "---\na: 1\n").status.ok());
  EXPECT_EQ(parse(directive(1025) + "---\na: 1\n").status.message(),
            "1:1: a directive longer than 1024 bytes");
  // Any directive, after comments and other directives, ending in CRLF.
  std::string tag = "%TAG !e! tag:" + std::string(1010, 'e') + ":";  // 1024 bytes
  EXPECT_TRUE(parse(tag + "\r\n---\na: !e!x 1\n").status.ok());
  EXPECT_EQ(parse("# c\r\n%YAML 1.2\r\n" + tag + "e\r\n---\na: 1\n").status.message(),
            "3:1: a directive longer than 1024 bytes");
  // 80,000 bytes fail at once, where the library took seconds.
  EXPECT_EQ(parse(directive(80000) + "---\na: 1\n").status.message(),
            "1:1: a directive longer than 1024 bytes");
}

// Folding while reading gives what folding afterwards gives, also where a
// merge key makes the reader fall back to keys as written.
TEST(YamlReaderTest, FoldedKeysMatchFoldingAfterwards) {
  const std::string cases[] = {
      "Defaults:\n  DEV: {Host: a, 1: b, True: c, ~: d, 2024-01-31: e}\n  dev: lower\n",
      "A: &a {X: 1, x: 2}\nB: [*a, {Y: *a}]\n",
      "base: &b {Host: a}\ns:\n  <<: *b\n  host: b\n",
      "base: &b {Host: a}\ns:\n  !!merge m: *b\n  host: b\n",
      "base: &b {Host: a}\ns:\n  !!merge m: 1\n",
      // A dropped null key among keys that fold, before and after them.
      "A: 1\n~: x\nB: 2\nb: 3\n",
      "~: x\nKey: 1\nkey: 2\ns: {K: {Q: 1, q: 2}, k: 3}\n",
  };
  for (const std::string& text : cases) {
    Tree folded(SourceBuffer::Copy(text));
    base::Status folded_status = ReadYaml(&folded, YamlKeys::kFoldedUnlessMerging);
    Parsed later = parse(text);
    EXPECT_EQ(folded_status.message(), later.status.message()) << text;
    FoldKeys(later.tree.get(), &later.tree->root(), FoldInto::kListsToo);
    std::string expected = testing::Dump(later.tree->root());
    if (text.find("<<") == std::string::npos && text.find("merge") == std::string::npos) {
      EXPECT_EQ(testing::Dump(folded.root()), expected) << text;  // folded already
    }
    // The store's pass over the result: nothing left to change, or the
    // merging file's keys as written.
    FoldKeys(&folded, &folded.root(), FoldInto::kListsToo);
    EXPECT_EQ(testing::Dump(folded.root()), expected) << text;
  }
}

TEST(YamlReaderTest, AliasesShareTheAnchoredNode) {
  Parsed parsed = parse("a: &a {x: [1, 2]}\nb: *a\n");
  ASSERT_TRUE(parsed.status.ok()) << parsed.status.message();
  const Node* a = parsed.tree->root().Find("a");
  const Node* b = parsed.tree->root().Find("b");
  EXPECT_EQ(a->entries().data(), b->entries().data());
}

// A read of `text` that releases the source behind it in page-sized steps.
Parsed parseReleasing(const std::string& text, YamlKeys keys) {
  Parsed released{base::Status(), std::make_unique<Tree>(SourceBuffer::Copy(text))};
  released.status = ReadYaml(released.tree.get(), keys, /*release_from=*/1);
  return released;
}

bool inSource(const Tree& tree, std::string_view text) {
  std::string_view source = tree.source();
  return text.data() >= source.data() && text.data() < source.data() + source.size();
}

// A source of many pages read the way large files are (every text copied,
// the source released behind the reader) gives the same tree as the
// view-keeping read, every scalar form and anchored key included.
TEST(YamlReaderTest, ReleasingTheSourceKeepsTheTree) {
  std::string text = "Top:\n";
  for (int i = 0; i < 5000; ++i) {
    std::string n = std::to_string(i);
    text += "  Key_" + n + ":\n    plain: text " + n + "\n    quoted: 'it''s " + n +
            "'\n    escaped: \"tab\\t" + n + "\"\n    block: |\n      line " + n + "\n    &k" + n +
            " Anchored: [" + n + ", " + n + ".5, true]\n    " + n + ": number key\n    again: *k" +
            n + "\n";
  }
  text += "last: ~\n";
  for (YamlKeys keys : {YamlKeys::kAsWritten, YamlKeys::kFoldedUnlessMerging}) {
    Tree kept(SourceBuffer::Copy(text));
    ASSERT_TRUE(ReadYaml(&kept, keys).ok());
    Parsed released = parseReleasing(text, keys);
    ASSERT_TRUE(released.status.ok()) << released.status.message();
    EXPECT_EQ(testing::Dump(released.tree->root()), testing::Dump(kept.root()));
    const Node& first = released.tree->root().entries()[0].value.entries()[0].value;
    EXPECT_EQ(first.Find("plain")->text(), "text 0");
    EXPECT_FALSE(inSource(*released.tree, first.Find("plain")->text()));
    EXPECT_FALSE(inSource(*released.tree, first.entries()[0].key.text()));
    // The source has gone back to the system and reads as zero, up to its
    // last partial page.
    EXPECT_EQ(released.tree->source()[text.size() / 2], '\0');
    EXPECT_EQ(released.tree->source()[text.size() - 6000], '\0');
  }
}

// A repeated key fails at the key, before any fault of its value, whether
// the library's syntax error or the reader's own, in a small map, in a map
// with an index (more than kSmallMap keys) and with the source released.
TEST(YamlReaderTest, RepeatedKeyFailsBeforeItsValue) {
  const std::pair<std::string, std::string> values[] = {
      {"a: [1, 2\n", "2:1"},    // no closing bracket
      {"a: \"x\n", "2:1"},      // no closing quote
      {"a: @x\n", "2:1"},       // a plain scalar cannot start with "@"
      {"a: b: c\n", "2:1"},     // a mapping where a plain value goes on
      {"a: *nope\n", "2:1"},    // an alias naming no anchor
      {"a: !!int x\n", "2:1"},  // not a whole number
      {"a: \"\\q\"\n", "2:1"},  // a bad escape
      {"? a\n: [x\n", "2:3"},   // an explicit key
  };
  std::string many;
  for (int i = 0; i < 80; ++i) many += "k" + std::to_string(i) + ": v\n";
  for (const auto& [value, at] : values) {
    expectRejected("a: 1\n" + value, at + ": repeated key \"a\"");
    const int line = std::stoi(at.substr(0, at.find(':'))) + 80;
    const std::string far = std::to_string(line) + at.substr(at.find(':'));
    expectRejected(many + "a: 1\n" + value, far + ": repeated key \"a\"");
    Parsed released = parseReleasing(many + "a: 1\n" + value, YamlKeys::kFoldedUnlessMerging);
    EXPECT_EQ(released.status.message(), far + ": repeated key \"a\"") << value;
  }
  // In a nested map too, with its value's fault in a flow collection.
  expectRejected("s:\n  b: 1\n  b: {c: [\n", "3:3: repeated key \"b\"");
}

// Faults far into a released source still name the exact line and column,
// the library's as the reader's, with any kind of line break before them.
TEST(YamlReaderTest, ReleasingTheSourceKeepsFaultPositions) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "k" + std::to_string(i) + ": \"v\"\n";
  std::string crlf_body;
  for (int i = 0; i < 5000; ++i) crlf_body += "k" + std::to_string(i) + ": v\r\n";
  std::string cr_body;
  // Lone "\r" breaks, with a "\n" now and then for the release to stop at.
  for (int i = 0; i < 5000; ++i) cr_body += "k" + std::to_string(i) + (i % 8 ? ": v\r" : ": v\n");
  const std::string cases[] = {
      body + "bad: [x\n",                                   // the library's, at the end
      body + "k7: again\n",                                 // the reader's repeated key
      body + "s: \"\\q\"\n",                                // a bad escape
      body + "deep:\n  é: 1\n  é: 2\n",                     // after a character of two bytes
      crlf_body + "k1: again\r\n",                          // after "\r\n" breaks
      crlf_body + "bad: b: c\r\nmore: x\r\n",               // the library's, inside a line
      cr_body + "k1: again\r",                              // after lone "\r" breaks
      cr_body + "bad: b: c\rmore: x\r",                     // the library's, after them
      "a: [" + std::string(100000, ' ') + "b, c: d: e]\n",  // one long line
  };
  for (const std::string& text : cases) {
    for (YamlKeys keys : {YamlKeys::kAsWritten, YamlKeys::kFoldedUnlessMerging}) {
      Tree kept(SourceBuffer::Copy(text));
      base::Status kept_status = ReadYaml(&kept, keys);
      ASSERT_FALSE(kept_status.ok()) << text.substr(text.size() - 20);
      Parsed released = parseReleasing(text, keys);
      EXPECT_EQ(released.status.message(), kept_status.message());
    }
  }
}

// A file of few long texts has a small tree: releasing its source would
// only copy the texts, so it keeps the source and views them.
TEST(YamlReaderTest, LongTextsKeepTheSource) {
  std::string text;
  for (int i = 0; i < 50; ++i) {
    text += "k" + std::to_string(i) + ": \"" + std::string(2000, 'a' + i % 26) + "\"\n";
  }
  Parsed released = parseReleasing(text, YamlKeys::kFoldedUnlessMerging);
  ASSERT_TRUE(released.status.ok()) << released.status.message();
  EXPECT_EQ(released.tree->source()[text.size() / 2], text[text.size() / 2]);
  EXPECT_TRUE(inSource(*released.tree, released.tree->root().Find("k40")->text()));
  EXPECT_EQ(released.tree->root().Find("k40")->text(), std::string(2000, 'a' + 40 % 26));
}

// A file that may hold merge keys ("<<" or a tag) may need a second read or a
// fault at the start of a mapping long passed: its source stays.
TEST(YamlReaderTest, MergeKeysKeepTheSource) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "k" + std::to_string(i) + ": v\n";
  for (const std::string& text :
       {body + "base: &b {x: 1}\ns:\n  <<: *b\n", body + "base: &b {x: 1}\ns:\n  !!merge m: *b\n",
        body + "t: !!str 1\n"}) {
    Parsed released = parseReleasing(text, YamlKeys::kFoldedUnlessMerging);
    ASSERT_TRUE(released.status.ok()) << released.status.message();
    EXPECT_EQ(released.tree->source()[text.size() / 2], text[text.size() / 2]);
    Parsed kept = parse(text);
    FoldKeys(kept.tree.get(), &kept.tree->root(), FoldInto::kListsToo);
    EXPECT_EQ(testing::Dump(released.tree->root()), testing::Dump(kept.tree->root()));
  }
}

}  // namespace
}  // namespace quillet::configstore
