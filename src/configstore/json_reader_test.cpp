/*
 * Feeds JSON text to ReadJson and checks either a dump of the resulting tree or the exact failure
 * message. Most tests go through one helper that puts the text into a fresh tree and reads it with
 * the default release threshold, which these inputs stay below, so plain text remains a view into
 * the source. The tests of the memory-saving way call ReadJson themselves with a threshold of 1
 * and compare the outcome with the helper's. Folding is checked likewise, by comparing two routes
 * to the same tree.
 */
#include "configstore/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "configstore/fold.h"
#include "tree_dump.h"

namespace quillet::configstore {
namespace {

// The tree owns the nodes and the source that plain texts point into, so a Parsed has to outlive
// every Node or text view taken from it.
struct Parsed {
  base::Status status;
  std::unique_ptr<Tree> tree;
};

// A failed read still returns its tree, which lets callers check that the root was left empty.
Parsed parse(std::string_view text, JsonKeys keys = JsonKeys::kAsWritten) {
  Parsed parsed{base::Status(), std::make_unique<Tree>(SourceBuffer::Copy(text))};
  parsed.status = ReadJson(parsed.tree.get(), keys);
  return parsed;
}

// All openings come first, then all closings: nested(2, '[', ']') is "[[]]".
std::string nested(size_t depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

// {"k":{"k":...{}...}} with `depth` objects in all.
std::string nestedObjects(size_t depth) {
  // The innermost "{}" counts as one object, so the loop adds depth - 1 around it: depth 3 gives
  // {"k":{"k":{}}}. A depth of 0 is not allowed, since depth - 1 would wrap around.
  std::string text;
  for (size_t i = 1; i < depth; ++i) text += "{\"k\":";
  return text + "{}" + std::string(depth - 1, '}');
}

TEST(JsonReaderTest, Accepts) {
  // The number cases sit at the edges of a double. 9007199254740993 is 2^53 + 1, halfway between
  // two doubles, and rounds to the even one, 2^53. 1e-400 is too small and becomes zero with its
  // sign kept. 123456789e300 has its first digit at place 8, so it is about 1.2e308 and still
  // fits.
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "{}"},
      {" \t\r\n{ } \n", "{}"},
      {"null", "{}"},
      {" null\n", "{}"},
      {R"({"a":"x","b":true,"c":false,"d":null})", R"({a:"x",b:true,c:false,d:null})"},
      {R"({"list":[1,[2,[]],{}],"map":{"in":{}}})", R"({list:[1,[2,[]],{}],map:{in:{}}})"},
      // Numbers are all floating point.
      {R"({"n":[8080,-0,0.5,-1.25e2,1E-2,0e0,1e+2]})", "{n:[8080,-0,0.5,-125,0.01,0,100]}"},
      {R"({"big":9007199254740993})", "{big:9007199254740992}"},
      {R"({"big":123456789012345678901234567890})", "{big:123456789012345680000000000000}"},
      {R"({"tiny":1e-400,"neg":-1e-400,"frac":0.0001e-320})", "{tiny:0,neg:-0,frac:0}"},
      {R"({"below_limit":123456789e300})", "{below_limit:123456789" + std::string(300, '0') + "}"},
      {R"({"max":1.7976931348623157e308})", "{max:17976931348623157" + std::string(292, '0') + "}"},
      {R"({"huge_exponent_zero":0e99999999999999999999})", "{huge_exponent_zero:0}"},
      // A repeated member: the later value in the earlier position.
      {R"({"a":1,"b":2,"a":{"x":3}})", "{a:{x:3},b:2}"},
      // Keys keep their case; folding is the store's business.
      {R"({"Dev":1,"dev":2})", "{Dev:1,dev:2}"},
      // Escapes.
      {R"({"e":"\"\\\/\b\f\n\r\t"})", "{e:\"\"\\/\b\f\n\r\t\"}"},
      {R"({"u":"\u0041\u00e9\u20AC"})", "{u:\"Aé€\"}"},
      {R"({"pair":"\ud83d\ude00"})", "{pair:\"😀\"}"},
      {R"({"":"empty key"})", R"({:"empty key"})"},
      {"{\"raw\":\"h\xC3\xA9 \xF0\x9F\x98\x80 \x7F\"}", "{raw:\"hé 😀 \x7F\"}"},
  };
  for (const auto& [in, out] : cases) {
    Parsed parsed = parse(in);
    EXPECT_TRUE(parsed.status.ok()) << in << ": " << parsed.status.message();
    EXPECT_EQ(testing::Dump(parsed.tree->root()), out) << in;
  }
}

