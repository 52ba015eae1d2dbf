/*
 * Runs ReadRecord and WriteRecord over tables of texts and compares exact fields, written texts
 * and fault messages. Reading is split into texts that succeed, misplaced or missing quotes, and
 * text after the line break that ends a record. Writing is checked against literal text first and
 * then by reading the result back. The single empty field, which does not survive that round trip,
 * has a test of its own.
 */
#include "cli/record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::cli {
namespace {

using Fields = std::vector<std::string>;

struct ReadCase {
  const char* name;
  std::string text;
  Fields fields;
};

TEST(ReadRecordTest, ReadsFields) {
  // Three commas in ",a,,” separate four fields, so empty ones count even at the ends. An empty
  // text gives no fields, while a pair of quotes or a lone line break gives one empty field.
  const ReadCase cases[] = {
      {"EmptyTextGivesNoFields", "", {}},
      {"OneField", "a", {"a"}},
      {"SeveralFields", "a,b,c", {"a", "b", "c"}},
      {"EmptyFieldsKept", ",a,,", {"", "a", "", ""}},
      {"BlanksAroundFieldsKept", " a , b ", {" a ", " b "}},
      {"QuotedComma", "\"x,y\"", {"x,y"}},
      {"DoubledQuoteIsOneQuote", "\"a\"\"b\"", {"a\"b"}},
      {"QuotedEmptyField", "\"\"", {""}},
      {"QuotedLineBreak", "\"a\nb\",c", {"a\nb", "c"}},
      {"QuotedCarriageReturnKept", "\"a\r\nb\"", {"a\r\nb"}},
      {"TrailingLineBreakEndsRecord", "a,b\n", {"a", "b"}},
      {"TrailingCrLfEndsRecord", "a\r\n", {"a"}},
      {"OnlyBlanksAfterLineBreak", "a\n \t\n\r\n", {"a"}},
      {"LoneCarriageReturnIsText", "a\rb", {"a\rb"}},
      {"QuotedFieldBeforeLineBreak", "\"a\"\n", {"a"}},
      {"LineBreakAloneGivesOneEmptyField", "\n", {""}},
      {"NonAsciiBytesKept", "\xc3\xa9,\xff", {"\xc3\xa9", "\xff"}},
  };
  for (const ReadCase& c : cases) {
    // The old content shows whether the reader clears its output: without it, the empty-text case
    // would also pass if the vector were never touched.
    Fields fields = {"stale"};
    base::Status status = ReadRecord(c.text, &fields);
    EXPECT_TRUE(status.ok()) << c.name << ": " << status.message();
    EXPECT_EQ(fields, c.fields) << c.name;
  }
}

struct FaultCase {
  const char* name;
  std::string text;
  std::string message;
};

// The columns are 1-based byte columns of the line where the fault was found.
TEST(ReadRecordTest, ReportsFaultWithLineAndColumn) {
  const std::string bare = "bare \" in non-quoted-field";
  // Covers two faults: a closing quote followed by something other than a comma or line break, and
  // a text that ends inside quotes.
  const std::string quote = "extraneous or missing \" in quoted-field";
  const FaultCase cases[] = {
      {"BareQuoteInField", "a\"b", "parse error on line 1, column 2: " + bare},
      {"BareQuoteAtEndOfField", "ab\"", "parse error on line 1, column 3: " + bare},
      {"BareQuoteInLaterField", "x,y\"z", "parse error on line 1, column 4: " + bare},
      {"QuoteAfterBlankIsBare", " \"a\"", "parse error on line 1, column 2: " + bare},
      {"ColumnsCountBytes", "\xc3\xa9\"", "parse error on line 1, column 3: " + bare},
      {"TextAfterClosingQuote", "\"a\"b", "parse error on line 1, column 3: " + quote},
      {"BlankAfterClosingQuote", "\"a\" ,b", "parse error on line 1, column 3: " + quote},
      {"NeverClosed", "\"abc", "parse error on line 1, column 5: " + quote},
      {"NeverClosedInLaterField", "a,\"bc", "parse error on line 1, column 6: " + quote},
      {"OpeningQuoteAlone", "\"", "parse error on line 1, column 2: " + quote},
      {"NeverClosedBeforeFinalLineBreak", "\"abc\n", "parse error on line 1, column 6: " + quote},
      {"NeverClosedOnSecondLine", "\"a\nbc", "parse error on line 2, column 3: " + quote},
      {"ClosedEarlyOnSecondLine", "\"a\nb\"x", "parse error on line 2, column 2: " + quote},
  };
  for (const FaultCase& c : cases) {
    Fields fields = {"stale"};
    base::Status status = ReadRecord(c.text, &fields);
    EXPECT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.message(), c.message) << c.name;
    // Fields completed before the fault must go too: in x,y"z the x was already whole.
    EXPECT_TRUE(fields.empty()) << c.name;
  }
}

