/*
 * Runs the properties reader on small in-memory texts and compares the dumped tree, or the fault
 * with its line and column, with what is written beside each input. Most tests are tables of rows
 * run through one parsing helper, so a new rule of the syntax usually needs just a new row. The
 * others build inputs too long to write out: chains of references, values that double and very
 * deep keys, which probe the reader's limits from one or both sides. Key folding, custom
 * delimiters and environment variables have tests of their own, because they need other options
 * than the plain helper passes.
 */
#include "configstore/properties_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "configstore/expansion_budget.h"
#include "configstore/fold.h"
#include "configstore/tree_builder.h"
#include "reader_test_support.h"
#include "tree_dump.h"

namespace quillet::configstore {
namespace {

using testing::Variables;
using Parsed = testing::ParsedTree;

// With no variables given, a reference to a name that is no key of the file expands to empty text.
// ReadText's last argument, which the folding test sets to true, stays at its default here.
Parsed parse(std::string_view text, const Variables& variables = {}) {
  return testing::ReadText(ReadProperties, text, variables);
}

struct Case {
  const char* name;
  std::string in;
  std::string out;  // the dumped tree, or the fault
};

TEST(PropertiesReaderTest, Accepts) {
  const Case cases[] = {
      {"Empty", "", "{}"},
      {"EqualsSign", "a=1", R"({a:"1"})"},
      {"ColonAndBlanks", "a : 1\nb:2\nc 3\nd\t\f=\t4", R"({a:"1",b:"2",c:"3",d:"4"})"},
      {"OnlyOneSeparatorSkipped", "a==1\nb = :2", R"({a:"=1",b:":2"})"},
      {"TrailingBlanksKept", "a=1 \t", "{a:\"1 \t\"}"},
      {"KeyWithoutValue", "a\nb=\n  c  ", R"({a:"",b:"",c:""})"},
      {"EmptyKey", "=x", R"({:"x"})"},
      {"CommentsAndBlankLines", "# c\n! c\n   # indented\n\n \t\na=1\n#b=2", R"({a:"1"})"},
      {"HashInsideValue", "a=x#y!z", R"({a:"x#y!z"})"},
      {"EveryLineEnd", "a=1\rb=2\r\nc=3\n", R"({a:"1",b:"2",c:"3"})"},
      {"ContinuationSkipsLeadingBlanks", "a=one\\\n    two\\\r\n\tthree", R"({a:"onetwothree"})"},
      {"ContinuationAfterCarriageReturn", "a=x\\\r  y\nb=2", R"({a:"xy",b:"2"})"},
      {"ContinuationIntoEmptyLineEnds", "a=x\\\n\nb=2", R"({a:"x",b:"2"})"},
      {"ContinuationIntoBlankLineEnds", "a=x\\\n  \nb=2", R"({a:"x",b:"2"})"},
      {"ContinuationIntoEndOfFile", "a=x\\\n", R"({a:"x"})"},
      {"ContinuedLineIsNoComment", "a=x\\\n  #y", R"({a:"x#y"})"},
      {"CommentDoesNotContinue", "#c\\\na=1", R"({a:"1"})"},
      {"ContinuedKey", "ke\\\n  y=v", R"({key:"v"})"},
      {"EvenBackslashesDoNotContinue", "a=x\\\\\nb=2", "{a:\"x\\\",b:\"2\"}"},
      {"Escapes", R"(a=\t\n\r\f\b\\\=\:\ \#)", "{a:\"\t\n\r\fb\\=: #\"}"},
      {"EscapedTerminatorsInKey", R"(a\ b\=c\:d=1)", R"({a b=c:d:"1"})"},
      {"UnicodeEscapes", R"(a=\u0041\u00e9\u20AC)", R"({a:"Aé€"})"},
      {"UnicodeEscapeInKey", R"(\u006By=v)", R"({ky:"v"})"},
      {"SurrogatePair", R"(a=\ud83d\ude00)", R"({a:"😀"})"},
      {"LoneSurrogates", R"(a=\ud83dx\ude00)", "{a:\"\uFFFDx\uFFFD\"}"},
      {"ByteOrderMarkSkipped",
       "\xEF\xBB\xBF"
       "a=1",
       R"({a:"1"})"},
      {"RawUtf8", "k\xC3\xA9=\xE2\x82\xAC", "{k\xC3\xA9:\"\xE2\x82\xAC\"}"},
      {"DottedKeyNests", "a.b.c=1", R"({a:{b:{c:"1"}}})"},
      {"EscapedDelimiterStillSplits", "a\\.b=1\na.c=2", R"({a:{b:"1",c:"2"}})"},
      {"SiblingsShareMaps", "a.b=1\nx=2\na.c=3", R"({a:{b:"1",c:"3"},x:"2"})"},
      {"EmptyElements", "a..b=1\n.=2", R"({a:{:{b:"1"}},:{:"2"}})"},
      {"RepeatedKeyKeepsFirstPlace", "a=1\nb=2\na=3", R"({a:"3",b:"2"})"},
      {"LaterKeyReplacesMap", "a.b=1\na=2", R"({a:"2"})"},
      {"PathReplacesText", "a=1\na.b=2", R"({a:{b:"2"}})"},
      {"KeysInOrderOfFirstAppearance", "a.b=1\na=2\na.b=3", R"({a:"2"})"},
      {"Reference", "a=x\nb=<${a}>", R"({a:"x",b:"<x>"})"},
      {"ForwardReference", "b=${a}${a}\na=x", R"({b:"xx",a:"x"})"},
      {"NestedReferences", "a=${b}1\nb=${c}2\nc=3", R"({a:"321",b:"32",c:"3"})"},
      {"ReferenceToDottedKey", "a.b=x\nc=${a.b}", R"({a:{b:"x"},c:"x"})"},
      {"ReferenceSeesLaterValue", "a=1\nb=${a}\na=2", R"({a:"2",b:"2"})"},
      {"MissingReferenceIsEmpty", "a=<${gone}>", R"({a:"<>"})"},
      {"NotReferences", "a=$b {c} $ {d} $", R"({a:"$b {c} $ {d} $"})"},
      {"EscapedDollarStillRefers", "a=x\nb=\\${a}", R"({a:"x",b:"x"})"},
      {"ReferenceFromEscapes", "a=x\nb=\\u0024{a}", R"({a:"x",b:"x"})"},
  };
  for (const Case& c : cases) {
    Parsed parsed = parse(c.in);
    // A failed row does not end the loop, so one run shows the outcome of the whole table; the
    // name tells the rows apart.
    EXPECT_TRUE(parsed.status.ok()) << c.name << ": " << parsed.status.message();
    EXPECT_EQ(testing::Dump(parsed.tree->root()), c.out) << c.name;
  }
}

TEST(PropertiesReaderTest, Rejects) {
  const Case cases[] = {
      {"BackslashAtEndOfFile", "a=b\\", "1:4: backslash at the end of the file"},
      {"LoneBackslash", "\\", "1:1: backslash at the end of the file"},
      {"BackslashAtEndOfContinuation", "a=b\\\n  c\\", "2:4: backslash at the end of the file"},
      {"ShortUnicodeEscape", "a=\\u12", "1:3: malformed \\uXXXX escape"},
      {"NonHexUnicodeEscape", "a=x\\u12G4", "1:4: malformed \\uXXXX escape"},
      {"MalformedEscapeInKey", "\\uzzzz=1", "1:1: malformed \\uXXXX escape"},
      {"MalformedEscapeOnContinuedLine", "a=x\\\n  y\\u1", "2:4: malformed \\uXXXX escape"},
      {"UnclosedReference", "a=1\nb=${a", "2:1: reference without closing \"}\""},
      {"SelfReference", "a=${a}", "1:1: circular reference to \"a\""},
      {"CircularReference", "a=${b}\nb=x${c}\nc=${a}", "3:1: circular reference to \"a\""},
      {"BadReferenceInUnusedValue", "a=1\n\nb=${", "3:1: reference without closing \"}\""},
      // Columns count from the start of the physical line.
      {"FaultAfterLeadingBlanks", "x=1\n \t\fb=${", "2:4: reference without closing \"}\""},
      {"FaultAfterCarriageReturn", "x=1\r  b=${", "2:3: reference without closing \"}\""},
      {"ByteOrderMarkCountsInColumns",
       "\xEF\xBB\xBF"
       "b=${",
       "1:4: reference without closing \"}\""},
      {"FaultOnLineAfterContinuation", "a=x\\\n y\n  b=${", "3:3: reference without closing \"}\""},
  };
  for (const Case& c : cases) {
    Parsed parsed = parse(c.in);
    EXPECT_EQ(parsed.status.message(), c.out) << c.name;
  }
}

// A line without a backslash is scanned apart from one with a backslash: the
// same line spelled with needless escapes must give the same tree, or the
// same fault at the same place.
TEST(PropertiesReaderTest, PlainAndEscapedSpellingsAgree) {
  // The left spelling goes through scanPlain, while the right one has at least one line that falls
  // back to scanEscaped. The escaped letters must not be t, n, r, f or u: "\k" decodes to "k", but
  // "\t" would become a tab and change the text.
  const std::pair<std::string_view, std::string_view> spellings[] = {
      {"a.b=x y", "a\\.b=x\\ y"},
      {"k : v \t", "k : \\v\\ \t"},
      {"\f k=${r}\nr=1", "\f \\k=\\${r}\nr=1"},
      {"a=1\rb=2\r\nc", "a=\\1\rb=\\2\r\n\\c"},
      {"\xEF\xBB\xBF"
       "a=x",
       "\xEF\xBB\xBF"
       "\\a=x"},
      {"x=1\n  b=${", "x=1\n  \\b=${"},
      {"a=$\nb=x$", "a=\\$\nb=x\\$"},
  };
  for (const auto& [plain, escaped] : spellings) {
    Parsed from_plain = parse(plain);
    Parsed from_escaped = parse(escaped);
    EXPECT_EQ(from_plain.status.message(), from_escaped.status.message()) << escaped;
    // A tree may be partly filled after a fault, so for the row with the unclosed reference the
    // equal messages are the whole check.
    if (from_plain.status.ok() && from_escaped.status.ok()) {
      EXPECT_EQ(testing::Dump(from_plain.tree->root()), testing::Dump(from_escaped.tree->root()))
          << escaped;
    }
  }
}

// k0=${k1}, k1=${k2}, ..., the last key holding plain text: `references`
// nested references, the keys in file order or reversed.
std::string referenceChain(int references, bool reversed) {
  // The plain-text key takes the slot after the last reference, so `references` can be at most 99.
  std::string lines[100];
  for (int i = 0; i < references; ++i) {
    lines[i].append("k").append(std::to_string(i)).append("=${k");
    lines[i].append(std::to_string(i + 1)).append("}\n");
  }
  // This key holds no reference and has height 0; the key before it gets height 1, and k0 gets
  // `references`.
  lines[references].append("k").append(std::to_string(references)).append("=end\n");
  std::string text;
  // In file order, expanding k0 recurses down the whole chain. Reversed, each key's target is
  // already expanded when the key is reached, so the depth stays at 0.
  for (int i = 0; i <= references; ++i) text += lines[reversed ? references - i : i];
  return text;
}

TEST(PropertiesReaderTest, ChainOf64NestedReferencesFails) {
  // With 64 references k63 gets height 1, k62 gets 2 and k0 gets 64, which fails; with 63, k0
  // stops at 63 and passes. The reversed order can be caught by the stored heights alone, since no
  // recursion builds up there.
  for (bool reversed : {false, true}) {
    Parsed accepted = parse(referenceChain(63, reversed));
    ASSERT_TRUE(accepted.status.ok()) << accepted.status.message();
    EXPECT_EQ(accepted.tree->root().Find("k0")->text(), "end");
    // Remembered values must not shorten the chain that is counted.
    Parsed rejected = parse(referenceChain(64, reversed));
    EXPECT_FALSE(rejected.status.ok()) << reversed;
    EXPECT_NE(rejected.status.message().find("64 nested references"), std::string::npos)
        << rejected.status.message();
  }
}

TEST(PropertiesReaderTest, ReferencesReadTheEnvironmentAfterTheFile) {
  // "a" is also a key in some of the files below, to show which source wins, and CHAIN holds
  // references itself.
  const Variables variables = {
      {"HOME", "/home/env"}, {"a", "from-env"}, {"CHAIN", "${a}+${HOME}"}, {"EMPTY", ""}};
  // References inside a variable look in the file first as well: CHAIN gives "file" for ${a}, then
  // "+", then HOME's text. An empty variable and an unset one give the same result.
  const Case cases[] = {
      {"MissingKeyTakesVariable", "h=${HOME}", R"({h:"/home/env"})"},
      {"KeyWinsOverVariable", "a=file\nb=${a}", R"({a:"file",b:"file"})"},
      {"VariableIsExpandedInTurn", "a=file\nc=${CHAIN}", R"({a:"file",c:"file+/home/env"})"},
      {"EmptyVariable", "e=<${EMPTY}>", R"({e:"<>"})"},
      {"UnsetVariable", "u=<${UNSET}>", R"({u:"<>"})"},
  };
  for (const Case& c : cases) {
    Parsed parsed = parse(c.in, variables);
    EXPECT_TRUE(parsed.status.ok()) << c.name << ": " << parsed.status.message();
    EXPECT_EQ(testing::Dump(parsed.tree->root()), c.out) << c.name;
  }
  Parsed circular = parse("x=${LOOP}", {{"LOOP", "${LOOP}"}});
  EXPECT_EQ(circular.status.message(), "1:1: circular reference to \"LOOP\"");
  Parsed unclosed = parse("x=1\ny=${OPEN}", {{"OPEN", "${x"}});
  EXPECT_EQ(unclosed.status.message(), "2:1: reference without closing \"}\"");
}

TEST(PropertiesReaderTest, ValueThatIsOneReferenceSharesTheText) {
  Parsed parsed = parse("long=" + std::string(1000, 'x') + "\na=${long}\nb=${a}");
  ASSERT_TRUE(parsed.status.ok());
  const Node& root = parsed.tree->root();
  // Compares addresses, since equal text would also pass if the reader had copied it. b takes its
  // view from a, which took it from `long`.
  EXPECT_EQ(root.Find("b")->text().data(), root.Find("long")->text().data());
}

// v0 has 65536 bytes and each later value is twice the one before, so v39 would need 2^55 bytes.
// The longest chain has 39 references, below the limit of 64, so it is the budget that must stop
// the expansion.
TEST(PropertiesReaderTest, DoublingReferencesRunOutOfBudget) {
  std::string text = "v0=" + std::string(1 << 16, 'x') + "\n";
  for (int i = 1; i < 40; ++i) {
    std::string previous = std::string("${v").append(std::to_string(i - 1)).append("}");
    text.append("v").append(std::to_string(i)).append("=").append(previous).append(previous);
    text.append("\n");
  }
  Parsed parsed = parse(text);
  // Looks for the text alone, because the key at which the budget runs out depends on its size.
  EXPECT_NE(parsed.status.message().find(kExpansionTooLarge), std::string::npos)
      << parsed.status.message();
}

// A key of `elements` path elements, all "k", with the value v.
std::string deepKey(size_t elements) {
  std::string key = "k";
  // Starts at 1 because the first element is already there; asking for 0 elements still gives one.
  for (size_t i = 1; i < elements; ++i) key += ".k";
  return key + "=v";
}

TEST(PropertiesReaderTest, KeyOf10000ElementsNestsWithoutRecursion) {
  Parsed parsed = parse(deepKey(kMaxDepth));
  ASSERT_TRUE(parsed.status.ok()) << parsed.status.message();
  const Node* node = &parsed.tree->root();
  size_t maps = 0;
  // The root counts as a map too: a key of three elements gives the root, k and k.k as maps and
  // text at k.k.k, so the number of maps equals the number of elements.
  while (node->IsMap()) {
    ASSERT_EQ(node->size(), 1u);
    node = node->Find("k");
    ++maps;
  }
  EXPECT_EQ(maps, kMaxDepth);
  EXPECT_EQ(node->text(), "v");

  // One element more passes the limit. The line before it makes the expected position 2:1, which
  // shows that the fault names the deep key's own line.
  Parsed deeper = parse("a=1\n" + deepKey(kMaxDepth + 1));
  EXPECT_EQ(deeper.status.message(), "2:1: key nests maps deeper than 10000 levels");
}

TEST(PropertiesReaderTest, KeysSplitOnTheGivenDelimiter) {
  // On lines without a backslash, a one-byte delimiter that cannot end a key is split on during
  // the scan; longer and empty ones go through SplitKeyInto afterwards. "--" must match whole, so
  // "b-c" stays one element, and an empty delimiter leaves keys unsplit.
  const struct {
    std::string_view delimiter;
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"/", "a/b.c=1\nx=2", R"({a:{b.c:"1"},x:"2"})"},
      {"--", "a--b-c=1\nx--=2", R"({a:{b-c:"1"},x:{:"2"}})"},
      {"", "a.b=1", R"({a.b:"1"})"},
      // A delimiter that ends a key splits only a key that escapes it.
      {"=", "a=b=1\nc\\=d=2", R"({a:"b=1",c:{d:"2"}})"},
  };
  for (const auto& c : cases) {
    Tree tree(SourceBuffer::Copy(c.in));
    // The environment option stays at its default, which these rows do not depend on, as none
    // holds a reference.
    ReaderOptions options;
    options.key_delimiter = c.delimiter;
    ASSERT_TRUE(ReadProperties(&tree, options).ok()) << c.in;
    EXPECT_EQ(testing::Dump(tree.root()), c.out) << c.in;
  }
}

// The store reads with options.fold_keys: keys are folded while the tree is
// built, after references have found the keys as written.
TEST(PropertiesReaderTest, FoldingKeysGivesTheFoldedTree) {
  const Variables variables = {{"HOME", "/home/env"}, {"Up", "${App.Name}"}};
  // Lookups see keys as written even where folding later merges them: with A=1 and a=2, "${a}${A}"
  // gives "21". A listed value can also be replaced before expansion starts: "a=${zz" would fail
  // as unclosed, but the later "a=plain" marks the entry as expanded, so it is skipped.
  const Case cases[] = {
      {"GroupedWithoutReferences", "App.Name=x\nApp.Port=1\nb.C=2",
       R"({app:{name:"x",port:"1"},b:{c:"2"}})"},
      {"KeysThatFoldTogether", "A=1\na=2\nB=3\nB=4", R"({a:"1",b:"4"})"},
      {"PathsThatFoldTogether", "a.B=1\nA.b=2\nA.c=3", R"({a:{b:"2",c:"3"}})"},
      {"ReferenceToAKeyWithCapitals", "App.Name=x\nref=<${App.Name}>",
       R"({app:{name:"x"},ref:"<x>"})"},
      {"ReferenceByTheFoldedNameIsNoKey", "App.Name=x\nref=<${app.name}>",
       R"({app:{name:"x"},ref:"<>"})"},
      {"ReferenceThroughTheEnvironment", "App.Name=x\nref=${Up}/${HOME}",
       R"({app:{name:"x"},ref:"x//home/env"})"},
      {"ReferenceInAFileReadByTheList", "a.x=1\nB=2\na.Y=${a.x}${B}",
       R"({a:{x:"1",y:"12"},b:"2"})"},
      {"ReferenceWrittenAsAnEscape", "K=v\nr=\\u0024{K}", R"({k:"v",r:"v"})"},
      {"DollarWithoutReference", "timeoutMs=1\nx=$y", R"({timeoutms:"1",x:"$y"})"},
      {"RepeatedReferringKey", "a=${b}\nb=1\na=${b}${b}", R"({a:"11",b:"1"})"},
      {"ReferenceBesideKeysWithCapitals", "a.b=1\nX.y=2\nr=${a.b}${X.y}",
       R"({a:{b:"1"},x:{y:"2"},r:"12"})"},
      {"RepeatedKeyWithCapitals", "Key=1\nKey=2\nr=${Key}", R"({key:"2",r:"2"})"},
      {"ReferenceWhereKeysFoldTogether", "A=1\na=2\nr=${a}${A}", R"({a:"1",r:"21"})"},
      {"RepeatedKeyLosesItsReference", "a=${zz\nb=1\na=plain", R"({a:"plain",b:"1"})"},
  };
  for (const Case& c : cases) {
    Parsed folded = testing::ReadText(ReadProperties, c.in, variables, true);
    // Unlike the loop in Accepts, a fault here ends the test at once, before any tree is dumped.
    ASSERT_TRUE(folded.status.ok()) << c.name << ": " << folded.status.message();
    EXPECT_EQ(testing::Dump(folded.tree->root()), c.out) << c.name;
  }
  // Faults are those of keys as written.
  const std::pair<std::string_view, std::string_view> faults[] = {
      {"A=${B}\nB=${A}", "2:1: circular reference to \"A\""},
      {"x=1\ny=${", "2:1: reference without closing \"}\""},
      {"a=\\u12", "1:3: malformed \\uXXXX escape"},
  };
  // The circular row expects "A" with its capital, and the position of B, whose reference closes
  // the circle.
  for (const auto& [in, message] : faults) {
    EXPECT_EQ(testing::ReadText(ReadProperties, in, {}, true).status.message(), message) << in;
  }
}

}  // namespace
}  // namespace quillet::configstore