TEST(JsonReaderTest, ReplacesInvalidTextWithReplacementCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"s\":\"a\xFF"
       "b\"}",
       "a\uFFFDb"},                                           // stray byte
      {"{\"s\":\"\xC3\"}", "\uFFFD"},                         // truncated sequence
      {"{\"s\":\"\xE2\x82\"}", "\uFFFD\uFFFD"},               // each byte on its own
      {"{\"s\":\"\xC0\xAF\"}", "\uFFFD\uFFFD"},               // overlong form
      {"{\"s\":\"\xED\xA0\x80\"}", "\uFFFD\uFFFD\uFFFD"},     // encoded surrogate
      {"{\"s\":\"\\n\xFF\"}", "\n\uFFFD"},                    // after an escape
      {R"({"s":"\ud800"})", "\uFFFD"},                        // lone high surrogate
      {R"({"s":"\udc00x"})", "\uFFFDx"},                      // lone low surrogate
      {R"({"s":"\ud800\u0041"})", "\uFFFDA"},                 // high then no low
      {R"({"s":"\ud800\ud800\udc00"})", "\uFFFD\U00010000"},  // second high pairs
      {R"({"s":"\udc00\ud800"})", "\uFFFD\uFFFD"},            // wrong order
  };
  for (const auto& [in, text] : cases) {
    Parsed parsed = parse(in);
    ASSERT_TRUE(parsed.status.ok()) << in << ": " << parsed.status.message();
    EXPECT_EQ(parsed.tree->root().Find("s")->text(), text) << in;
  }
  // Invalid bytes in a member name are replaced the same way.
  Parsed parsed = parse("{\"k\xFF\":1}");
  ASSERT_TRUE(parsed.status.ok());
  EXPECT_EQ(parsed.tree->root().entries()[0].key.text(), "k\uFFFD");
}

