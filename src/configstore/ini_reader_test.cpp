/*
 * Feeds INI texts to ReadIni and checks either the resulting tree or the exact error message.
 * Short inputs sit in tables of named cases; each is copied into a fresh Tree, read and compared,
 * so no case depends on another. Accepted inputs are compared as a whole dump, which also pins the
 * order of sections and keys, while rejected ones are compared by message, line and column
 * included. Inputs too large for a table are generated, and their trees are walked node by node.
 */
#include "configstore/ini_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "configstore/tree_builder.h"
#include "tree_dump.h"

namespace quillet::configstore {
namespace {

// The tree travels with the status because nodes found in it are valid no longer than it is: a
// caller holding a Node pointer must keep the Parsed alive. The unique_ptr keeps the Tree at one
// address when a Parsed is returned.
struct Parsed {
  base::Status status;
  std::unique_ptr<Tree> tree;
};

Parsed parse(std::string_view text, std::string_view delimiter = ".") {
  // The source is copied, so `text` may be a temporary, such as the strings joined from
  // dottedHeader().
  Parsed parsed{base::Status(), std::make_unique<Tree>(SourceBuffer::Copy(text))};
  // Only the delimiter is set here; a test that needs folded keys has to call ReadIni itself.
  parsed.status = ReadIni(parsed.tree.get(), {.key_delimiter = delimiter});
  return parsed;
}

struct Case {
  const char* name;
  // Converted from a literal, this ends at the first zero byte, so such a byte cannot be tested
  // this way.
  std::string input;
  std::string expected;  // the dumped tree, or the message
};

void expectAccepts(const Case& c, std::string_view delimiter = ".") {
  Parsed parsed = parse(c.input, delimiter);
  // Not fatal, so a failed read still goes on to the dump, which then shows how much of the tree
  // was filled.
  EXPECT_TRUE(parsed.status.ok()) << c.name << ": " << parsed.status.message();
  // The dump puts quotes around a text but escapes nothing in it: a value of one double quote
  // followed by x appears as ""x", and a line break inside a value is a real line break in the
  // expected string.
  EXPECT_EQ(testing::Dump(parsed.tree->root()), c.expected) << c.name;
}

TEST(IniReaderTest, Accepts) {
  // Some results depend on the order of steps. `"x;y"` is cut at ";" before quotes are removed,
  // which leaves `"x` with no closing quote to match, so the quote stays. A continued value skips
  // both steps and keeps its "#" and quotes. In the last case the records belong to sections 0, 1,
  // 0 and are taken as b=1, d=3, c=2; the map for [a.b] then replaces b in its place, ahead of d.
  const Case cases[] = {
      {"empty file", "", "{}"},
      {"only comments and blanks", "# a\n  ; b\n\n \t\n", "{}"},
      {"keys above the first header go to DEFAULT", "a=1\n[s]\nb=2",
       R"({DEFAULT:{a:"1"},s:{b:"2"}})"},
      {"byte-order mark skipped", "\xEF\xBB\xBF[s]\na=1", R"({s:{a:"1"}})"},
      {"leading blanks ignored", "  [s]\n\t a = 1\n  # c", R"({s:{a:"1"}})"},
      {"crlf line ends", "a=1\r\n[s]\r\nb = 2 \r\n", R"({DEFAULT:{a:"1"},s:{b:"2"}})"},
      {"header runs to the last bracket", "[ a]b ] tail\nk=v", R"({ a]b :{k:"v"}})"},
      {"repeated header continues", "[s]\na=1\n[t]\nb=2\n[s]\nc=3",
       R"({s:{a:"1",c:"3"},t:{b:"2"}})"},
      {"DEFAULT header continues the top keys", "a=1\n[DEFAULT]\nb=2",
       R"({DEFAULT:{a:"1",b:"2"}})"},
      {"empty section leaves no trace", "[e]\n[s]\na=1\n[f]", R"({s:{a:"1"}})"},
      {"colon delimiter", "a: 1\nb :2", R"({DEFAULT:{a:"1",b:"2"}})"},
      {"first delimiter splits", "a=b:c\nd:e=f", R"({DEFAULT:{a:"b:c",d:"e=f"}})"},
      {"quoted keys hold delimiters", "\"a=b\" = 1\n\"\"\"c:d\"\"\" : 2\n`e = f` = 3\n\" g \"=4",
       R"({DEFAULT:{a=b:"1",c:d:"2",e = f:"3",g:"4"}})"},
      {"text between quoted key and delimiter is skipped", "\"a\" x = 1", R"({DEFAULT:{a:"1"}})"},
      {"dash keys numbered per section", "[s]\n-=a\n- = b\n[t]\n-=c\n[s]\n-=d",
       R"({s:{#1:"a",#2:"b",#3:"d"},t:{#1:"c"}})"},
      {"empty values", "a=\nb =   \nc=;x", R"({DEFAULT:{a:"",b:"",c:""}})"},
      {"port number is text", "port = 8080", R"({DEFAULT:{port:"8080"}})"},
      {"lone carriage returns and form feeds are blanks",
       "\r a b\f=\v x\ry \r\nc=", "{DEFAULT:{a b:\"x\ry\",c:\"\"}}"},
      {"url fragment is cut", "url = http://h/p#frag", R"({DEFAULT:{url:"http://h/p"}})"},
      {"comment after value", "a = x ; note\nb = y# note", R"({DEFAULT:{a:"x",b:"y"}})"},
      {"double quotes do not protect a semicolon", "a = \"x;y\"", R"({DEFAULT:{a:""x"}})"},
      {"single quotes do not protect a number sign", "a = 'x#y'", R"({DEFAULT:{a:"'x"}})"},
      {"one pair of quotes removed", "a=\"x\"\nb='y z'\nc=\"\"\nd='q\"'",
       R"({DEFAULT:{a:"x",b:"y z",c:"",d:"q""}})"},
      {"quotes with an inner quote stay", "a=\"x\"y\"\nb='a'b'\nc=\"x'",
       R"({DEFAULT:{a:""x"y"",b:"'a'b'",c:""x'"}})"},
      {"no escapes", R"(a = x\ty\"z)", R"({DEFAULT:{a:"x\ty\"z"}})"},
      {"backquoted value keeps comment characters", "a = `x#y;z` tail", R"({DEFAULT:{a:"x#y;z"}})"},
      {"backquoted value spans lines", "a = `one\n two `\nb=1", R"({DEFAULT:{a:"one
 two ",b:"1"}})"},
      {"backquote alone is plain", "a = `", R"({DEFAULT:{a:"`"}})"},
      {"triple quotes on one line", "a = \"\"\"x;#\"y\"\"\" tail", R"({DEFAULT:{a:"x;#"y"}})"},
      {"triple quotes up to the last on the line", "a = \"\"\"x\"\"\"y\"\"\"",
       R"({DEFAULT:{a:"x"""y"}})"},
      {"triple-quoted value spans lines", "a = \"\"\"one \n\ntwo\nthree\"\"\" tail\nb=1",
       R"({DEFAULT:{a:"one 

two
three",b:"1"}})"},
      {"triple-quoted value keeps its quotes inside", "a=\"\"\"'x'\"\"\"",
       R"({DEFAULT:{a:"'x'"}})"},
      {"triple-quoted lines joined by line feeds", "a=\"\"\"x\r\ny\"\"\"\r\n", R"({DEFAULT:{a:"x
y"}})"},
      {"three quotes alone are plain", "a = \"\"\"", R"({DEFAULT:{a:"""""}})"},
      {"backslash continues", "a = one \\\n   two\\\n three \nb=2",
       R"({DEFAULT:{a:"one twothree",b:"2"}})"},
      {"continued value is final", "a = \"x\\\n#y\"", R"({DEFAULT:{a:""x#y""}})"},
      {"empty line ends continuation", "a = x\\\n\nb = 1", R"({DEFAULT:{a:"x",b:"1"}})"},
      {"continuation at the end of the file", "a = x\\", R"({DEFAULT:{a:"x"}})"},
      {"continuation swallows a header line", "a = x\\\n[s]\nb=1", R"({DEFAULT:{a:"x[s]",b:"1"}})"},
      {"repeated key keeps its position", "a=1\nb=2\na=3", R"({DEFAULT:{a:"3",b:"2"}})"},
      {"names keep their case", "[Dev]\nKey=V", R"({Dev:{Key:"V"}})"},
      {"dotted section names nest", "[a.b]\nk=1\n[a]\nj=2", R"({a:{b:{k:"1"},j:"2"}})"},
      {"empty path elements", "[a..b]\nk=v", R"({a:{:{b:{k:"v"}}}})"},
      {"section set later replaces a key", "[a]\nb=1\n[a.b]\nc=2", R"({a:{b:{c:"2"}}})"},
      {"key set later replaces a section", "[a.b]\nc=2\n[a]\nb=1", R"({a:{b:"1"}})"},
      {"sections in order of first appearance", "[a]\nb=1\n[a.b]\nc=2\n[a]\nd=3",
       R"({a:{b:{c:"2"},d:"3"}})"},
  };
  for (const Case& c : cases) expectAccepts(c);
}

TEST(IniReaderTest, SplitsSectionNamesOnTheGivenDelimiter) {
  // With "::" a single dot is ordinary text, so the name gives the two elements "a" and "b.c".
  expectAccepts({"other delimiter", "[a::b.c]\nk=v", R"({a:{b.c:{k:"v"}}})"}, "::");
  // An empty delimiter turns splitting off, and the whole name becomes one key.
  expectAccepts({"no delimiter", "[a.b]\nk=v", R"({a.b:{k:"v"}})"}, "");
}

TEST(IniReaderTest, ExpandsReferences) {
  std::string chain;  // k0 refers to k1, ..., k99 to k100
  // Writes k0=%(k1)s up to k99=%(k100)s, so k0 is 100 references away from the text "end" and k1
  // is 99 away.
  for (int i = 0; i < 100; ++i) {
    chain.append("k").append(std::to_string(i)).append("=%(k");
    chain.append(std::to_string(i + 1)).append(")s\n");
  }
  chain += "k100=end\n";
  // A key that refers to its own name skips its ancestors as well as itself: in [p.s], h=%(h)s!
  // gives "D!" from DEFAULT, not "P!". A found value is expanded from the section of the value
  // being built, so v in [s.t] gets y=low, while x in [s] sees no y and stays as written. The self
  // reference in DEFAULT starts with one x and gains one in each of 99 passes, which makes 100.
  const Case cases[] = {
      {"same section", "[s]\na=x\nb=%(a)s/y", R"({s:{a:"x",b:"x/y"}})"},
      {"later key of the section", "[s]\nb=%(a)s\na=x", R"({s:{b:"x",a:"x"}})"},
      {"parent section", "[p]\nh=H\n[p.c]\nu=%(h)s", R"({p:{h:"H",c:{u:"H"}}})"},
      {"ancestor across a missing section", "[p]\nh=H\n[p.x.c]\nu=%(h)s",
       R"({p:{h:"H",x:{c:{u:"H"}}}})"},
      {"nearest ancestor wins", "[p]\nh=1\n[p.c]\nh=2\n[p.c.d]\nu=%(h)s",
       R"({p:{h:"1",c:{h:"2",d:{u:"2"}}}})"},
      {"a sibling is no ancestor", "h=D\n[p.a]\nh=1\n[p.b]\nu=%(h)s",
       R"({DEFAULT:{h:"D"},p:{a:{h:"1"},b:{u:"D"}}})"},
      {"DEFAULT last", "h=D\n[s]\nu=%(h)s", R"({DEFAULT:{h:"D"},s:{u:"D"}})"},
      {"own section before DEFAULT", "h=D\n[s]\nh=S\nu=%(h)s",
       R"({DEFAULT:{h:"D"},s:{h:"S",u:"S"}})"},
      {"own key falls through to DEFAULT", "h=D\n[p]\nh=P\n[p.s]\nh=%(h)s!",
       R"({DEFAULT:{h:"D"},p:{h:"P",s:{h:"D!"}}})"},
      {"own key without DEFAULT stays", "[s]\na=x%(a)s", R"({s:{a:"x%(a)s"}})"},
      {"every occurrence replaced", "[s]\na=1\nb=%(a)s-%(a)s", R"({s:{a:"1",b:"1-1"}})"},
      {"found values expand in later passes, from the value's section",
       "a=top\n[s]\nx=%(y)s\n[s.t]\nv=%(x)s\ny=low",
       R"({DEFAULT:{a:"top"},s:{x:"%(y)s",t:{v:"low",y:"low"}}})"},
      {"missing key stops expansion", "[s]\na=1\nb=%(a)s %(zz)s %(a)s",
       R"({s:{a:"1",b:"1 %(zz)s 1"}})"},
      {"missing key keeps later references", "[s]\na=1\nb=%(zz)s %(a)s",
       R"({s:{a:"1",b:"%(zz)s %(a)s"}})"},
      {"malformed references stay", "[s]\na=1\nb=%(a)x %()s %(a)s",
       R"({s:{a:"1",b:"%(a)x %()s 1"}})"},
      {"a name runs to the first closing parenthesis", "[s]\na=1\nb=%(%(a)s",
       R"({s:{a:"1",b:"%(%(a)s"}})"},
      {"percent without reference", "a=100%", R"({DEFAULT:{a:"100%"}})"},
      {"values as written, quotes already gone", "[s]\na=\"q\"\nb=<%(a)s>",
       R"({s:{a:"q",b:"<q>"}})"},
      {"self reference in DEFAULT grows once per pass", "a=x%(a)s",
       "{DEFAULT:{a:\"" + std::string(100, 'x') + "%(a)s\"}}"},
  };
  for (const Case& c : cases) expectAccepts(c);
  // At most 99 passes: k0 stops one reference short of the end, k1 reaches it.
  Parsed parsed = parse(chain);
  // Fatal, because the lines below look into the tree.
  ASSERT_TRUE(parsed.status.ok()) << parsed.status.message();
  const Node* section = parsed.tree->root().Find("DEFAULT");
  ASSERT_NE(section, nullptr);
  // Pass 1 turns %(k1)s into %(k2)s, and pass 99 ends at %(k100)s. This holds because lookups see
  // values as written; an already expanded k1 would bring k0 to "end" as well.
  EXPECT_EQ(section->Find("k0")->text(), "%(k100)s");
  EXPECT_EQ(section->Find("k1")->text(), "end");
}

TEST(IniReaderTest, Rejects) {
  // Columns count bytes from 1, and a byte-order mark counts as three: after it, "[x" ends at byte
  // 5, so the missing bracket is reported at 1:6. A missing delimiter is likewise placed just past
  // the end of the line. The doubling values check that unquoted and joined values are still
  // traced to where they were written, although their text begins elsewhere.
  const Case cases[] = {
      {"header without bracket", "[abc", "1:5: section header without \"]\""},
      {"header without bracket after a bom", "\xEF\xBB\xBF[x", "1:6: section header without \"]\""},
      {"empty section name", "a=1\n  []", "2:3: empty section name"},
      {"line without delimiter", "[s]\nnovalue", "2:8: key without \"=\" or \":\""},
      {"line begins with equals", "=v", "1:1: line begins with a delimiter"},
      {"line begins with colon", "  : v", "1:3: line begins with a delimiter"},
      {"empty quoted key", "\"\" = v", "1:1: empty quoted key"},
      {"blank quoted key", "` ` = v", "1:1: empty quoted key"},
      {"unclosed quoted key", "\"abc = v", "1:1: quoted key without closing quote"},
      {"unclosed triple-quoted key", "\"\"\"a\" = v", "1:1: quoted key without closing quote"},
      {"quoted key without delimiter", "\"a\" v", "1:6: key without \"=\" or \":\""},
      {"unclosed triple-quoted value", "a=1\nb = \"\"\"x\ny\n",
       "2:5: triple-quoted value not closed before the end"},
      {"unclosed backquoted value", "a=`x", "1:3: backquoted value not closed before the end"},
      {"line numbers after crlf", "a=1\r\nb", "2:2: key without \"=\" or \":\""},
      {"references that double each pass", "a=%(a)s%(a)s",
       "1:3: references expand to more than the size limit allows"},
      {"doubling value after a byte-order mark and crlf lines",
       "\xEF\xBB\xBF\r\n\r\na =  %(a)s%(a)s",
       "3:6: references expand to more than the size limit allows"},
      {"doubling value in quotes is placed at its quote", "a = \"%(a)s%(a)s\"",
       "1:5: references expand to more than the size limit allows"},
      {"doubling value joined from two lines is placed on its first", "x=1\na = %(a)s\\\n%(a)s",
       "2:5: references expand to more than the size limit allows"},
  };
  for (const Case& c : cases) {
    Parsed parsed = parse(c.input);
    // The tree is not compared, since a failed read may leave it partly filled.
    EXPECT_FALSE(parsed.status.ok()) << c.name;
    EXPECT_EQ(parsed.status.message(), c.expected) << c.name;
  }
}

// "[a.a...a]" with `elements` elements, and a line end.
std::string dottedHeader(size_t elements) {
  std::string header = "[a";
  // Starts at 1 because "[a" already holds the first element: 3 gives "[a.a.a]". A count of 0
  // gives the same header as 1.
  for (size_t i = 1; i < elements; ++i) header += ".a";
  return header + "]\n";
}

TEST(IniReaderTest, TenThousandElementSectionName) {
  // x stands above the header and so lands in DEFAULT, which makes the lookup for k pass over
  // every ancestor level before it finds the value.
  Parsed parsed = parse("x=1\n" + dottedHeader(kMaxDepth) + "k=%(x)s\n");
  ASSERT_TRUE(parsed.status.ok()) << parsed.status.message();
  const Node* node = &parsed.tree->root();
  size_t depth = 0;
  // Stops at the innermost map, which holds k but no "a", and leaves `node` there for the checks
  // below.
  while (const Node* next = node->Find("a")) {
    node = next;
    ++depth;
  }
  EXPECT_EQ(depth, kMaxDepth);
  ASSERT_NE(node->Find("k"), nullptr);
  EXPECT_EQ(node->Find("k")->text(), "1");

  Parsed deeper = parse(dottedHeader(kMaxDepth + 1) + "k=v\n");
  // The limit is written out in this text, so a change of kMaxDepth has to be repeated here. The
  // header itself is refused, before the key line is read.
  EXPECT_EQ(deeper.status.message(), "1:1: section name nests deeper than 10000 levels");
}

TEST(IniReaderTest, LongChainOfAncestorSectionsIsWalkedWithoutRecursion) {
  // 1500 sections, each the parent of the next; every one refers to the top.
  std::string text = "[a]\ntop=T\n";
  // Starts at 2 because [a], written by hand above, is the one-element section and holds `top`.
  // Section n finds it n - 1 levels up.
  for (size_t n = 2; n <= 1500; ++n) text.append(dottedHeader(n)).append("v=%(top)s\n");
  Parsed parsed = parse(text);
  ASSERT_TRUE(parsed.status.ok()) << parsed.status.message();
  const Node* node = parsed.tree->root().Find("a");
  size_t found = 0;
  while (node != nullptr) {
    // The outermost map has no v, so the null check is needed on the first round.
    if (const Node* v = node->Find("v")) found += v->text() == "T";
    node = node->Find("a");
  }
  // Sections 2 to 1500 each add one, hence 1499.
  EXPECT_EQ(found, 1499u);
}

// The store reads with options.fold_keys: keys are folded while the tree is
// built, by the store's rule where sections or keys fold together.
TEST(IniReaderTest, FoldingKeysGivesTheFoldedTree) {
  // Where two spellings fold together in these cases, the one first in byte order wins and the
  // other is dropped, not merged: [A] beats [a] in either file order, so j=3 is lost, and KEY
  // beats Key and key. References are looked up by the names as written, so %(X)s finds X although
  // the tree shows x.
  const Case cases[] = {
      {"Direct", "[App]\nName=1\n[App.Sub]\nk=2\n[b]\nK=3",
       R"({app:{name:"1",sub:{k:"2"}},b:{k:"3"}})"},
      {"KeysAboveHeaders", "Top=1\n[s]\nk=2", R"({default:{top:"1"},s:{k:"2"}})"},
      {"SectionsThatFoldTogether", "[A]\nk=1\n[a]\nk=2\nj=3", R"({a:{k:"1"}})"},
      {"LowerCaseSectionFirst", "[a]\nk=1\n[A]\nj=2", R"({a:{j:"2"}})"},
      {"KeyAndSectionFoldTogether", "[a]\nB=1\n[a.b]\nc=2", R"({a:{b:"1"}})"},
      {"DeeperSectionFirst", "[a.b]\nc=2\n[a]\nB=1", R"({a:{b:"1"}})"},
      {"KeysFoldTogether", "[s]\nKey=1\nkey=2\nKEY=3", R"({s:{key:"3"}})"},
      {"HeaderAgain", "[a]\nk=1\n[b]\nk=2\n[a]\nj=3", R"({a:{k:"1",j:"3"},b:{k:"2"}})"},
      {"EmptySectionThenAgain", "[e]\n[x]\nk=1\n[e]\nk=2", R"({e:{k:"2"},x:{k:"1"}})"},
      {"DefaultAgain", "k=1\n[DEFAULT]\nj=2", R"({default:{k:"1",j:"2"}})"},
      {"NumberedKeysAsSections", "[s]\n-=a\n-=b\n[s.#1]\nx=1", R"({s:{#1:{x:"1"},#2:"b"}})"},
      {"References", "[s]\nX=1\ny=%(X)s\n[s.t]\nZ=%(y)s", R"({s:{x:"1",y:"1",t:{z:"1"}}})"},
  };
  for (const Case& c : cases) {
    Parsed folded{base::Status(), std::make_unique<Tree>(SourceBuffer::Copy(c.input))};
    // The delimiter is left at its default, which must split on "." for [App.Sub] to nest as
    // expected.
    folded.status = ReadIni(folded.tree.get(), {.fold_keys = true});
    // Fatal inside the loop: the first case that fails to read ends the test, and the cases after
    // it do not run.
    ASSERT_TRUE(folded.status.ok()) << c.name << ": " << folded.status.message();
    EXPECT_EQ(testing::Dump(folded.tree->root()), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quillet::configstore
