#include "configstore/fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::configstore {
namespace {

// name=value pairs of a map, in order; values are texts.
std::string describe(const Node& map) {
  std::string out;
  for (const Entry& entry : map.entries()) {
    if (!out.empty()) out += " ";
    out += std::string(entry.key.text()) + "=" + std::string(entry.value.text());
  }
  return out;
}

// The pairs must have distinct keys, since KeyFolder relies on the keys of its input being unique.
Node mapOf(Tree* tree, const std::vector<std::pair<std::string, std::string>>& pairs) {
  Node map = tree->NewMap();
  for (const auto& [key, value] : pairs) tree->Put(&map, tree->NewText(key), tree->NewText(value));
  return map;
}

TEST(FoldKeysTest, CollisionRule) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> in;
    const char* out;
  };
  const Case cases[] = {
      {"lower case stays", {{"dev", "1"}, {"prod", "2"}}, "dev=1 prod=2"},
      {"changed key wins, first position", {{"Dev", "1"}, {"dev", "2"}}, "dev=1"},
      {"changed key wins when later", {{"dev", "1"}, {"Dev", "2"}}, "dev=2"},
      {"of two changed keys the later wins", {{"DEV", "1"}, {"Dev", "2"}}, "dev=2"},
      {"unchanged after changed loses", {{"DEV", "1"}, {"dev", "2"}, {"Dev", "3"}}, "dev=3"},
      {"position of first occurrence",
       {{"a", "1"}, {"dev", "2"}, {"b", "3"}, {"DEV", "4"}},
       "a=1 dev=4 b=3"},
      {"unicode lower case", {{"ÄRGER", "1"}, {"ΣΊΣΥΦΟΣ", "2"}}, "ärger=1 σίσυφοσ=2"},
      {"empty key", {{"", "1"}}, "=1"},
  };
  for (const Case& c : cases) {
    Tree tree;
    tree.root() = mapOf(&tree, c.in);
    FoldKeys(&tree, &tree.root(), FoldInto::kListsToo);
    EXPECT_EQ(describe(tree.root()), c.out) << c.name;
  }
  // Many changed keys are grouped through an index rather than a scan; one
  // folder serves maps of either kind in turn, as it does in a tree.
  Tree tree;
  KeyFolder folder(&tree);
  std::vector<std::pair<std::string, std::string>> filler;
  std::string filler_out;
  for (int i = 0; i < 40; ++i) {
    // Keys that change, so the colliding keys are grouped through the index.
    std::string number = std::to_string(i);
    filler.emplace_back("K" + number, "");
    filler_out += "k" + number + "= ";
  }
  for (const Case& c : cases) {
    for (bool large : {true, false, true}) {
      std::vector<std::pair<std::string, std::string>> in = large ? filler : decltype(filler){};
      in.insert(in.end(), c.in.begin(), c.in.end());
      Node map = mapOf(&tree, in);
      EXPECT_EQ(describe(folder.Fold(map.entries())), (large ? filler_out : "") + c.out)
          << c.name << (large ? " (large)" : "");
      // Folding in the entries' own memory gives the same map.
      std::vector<Entry> scratch(map.entries().begin(), map.entries().end());
      EXPECT_EQ(describe(folder.FoldScratch(scratch)), (large ? filler_out : "") + c.out)
          << c.name << (large ? " (large, in place)" : " (in place)");
    }
  }
}