TEST(JsonReaderTest, Rejects) {
  // Columns count bytes from 1, and the end of input is one past the last byte: `{"a":` has five
  // bytes and fails at 1:6. Syntax faults in a number name the offending byte, as 1:9 for the '}'
  // after "1e+", while a number out of range is reported at its start, 1:6. Texts with a NUL byte
  // are built with an explicit length, because a plain literal would end at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"", "1:1: unexpected end of input"},
      {"  \n ", "2:2: unexpected end of input"},
      {"\xEF\xBB\xBF{}", "1:1: a byte-order mark is not allowed in JSON"},
      {"[]", "1:1: the top-level value is not an object"},
      {"\"text\"", "1:1: the top-level value is not an object"},
      {"1", "1:1: the top-level value is not an object"},
      {"true", "1:1: the top-level value is not an object"},
      {"nul", "1:1: the top-level value is not an object"},
      {"{} {}", "1:4: unexpected text after the top-level value"},
      {"{}x", "1:3: unexpected text after the top-level value"},
      {"null null", "1:6: unexpected text after the top-level value"},
      {"{", "1:2: expected a member name in double quotes"},
      {"{\"a\"}", "1:5: expected ':' after a member name"},
      {"{\"a\":}", "1:6: unexpected character where a value should be"},
      {"{\"a\":", "1:6: unexpected end of input"},
      {"{\"a\":1,}", "1:8: expected a member name in double quotes"},
      {"{\"a\":1 \"b\":2}", "1:8: expected ',' or '}' after an object member"},
      {"{\"a\":[1,]}", "1:9: unexpected character where a value should be"},
      {"{\"a\":[1 2]}", "1:9: expected ',' or ']' after an array element"},
      {"{\"a\":[1}", "1:8: expected ',' or ']' after an array element"},
      {"{'a':1}", "1:2: expected a member name in double quotes"},
      {"{a:1}", "1:2: expected a member name in double quotes"},
      {"{\"a\":'x'}", "1:6: unexpected character where a value should be"},
      {"{\"a\":1}\n// comment", "2:1: unexpected text after the top-level value"},
      {"{\"a\":/*c*/1}", "1:6: unexpected character where a value should be"},
      {"{\"a\":tru}", "1:6: invalid literal"},
      {"{\"a\":True}", "1:6: unexpected character where a value should be"},
      {"{\"a\":nulls}", "1:10: expected ',' or '}' after an object member"},
      {"{\"a\":NaN}", "1:6: unexpected character where a value should be"},
      {"{\"a\":Infinity}", "1:6: unexpected character where a value should be"},
      {"{\"a\":-Infinity}", "1:7: invalid number"},
      {"{\"a\":01}", "1:7: expected ',' or '}' after an object member"},
      {"{\"a\":-01}", "1:8: expected ',' or '}' after an object member"},
      {"{\"a\":+1}", "1:6: unexpected character where a value should be"},
      {"{\"a\":.5}", "1:6: unexpected character where a value should be"},
      {"{\"a\":1.}", "1:8: invalid number: no digit after the decimal point"},
      {"{\"a\":1e}", "1:8: invalid number: no digit in the exponent"},
      {"{\"a\":1e+}", "1:9: invalid number: no digit in the exponent"},
      {"{\"a\":0x1F}", "1:7: expected ',' or '}' after an object member"},
      {"{\"a\":1e400}", "1:6: number too large"},
      {"{\"a\":-1e400}", "1:6: number too large"},
      {"{\"a\":123456789e301}", "1:6: number too large"},
      {"{\"a\":0.000001e315}", "1:6: number too large"},
      {"{\"a\":\"x}", "1:9: unterminated string"},
      {"{\"a\":\"x\\", "1:8: unterminated string"},
      {"{\"a\":\"tab\there\"}", "1:10: control character in a string"},
      {"{\"a\":\"line\nbreak\"}", "1:11: control character in a string"},
      {std::string("{\"a\":\"nul\0\"}", 11), "1:10: control character in a string"},
      {"{\"a\":\"\\x\"}", "1:7: invalid escape"},
      {"{\"a\":\"\\'\"}", "1:7: invalid escape"},
      {"{\"a\":\"\\u12\"}", "1:7: invalid \\u escape: four hex digits expected"},
      {"{\"a\":\"\\U0041\"}", "1:7: invalid escape"},
      {std::string("{\"a\":1}\0", 8), "1:8: unexpected text after the top-level value"},
      {"{\"a\":1,\n\"b\":[\n  1,\n  x]}", "4:3: unexpected character where a value should be"},
  };
  for (const auto& [in, message] : cases) {
    Parsed parsed = parse(in);
    EXPECT_FALSE(parsed.status.ok()) << in;
    EXPECT_EQ(parsed.status.message(), message) << in;
    // Holds even where members were read before the fault, as in the case with a comment after a
    // complete object.
    EXPECT_EQ(parsed.tree->root().size(), 0u) << in;
  }
}

TEST(JsonReaderTest, DepthLimitCountsTheTopLevelObject) {
  // The top-level object is the first level: 9999 arrays inside it make 10000.
  struct Case {
    std::string in;
    bool ok;
  };
  // The two helpers count differently: nested() adds to the enclosing object, so it reaches the
  // limit at kMaxDepth - 1, while nestedObjects() includes the top-level object and reaches it at
  // kMaxDepth.
  const Case cases[] = {
      {"{\"a\":" + nested(kMaxDepth - 1, '[', ']') + "}", true},
      {"{\"a\":" + nested(kMaxDepth, '[', ']') + "}", false},
      {nestedObjects(kMaxDepth), true},
      {nestedObjects(kMaxDepth + 1), false},
  };
  for (const Case& c : cases) {
    Parsed parsed = parse(c.in);
    // Prints the size to tell the cases apart, as the texts run to tens of thousands of
    // characters.
    EXPECT_EQ(parsed.status.ok(), c.ok) << c.in.size() << ": " << parsed.status.message();
    if (!c.ok) {
      const std::string& message = parsed.status.message();
      // Cuts off "LINE:COLUMN" and compares from the first ": " on, because the column differs
      // between the array and the object case.
      EXPECT_EQ(message.substr(message.find(": ")), ": nesting deeper than 10000 levels");
    }
  }
}

TEST(JsonReaderTest, DeepObjectsBuildTheWholeChain) {
  // The loop opens kMaxDepth - 1 objects and the leaf object is the last level allowed, so this is
  // the deepest chain that can be read.
  std::string text;
  for (size_t i = 1; i < kMaxDepth; ++i) text += "{\"k\":";
  text += "{\"leaf\":true}" + std::string(kMaxDepth - 1, '}');
  Parsed parsed = parse(text);
  ASSERT_TRUE(parsed.status.ok()) << parsed.status.message();
  const Node* at = &parsed.tree->root();
  // Each step goes down one "k", so the loop ends at the innermost object, the one holding "leaf".
  for (size_t i = 1; i < kMaxDepth; ++i) at = at->Find("k");
  EXPECT_TRUE(at->Find("leaf")->boolean());
}

