/*
 * Checks the dotenv reader from the outside: text goes in through parse(), and either the dumped
 * tree or the whole error message is compared. Most tests are tables of Case rows. Rows that must
 * succeed go through expectAccepted(), while the failure tests call parse() and compare the
 * message themselves. The remaining tests look at what a dump cannot show, such as shared storage,
 * or build inputs too long to write out, for the line limit and the expansion budget. The folding
 * test calls the reader directly, because parse() has no parameter for folding.
 */
#include "configstore/dotenv_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "configstore/expansion_budget.h"
#include "reader_test_support.h"
#include "tree_dump.h"

namespace quillet::configstore {
namespace {

using testing::Variables;
using Parsed = testing::ParsedTree;

Parsed parse(std::string_view text, const Variables& variables = {}) {
  return testing::ReadText(ReadDotenv, text, variables);
}

// The strings own their bytes because some inputs are built at run time and UTF-16 ones hold zero
// bytes, which a plain C string would end at.
struct Case {
  const char* name;
  std::string in;
  std::string out;  // the dumped tree, or the fault
};

// Both checks are EXPECT, so after a failed read the dump still shows how far the root was filled.
void expectAccepted(const Case& c, const Variables& variables = {}) {
  Parsed parsed = parse(c.in, variables);
  EXPECT_TRUE(parsed.status.ok()) << c.name << ": " << parsed.status.message();
  // The expected dumps carry text unescaped: empty text reads "" and a value of one double quote
  // reads """, so line feeds and inner quotes stand in them as they are.
  EXPECT_EQ(testing::Dump(parsed.tree->root()), c.out) << c.name;
}

TEST(DotenvReaderTest, Accepts) {
  // In raw strings \n is a backslash and an n, as the file would hold them; in ordinary literals
  // it is a real line end. Where a case turns on escapes, the kind of literal is part of the test.
  const Case cases[] = {
      {"Empty", "", "{}"},
      {"Plain", "A=1", R"({A:"1"})"},
      {"BlanksAroundEquals", "A = 1\nB\t=\t2\n  C=3  ", R"({A:"1",B:"2",C:"3"})"},
      {"ColonAndBlank", "A: 1\nB:\t2", R"({A:"1",B:"2"})"},
      {"ExportPrefix", "export A=1\nexport \t B: 2", R"({A:"1",B:"2"})"},
      {"ExportIsAlsoAKey", "export=1\nexport = 2", R"({export:"2"})"},
      {"DottedKeyIsFlat", "a.b_C9=1", R"({a.b_C9:"1"})"},
      {"EmptyValues", "A=\nB=   # note\nC=''\nD=\"\"", R"({A:"",B:"",C:"",D:""})"},
      {"CommentsAndBlankLines", "# c\n\n  # indented\n \t\nA=1 # note\nB=2#tight",
       R"({A:"1",B:"2"})"},
      {"EveryLineEnd", "A=1\rB=2\r\nC=3\n", R"({A:"1",B:"2",C:"3"})"},
      {"ByteOrderMarkSkipped",
       "\xEF\xBB\xBF"
       "A=1",
       R"({A:"1"})"},
      {"RepeatedKeyTakesLaterValue", "A=1\nB=2\nA=3", R"({A:"3",B:"2"})"},
      {"SingleQuotesAreLiteral", R"(A='a\nb $HOME # x')", R"({A:"a\nb $HOME # x"})"},
      {"DoubleQuotesKeepHash", R"(A="x # y" # note)", R"({A:"x # y"})"},
      {"DoubleQuoteEscapes", R"(A="a\nb\rc\td\"e\\f")", "{A:\"a\nb\rctd\"e\\f\"}"},
      {"UnquotedHasNoEscapes", R"(A=a\nb)", R"({A:"a\nb"})"},
      {"TextAfterClosingQuoteIsUnquoted", R"(A="x"y)", R"({A:""x"y"})"},
      {"UnquotedKeepsInnerQuotes", R"(A=it's "so")", R"({A:"it's "so""})"},
      {"MultiLineDoubleQuoted", "A=\"one\n  two\"\nB=2", "{A:\"one\n  two\",B:\"2\"}"},
      {"MultiLineSingleQuoted", "A='one\r\n#two\r\n' # c\r\nB=2", "{A:\"one\n#two\n\",B:\"2\"}"},
      {"MultiLineAfterEscapedQuote", "A=\"x\\\"\ny\"", "{A:\"x\"\ny\"}"},
      {"UnquotedUrlFragmentIsCut", "URL=http://h/p#frag", R"({URL:"http://h/p"})"},
      {"QuotedSemicolon", R"(A="a;b")", R"({A:"a;b"})"},
      {"QuotedThenBlanksAndLineEnd", "a.b=\"x y\" \t\rc='z' \n", R"({a.b:"x y",c:"z"})"},
      {"TrailingBlanksOfEveryKindTrimmed", "A=v \t\v\f\nB=w", R"({A:"v",B:"w"})"},
      {"PlainLinesAroundGeneralOnes", "A=1\nexport B=$A\nC=\"'\"\nD='\"'\nE=2",
       R"({A:"1",B:"1",C:"'",D:""",E:"2"})"},
  };
  for (const Case& c : cases) expectAccepted(c);
}

// The UTF-16 form of ASCII text, in either byte order, with its byte-order mark.
std::string utf16(std::string_view ascii, bool big_endian) {
  // The mark holds no zero byte, so it can start from a plain literal. "A" in big-endian order
  // gives FE FF 00 41.
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    // The braces build a two-byte string from a list of characters, which keeps the zero byte.
    out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

TEST(DotenvReaderTest, ConvertsUtf16) {
  for (bool big_endian : {false, true}) {
    expectAccepted({"Utf16", utf16("A=1\r\nB='x y'\n", big_endian), R"({A:"1",B:"x y"})"});
  }
  // é, then the pair for U+1F600, then a lone surrogate, little-endian.
  std::string text = utf16("A=", false) + std::string("\xE9\x00\x3D\xD8\x00\xDE\x00\xD8", 8);
  // D83D and DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. D800 has no second half
  // after it, so U+FFFD is expected in its place.
  expectAccepted({"Utf16NonAscii", text, "{A:\"é😀\uFFFD\"}"});
}

TEST(DotenvReaderTest, ExpandsReferences) {
  // EMPTY is set but empty, which tells "is set" apart from "has text": it must still hide the
  // earlier key of that name.
  const Variables variables = {{"HOME", "/home/env"}, {"EMPTY", ""}};
  const Case cases[] = {
      {"Variable", "A=$HOME/x", R"({A:"/home/env/x"})"},
      {"VariableWinsOverEarlierKey", "HOME=/file\nA=${HOME}", R"({HOME:"/file",A:"/home/env"})"},
      {"EmptyVariableStillWins", "EMPTY=file\nA=<$EMPTY>", R"({EMPTY:"file",A:"<>"})"},
      {"EarlierKey", "B=x\nA=$B-${B}", R"({B:"x",A:"x-x"})"},
      {"LaterKeyIsNotSeen", "A=<$B>\nB=x", R"({A:"<>",B:"x"})"},
      {"UnknownIsEmpty", "A=<$GONE>", R"({A:"<>"})"},
      {"LoneBracesConsumed", "B=x\nA=${B|$B}|${B", R"({B:"x",A:"x|x|x"})"},
      {"InDoubleQuotes", "B=x\nA=\"$B\"", R"({B:"x",A:"x"})"},
      {"NotInSingleQuotes", "B=x\nA='$B'", R"({B:"x",A:"$B"})"},
      {"BackslashKeepsReference", "B=x\nA=\\$B \"\\${B}\"", R"({B:"x",A:"$B "${B}""})"},
      {"BackslashKeepsQuotedReference", "B=x\nA=\"\\${B}\"", R"({B:"x",A:"${B}"})"},
      {"NotAName", "a=x\nA=$a $ ${} $-", R"({a:"x",A:"$a $ ${} $-"})"},
      {"DigitsAndUnderscore", "B_2=x\nA=$B_2", R"({B_2:"x",A:"x"})"},
  };
  for (const Case& c : cases) expectAccepted(c, variables);
}

TEST(DotenvReaderTest, ValueThatIsOneReferenceSharesTheText) {
  Parsed parsed = parse("LONG=" + std::string(1000, 'x') + "\nA=$LONG\nB=${A}");
  // Stops the test on failure, since the root may then lack the keys dereferenced below.
  ASSERT_TRUE(parsed.status.ok());
  const Node& root = parsed.tree->root();
  // Compares addresses, not contents, as a copy would have equal text too. B reaches LONG through
  // A, so the sharing must survive a chain of references.
  EXPECT_EQ(root.Find("B")->text().data(), root.Find("LONG")->text().data());
}

TEST(DotenvReaderTest, Rejects) {
  // Columns count from 1 and may lie just past the line's end, as 1:2 for "A". An unclosed value
  // is reported at its opening quote, not where the file ends: 2:4 for the second line B= "x.
  const Case cases[] = {
      {"NoDelimiter", "A", "1:2: expected \"=\" or \":\" after the key"},
      {"ColonWithoutBlank", "A:1", "1:3: \":\" must be followed by white space"},
      {"ColonAtLineEnd", "A:", "1:3: \":\" must be followed by white space"},
      {"BlankBeforeColon", "A : 1", "1:3: expected \"=\" or \":\" after the key"},
      {"ExportWithoutValue", "export A", "1:9: \"export\" names a key without a value"},
      {"ExportWithoutValueButComment", "export A # c",
       "1:10: \"export\" names a key without a value"},
      {"NoKey", "=1", "1:1: expected a key of letters, digits, \"_\" and \".\""},
      {"BadKeyByte", "A-B=1", "1:2: expected \"=\" or \":\" after the key"},
      {"PositionAfterBlanks", "\n  A-B=1", "2:4: expected \"=\" or \":\" after the key"},
      {"UnclosedDouble", "A=1\nB= \"x\ny", "2:4: quoted value is not closed"},
      {"UnclosedSingle", "A='x", "1:3: quoted value is not closed"},
      {"UnclosedByEscapedQuote", "A=\"x\\\"", "1:3: quoted value is not closed"},
  };
  for (const Case& c : cases) {
    Parsed parsed = parse(c.in);
    EXPECT_EQ(parsed.status.message(), c.out) << c.name;
  }
}

// `head`, then `count` bytes `c`, then `tail`.
std::string longLine(std::string_view head, size_t count, char c, std::string_view tail = "") {
  std::string text(head);
  text.append(count, c).append(tail);
  return text;
}

TEST(DotenvReaderTest, PhysicalLineOf65536BytesFails) {
  // "A=" and 65,533 bytes make exactly 65,535, the longest line allowed; the "\r\n" must not count
  // towards it.
  Parsed accepted = parse(longLine("A=", kMaxDotenvLineBytes - 2, 'x', "\r\n"));
  ASSERT_TRUE(accepted.status.ok()) << accepted.status.message();
  EXPECT_EQ(accepted.tree->root().Find("A")->size(), kMaxDotenvLineBytes - 2);

  // The column is that of the first byte over the limit, however long the line is: QuotedValue has
  // 65,539 bytes and still reports 65536. InsideQuotes shows that a value running over lines is
  // measured line by line.
  const Case cases[] = {
      {"Value", longLine("A=", kMaxDotenvLineBytes - 1, 'x'),
       "1:65536: line longer than 65535 bytes"},
      {"Comment", longLine("#", kMaxDotenvLineBytes, ' '), "1:65536: line longer than 65535 bytes"},
      {"Blank", longLine("A=1\n", kMaxDotenvLineBytes + 1, ' '),
       "2:65536: line longer than 65535 bytes"},
      {"QuotedValue", longLine("A=\"", kMaxDotenvLineBytes, 'x', "\""),
       "1:65536: line longer than 65535 bytes"},
      {"InsideQuotes", longLine("A=\"\n", kMaxDotenvLineBytes + 1, 'x', "\""),
       "2:65536: line longer than 65535 bytes"},
  };
  for (const Case& c : cases) {
    Parsed parsed = parse(c.in);
    EXPECT_EQ(parsed.status.message(), c.out) << c.name;
  }
}

TEST(DotenvReaderTest, DoublingReferencesRunOutOfBudget) {
  // 32,768 bytes keep this line under the line limit, so only the budget can fail the file.
  std::string text = "V0=" + std::string(1 << 15, 'x') + "\n";
  // Each value is twice the one before, so V39 would need 2^54 bytes. The source is about 33 KB,
  // so the budget is its 32 MiB minimum; V1 to V9 draw 65,536 * 511 bytes of it, and the 65,536
  // left cannot hold V10.
  for (int i = 1; i < 40; ++i) {
    std::string previous = std::string("$V").append(std::to_string(i - 1));
    text.append("V").append(std::to_string(i)).append("=").append(previous).append(previous);
    text.append("\n");
  }
  Parsed parsed = parse(text);
  // Searches for the text because reader messages begin with a position.
  EXPECT_NE(parsed.status.message().find(kExpansionTooLarge), std::string::npos)
      << parsed.status.message();
}

// The store reads with options.fold_keys: the keys are folded while the map
// is built, by the store's rule also where two keys fold to one.
TEST(DotenvReaderTest, FoldingKeysGivesTheFoldedTree) {
  std::string many;
  std::string many_folded;
  // Forty changing keys exceed the 32 up to which KeyFolder scans its groups, so folding this many
  // there goes through the hash index.
  for (int i = 0; i < 40; ++i) {
    many.append("Key").append(std::to_string(i)).append("=1\n");
    many_folded.append(i == 0 ? "" : ",").append("key").append(std::to_string(i)).append(":\"1\"");
  }
  // Repeats are merged by the key as written before folding decides. In LaterOfTwoChangedWins,
  // FOO=3 updates the first entry, leaving FOO:3 and Foo:2; both change, so the later entry, Foo,
  // wins with 2 although 3 was read last. In ReferencesUseKeysAsWritten, ${A} finds A under its
  // written name, and B then beats the unchanged b.
  const Case cases[] = {
      {"NoCapitals", "a=1\nb.c=2\na=3", R"({a:"3",b.c:"2"})"},
      {"CapitalsFold", "timeoutMs=1\nApp.Name=x", R"({timeoutms:"1",app.name:"x"})"},
      {"SameKeyAgain", "Foo=1\nbar=2\nFoo=3", R"({foo:"3",bar:"2"})"},
      {"ChangedWinsOverUnchanged", "Foo=1\nfoo=2", R"({foo:"1"})"},
      {"ChangedWinsWhenLater", "foo=1\nFoo=2", R"({foo:"2"})"},
      {"LaterOfTwoChangedWins", "FOO=1\nFoo=2\nFOO=3", R"({foo:"2"})"},
      {"ReferencesUseKeysAsWritten", "A=1\nB=${A}\nb=2", R"({a:"1",b:"1"})"},
      {"ManyKeys", many + "x=1", "{" + many_folded + R"(,x:"1"})"},
      {"ManyKeysFoldingTogether", many + "key7=x", "{" + many_folded + "}"},
  };
  for (const Case& c : cases) {
    Parsed folded = testing::ReadText(ReadDotenv, c.in, {}, true);
    ASSERT_TRUE(folded.status.ok()) << c.name << ": " << folded.status.message();
    EXPECT_EQ(testing::Dump(folded.tree->root()), c.out) << c.name;
  }
}

}  // namespace
}  // namespace quillet::configstore