// A large map folded with its keys' hashes is indexed from them: an
// unchanged key keeps its hash, a changed one (and a group of colliding
// keys) takes its folded text's. Every folded key must be found by its text,
// whether the changed keys were grouped by a scan (few) or an index (many).
TEST(FoldKeysTest, FoldScratchWithHashesFindsEveryFoldedKey) {
  for (const int changed : {3, 50}) {
    SCOPED_TRACE(std::to_string(changed) + " changed keys");
    Tree tree;
    KeyFolder folder(&tree);
    std::vector<std::pair<std::string, std::string>> in;
    for (int i = 0; i < 100; ++i) in.emplace_back("k" + std::to_string(i), "unchanged");
    for (int i = 0; i < changed; ++i) in.emplace_back("C" + std::to_string(i), "changed");
    in.emplace_back("K7", "collides");  // wins over the unchanged "k7"
    Node map = mapOf(&tree, in);
    std::vector<Entry> scratch(map.entries().begin(), map.entries().end());
    std::vector<base::KeyHash> hashes;
    for (const Entry& entry : scratch) hashes.push_back(base::HashKey(entry.key.text()));
    const Node folded = folder.FoldScratch(scratch, hashes);
    ASSERT_EQ(folded.size(), 100u + changed);
    for (int i = 0; i < 100; ++i) {
      const std::string key = "k" + std::to_string(i);
      ASSERT_NE(folded.Find(key), nullptr) << key;
      EXPECT_EQ(folded.Find(key)->text(), i == 7 ? "collides" : "unchanged") << key;
    }
    for (int i = 0; i < changed; ++i) {
      const std::string key = "c" + std::to_string(i);
      ASSERT_NE(folded.Find(key), nullptr) << key;
      EXPECT_EQ(folded.Find(key)->text(), "changed") << key;
    }
    EXPECT_EQ(folded.Find("K7"), nullptr);
  }
}

// KeyNeedsFolding reads eight bytes at a time: an upper-case letter is
// found at every place of a word and of a short tail, the bytes next to
// 'A' and 'Z' are not taken for letters, and a key with a byte of 0x80 or
// more is decided by its Unicode lower case.
TEST(FoldKeysTest, KeyNeedsFoldingFindsUpperCaseAnywhere) {
  for (size_t size = 1; size <= 19; ++size) {
    for (size_t at = 0; at < size; ++at) {
      for (const char c : {'A', 'M', 'Z', '@', '[', 'a', 'z', '`', '{', '0', '\x7f'}) {
        std::string key(size, 'k');
        key[at] = c;
        const bool upper = c >= 'A' && c <= 'Z';
        EXPECT_EQ(KeyNeedsFolding(Node::Text(key)), upper) << key;
      }
    }
  }
  struct Case {
    const char* key;
    bool needs;
  };
  const Case cases[] = {
      {"", false},
      {"caf\xc3\xa9", false},                   // é
      {"CAF\xc3\xa9", true},                    // upper case before it in the same word
      {"caf\xc3\x89", true},                    // É
      {"long_prefix_caf\xc3\xa9_tail", false},  // past the first word
      {"long_prefix_caf\xc3\x89_tail", true},
      {"\xce\xa3\xce\xaf", true},  // Σί
  };
  for (const Case& c : cases) EXPECT_EQ(KeyNeedsFolding(Node::Text(c.key)), c.needs) << c.key;
  EXPECT_TRUE(KeyNeedsFolding(Node::Int(1)));
}

TEST(FoldKeysTest, KeysOfOtherKindsBecomeText) {
  Tree tree;
  Node& root = tree.root();
  tree.Put(&root, Node::Int(1), tree.NewText("int"));
  tree.Put(&root, Node::Bool(true), tree.NewText("bool"));
  tree.Put(&root, Node::Float(2.5), tree.NewText("float"));
  tree.Put(&root, tree.NewText("1"), tree.NewText("text"));
  FoldKeys(&tree, &root, FoldInto::kListsToo);
  // The whole number 1 turns into the text "1", which is already lower case and so counts as
  // unchanged. It meets the text key "1", also unchanged, and of two unchanged keys the later
  // value wins at the first position.
  EXPECT_EQ(describe(root), "1=text true=bool 2.5=float");
}

// Builds {"A": [{"B": "x"}, [{"C": "y"}]], "D": {"E": "z"}, "F": [[map]] as list of maps}.
struct Nested {
  Tree tree;
  Nested() {
    Node& root = tree.root();
    Node list = tree.NewList();
    tree.Append(&list, mapOf(&tree, {{"B", "x"}}));
    Node inner_list = tree.NewList();
    tree.Append(&inner_list, mapOf(&tree, {{"C", "y"}}));
    tree.Append(&list, inner_list);
    tree.Put(&root, tree.NewText("A"), list);
    tree.Put(&root, tree.NewText("D"), mapOf(&tree, {{"E", "z"}}));
    // A list of maps has a kind of its own, which FoldKeys does not put on its stack, unlike an
    // ordinary list that happens to hold maps.
    Node blocks = tree.NewMapList();
    tree.Append(&blocks, mapOf(&tree, {{"G", "w"}}));
    tree.Put(&root, tree.NewText("F"), blocks);
  }
  // Looks for the folded key, so it may be called only once the root has been folded; before that
  // the key is still "A".
  const Node& list() const { return *tree.root().Find("a"); }
};