// Folding while reading must give exactly what reading and then folding gives.
TEST(JsonReaderTest, FoldingWhileReadingEqualsFoldingAfterwards) {
  // Two rules meet here. Names spelled alike merge first, the later value in the earlier position;
  // then, among names that fold alike, one that folding changes beats one already folded, and the
  // later position wins between two that change. So Dev:1, dev:2, Dev:3 becomes Dev:3, dev:2 and
  // then dev:3, while DEV:1, Dev:2, DEV:3 becomes DEV:3, Dev:2 and then dev:2.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"Dev":1,"dev":2})", "{dev:1}"},
      {R"({"dev":1,"Dev":2})", "{dev:2}"},
      {R"({"DEV":1,"Dev":2,"DEV":3})", "{dev:2}"},
      {R"({"dev":1,"Dev":2,"dev":3})", "{dev:2}"},
      {R"({"Dev":1,"dev":2,"Dev":3})", "{dev:3}"},
      {R"({"a":1,"B":{"C":[{"D":{"é":1,"É":2}}]},"b":0})", "{a:1,b:{c:[{d:{é:2}}]}}"},
      {R"({"Ünïcode":{"ÄÖ":1},"plain":{"x":[[{"Y":1}]]}})", "{ünïcode:{äö:1},plain:{x:[[{y:1}]]}}"},
  };
  for (const auto& [in, out] : cases) {
    Parsed folded = parse(in, JsonKeys::kFolded);
    ASSERT_TRUE(folded.status.ok()) << in;
    EXPECT_EQ(testing::Dump(folded.tree->root()), out) << in;
    // A second read is needed because FoldKeys changes the tree it is given.
    Parsed later = parse(in);
    FoldKeys(later.tree.get(), &later.tree->root(), FoldInto::kListsToo);
    EXPECT_EQ(testing::Dump(later.tree->root()), out) << in;
  }
  // Many members with repeats take the hashed path to drop duplicates.
  std::string text = "{";
  // i % 40 repeats the names K0 to K39. With the "k0" added at the end there are 41 spellings,
  // which fold to 40 names.
  for (int i = 0; i < 100; ++i) text.append("\"K").append(std::to_string(i % 40)).append("\":1,");
  text += "\"k0\":2}";
  Parsed folded = parse(text, JsonKeys::kFolded);
  Parsed later = parse(text);
  FoldKeys(later.tree.get(), &later.tree->root(), FoldInto::kListsToo);
  EXPECT_EQ(testing::Dump(folded.tree->root()), testing::Dump(later.tree->root()));
  EXPECT_EQ(folded.tree->root().size(), 40u);
}

TEST(JsonReaderTest, PlainStringsStayViewsIntoTheSource) {
  // Inside the raw literal, \n is a JSON escape of two characters. It has to be decoded, so that
  // text cannot be a view into the source.
  Parsed parsed = parse(R"({"plain":"abcdefghijklmnopqrstuvwxyz","escaped":"a\nb"})");
  ASSERT_TRUE(parsed.status.ok());
  std::string_view source = parsed.tree->source();
  // Looks at where the text starts, not at what it says, as a copy would have equal content.
  auto inSource = [&](std::string_view text) {
    return text.data() >= source.data() && text.data() < source.data() + source.size();
  };
  EXPECT_TRUE(inSource(parsed.tree->root().Find("plain")->text()));
  EXPECT_TRUE(inSource(parsed.tree->root().entries()[0].key.text()));
  EXPECT_FALSE(inSource(parsed.tree->root().Find("escaped")->text()));
}