// A line break outside quotes ends the list. Text after it used to be
// dropped without a word, so `-c "$(ls *.json)"` read the first file only
// and succeeded; it is a fault, found where that text begins.
TEST(ReadRecordTest, TextAfterLineBreakFailsInsteadOfBeingDropped) {
  const std::string fault = "a line break ends the list; separate values with commas";
  const FaultCase cases[] = {
      {"SecondFileName", "app.json\nmissing.json", "parse error on line 2, column 1: " + fault},
      {"SecondRecord", "a,b\nc,d", "parse error on line 2, column 1: " + fault},
      {"AfterCrLf", "a\r\nb", "parse error on line 2, column 1: " + fault},
      {"AfterQuotedField", "\"a\"\nrest\"", "parse error on line 2, column 1: " + fault},
      {"LoneQuote", "a\n\"", "parse error on line 2, column 1: " + fault},
      {"AfterBlanks", "a\n \tb", "parse error on line 2, column 3: " + fault},
      {"AfterEmptyLines", "a\n\n\r\nb", "parse error on line 4, column 1: " + fault},
      {"AfterQuotedLineBreak", "\"x\ny\"\nz", "parse error on line 3, column 1: " + fault},
      {"AfterLeadingLineBreak", "\n b", "parse error on line 2, column 2: " + fault},
  };
  for (const FaultCase& c : cases) {
    Fields fields = {"stale"};
    base::Status status = ReadRecord(c.text, &fields);
    EXPECT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.message(), c.message) << c.name;
    EXPECT_TRUE(fields.empty()) << c.name;
  }
}

TEST(WriteRecordTest, QuotesOnlyWhereNeeded) {
  // No fields and one empty field both write an empty text. Blanks need no quotes because the
  // reader keeps them, but a lone carriage return is quoted.
  const std::pair<Fields, std::string> cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"default"}, "default"},
      {{"a", "", "b"}, "a,,b"},
      {{" a "}, " a "},
      {{"x,y"}, "\"x,y\""},
      {{"a\"b"}, "\"a\"\"b\""},
      {{"a\nb", "c\rd"}, "\"a\nb\",\"c\rd\""},
  };
  for (const auto& [fields, text] : cases) EXPECT_EQ(WriteRecord(fields), text);
}

TEST(WriteRecordTest, ReadingBackGivesTheFields) {
  // Two empty fields are written as a single comma, which reads back as two, so only a lone empty
  // field is left out here.
  const Fields cases[] = {
      {"a"}, {"a", ""}, {"", ""}, {" "}, {"x,y", "\"q\"", "l\r\nb"}, {"\xff", "\n"},
  };
  for (const Fields& fields : cases) {
    Fields back;
    // A failed read ends the test here, since comparing the emptied vector would add nothing.
    ASSERT_TRUE(ReadRecord(WriteRecord(fields), &back).ok());
    EXPECT_EQ(back, fields);
  }
}

// The written text is empty, the same as for no fields, so the reader cannot tell them apart.
TEST(WriteRecordTest, SingleEmptyFieldReadsBackAsNoFields) {
  Fields back = {"stale"};
  ASSERT_TRUE(ReadRecord(WriteRecord({""}), &back).ok());
  EXPECT_TRUE(back.empty());
}

}  // namespace
}  // namespace quillet::cli