TEST(FoldKeysTest, EntersMapsListsAndListsInListsButNotListsOfMaps) {
  Nested nested;
  FoldKeys(&nested.tree, &nested.tree.root(), FoldInto::kListsToo);
  const Node& root = nested.tree.root();
  EXPECT_EQ(describe(nested.list().items()[0]), "b=x");
  EXPECT_EQ(describe(nested.list().items()[1].items()[0]), "c=y");
  EXPECT_EQ(describe(*root.Find("d")), "e=z");
  // The key "F" itself belongs to the root map and is folded; the map inside its list keeps "G".
  EXPECT_EQ(describe(root.Find("f")->items()[0]), "G=w");
}

TEST(FoldKeysTest, MapsOnlyLeavesListsAlone) {
  Nested nested;
  FoldKeys(&nested.tree, &nested.tree.root(), FoldInto::kMapsOnly);
  EXPECT_EQ(describe(nested.list().items()[0]), "B=x");
  EXPECT_EQ(describe(*nested.tree.root().Find("d")), "e=z");
}

TEST(FoldKeysTest, FoldMapKeepsTheMemoryUnlessKeysCollide) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> in;
    bool in_place;
  };
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 100; ++i)
    many.push_back({std::string("Key").append(std::to_string(i)), std::to_string(i)});
  std::vector<std::pair<std::string, std::string>> many_colliding = many;
  many_colliding.push_back({"key7", "x"});
  // The rows reach the different ways through FoldMap: nothing to change, keys replaced where they
  // stand, a changed key meeting an unchanged one, and two changed keys sharing a group. The last
  // two kinds need fewer entries than before and so a new map.
  const Case cases[] = {
      {"nothing to fold", {{"a", "1"}, {"b", "2"}}, true},
      {"changed keys new to the map", {{"A", "1"}, {"b", "2"}, {"C", "3"}}, true},
      {"changed onto unchanged", {{"Dev", "1"}, {"dev", "2"}}, false},
      {"two changed onto one", {{"DEV", "1"}, {"Dev", "2"}}, false},
      {"indexed map", many, true},
      {"indexed map with a collision", many_colliding, false},
  };
  for (const Case& c : cases) {
    Tree tree;
    Node expected = mapOf(&tree, c.in);
    FoldKeys(&tree, &expected, FoldInto::kListsToo);
    Node map = mapOf(&tree, c.in);
    // A copied node still points at the same entries, so comparing the data pointers afterwards
    // tells whether FoldMap kept them or replaced the map.
    const Node before = map;
    KeyFolder folder(&tree);
    folder.FoldMap(&map);
    EXPECT_EQ(describe(map), describe(expected)) << c.name;
    EXPECT_EQ(map.entries().data() == before.entries().data(), c.in_place) << c.name;
    // Every key is found through the map's index after the change.
    for (const Entry& entry : map.entries()) {
      ASSERT_NE(map.Find(entry.key.text()), nullptr) << c.name << " " << entry.key.text();
      EXPECT_EQ(map.Find(entry.key.text())->text(), entry.value.text()) << c.name;
    }
  }
}

TEST(FoldKeysTest, TenThousandLevels) {
  Tree tree;
  Node* map = &tree.root();
  // Put returns the stored value, so each new map goes inside the one before.
  for (int i = 0; i < 10000; ++i) map = tree.Put(map, tree.NewText("Level"), tree.NewMap());
  FoldKeys(&tree, &tree.root(), FoldInto::kListsToo);
  int depth = 0;
  // Walks down by the folded key until it meets the innermost map, which is empty. Arriving there
  // after 10000 steps shows that each level was folded.
  for (const Node* at = &tree.root(); at->size() == 1; ++depth) at = at->Find("level");
  EXPECT_EQ(depth, 10000);
}

}  // namespace
}  // namespace quillet::configstore