// A source of many pages, read the way large files are (every text copied,
// the source released behind the reader in page-sized steps), gives the same
// tree as the view-keeping read, and none of its text lies in the source.
TEST(JsonReaderTest, ReleasingTheSourceKeepsTheTree) {
  std::string text = "{\n";
  for (int i = 0; i < 20000; ++i) {
    // Each line mixes a plain string, one with escapes, a fraction and a small map, so both ways
    // of copying text are used. The whole comes to about 1.4 MB, below the default threshold,
    // which keeps parse() on the view-keeping path.
    text += "  \"Key_" + std::to_string(i) + "\": [\"plain " + std::to_string(i) +
            "\", \"esc\\u00e9\\n\", " + std::to_string(i) + ".5, {\"in\": true}],\n";
  }
  text += "  \"last\": null\n}\n";
  for (JsonKeys keys : {JsonKeys::kAsWritten, JsonKeys::kFolded}) {
    Parsed kept = parse(text, keys);
    Parsed released{base::Status(), std::make_unique<Tree>(SourceBuffer::Copy(text))};
    // A threshold of 1 is met by any source that is not empty, and gives the smallest step, 4096
    // bytes.
    released.status = ReadJson(released.tree.get(), keys, /*release_from=*/1);
    ASSERT_TRUE(released.status.ok()) << released.status.message();
    EXPECT_EQ(testing::Dump(released.tree->root()), testing::Dump(kept.tree->root()));
    // The check further down looks at the middle of the source because the tail may still be
    // unreleased: bytes go back only when a string starts at least one step after the last
    // release.
    std::string_view source = released.tree->source();
    // A plain string is the telling one, since the other read would have left it as a view.
    const Node& first = released.tree->root().entries()[0].value.items()[0];
    EXPECT_EQ(first.text(), "plain 0");
    EXPECT_FALSE(first.text().data() >= source.data() &&
                 first.text().data() < source.data() + source.size());
    // Most of the source has gone back to the system and reads as zero.
    EXPECT_EQ(source[source.size() / 2], '\0');
    // A member name repeated in every map is stored once.
    auto innerKey = [&](size_t i) {
      // Item 3 of each list is the small map, whose single member is "in".
      return released.tree->root().entries()[i].value.items()[3].entries()[0].key.text();
    };
    // Equal pointers show shared storage, where equal text would not. Only one other name, the
    // next "Key_", is read between two "in" names, and a cached name that has been matched
    // survives one miss in its slot.
    EXPECT_EQ(innerKey(0).data(), innerKey(19999).data());
  }
}

// Faults far into a released source still name the exact line and column.
TEST(JsonReaderTest, ReleasingTheSourceKeepsFaultPositions) {
  // About 69 KB, so many steps of 4096 bytes are released before the fault is reached.
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "\"k" + std::to_string(i) + "\": \"v\",\n";
  const std::string cases[] = {
      "{\n" + body + "\"bad\": x}",                                  // on a line of its own
      "{\n" + body + "\"s\": \"\\q\"}",                              // inside a string
      "{" + std::string(100000, ' ') + "\"a\": \"b\", \"c\": tru}",  // one long line
  };
  for (const std::string& text : cases) {
    Parsed kept = parse(text);
    Parsed released{base::Status(), std::make_unique<Tree>(SourceBuffer::Copy(text))};
    // Folding is on here but not in the other read; the messages must agree all the same, as
    // positions refer to the source text.
    released.status = ReadJson(released.tree.get(), JsonKeys::kFolded, /*release_from=*/1);
    ASSERT_FALSE(kept.status.ok());
    EXPECT_EQ(released.status.message(), kept.status.message());
    EXPECT_EQ(released.tree->root().size(), 0u);
  }
}

TEST(JsonReaderTest, LargeObjectsFindEveryMemberAndKeepOrder) {
  std::string text = "{";
  for (int i = 0; i < 1000; ++i) {
    text.append("\"m")
        .append(std::to_string(i))
        .append("\":")
        .append(std::to_string(i))
        .append(",");
  }
  // Follows the comma left by the loop and repeats the first name, so 1001 members are written and
  // 1000 remain.
  text += "\"m0\":-1}";
  Parsed parsed = parse(text);
  ASSERT_TRUE(parsed.status.ok());
  const Node& root = parsed.tree->root();
  ASSERT_EQ(root.size(), 1000u);
  EXPECT_EQ(root.Find("m0")->number(), -1);
  // The repeated member takes the new value, -1, but stays in first place.
  EXPECT_EQ(root.entries()[0].key.text(), "m0");
  // Starts at 1 because m0 no longer holds its own index.
  for (int i = 1; i < 1000; ++i) {
    EXPECT_EQ(root.Find(std::string("m").append(std::to_string(i)))->number(), i);
  }
}

}  // namespace
}  // namespace quillet::configstore
