#include "configstore/path_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_dump.h"

namespace quillet::configstore {
namespace {

using Id = PathBuilder::Id;
using SetResult = PathBuilder::SetResult;
constexpr base::TextPosition kAt{3, 7};

// Sets `value` at the dotted `path` ("a.b.c"): maps for all but the last part.
SetResult put(PathBuilder* paths, std::string_view path, std::string_view value) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t dot = path.find('.', start);
    parts.push_back(path.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  SetResult result = SetResult::kAdded;
  EXPECT_NE(paths->SetAtPath(parts, Node::Text(value), kAt, &result), PathBuilder::kNone);
  return result;
}

std::string finish(PathBuilder* paths, Tree* tree) {
  base::Status status = paths->Finish();
  EXPECT_TRUE(status.ok()) << status.message();
  return testing::Dump(tree->root());
}

struct RecordsCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> records;  // path, value
  std::string tree;
};

TEST(PathBuilderTest, SettlesRecordsByTheKeyPathRule) {
  const std::vector<RecordsCase> cases = {
      {"MapsKeepKeysInOrderOfFirstAppearance",
       {{"b.x", "1"}, {"a", "2"}, {"b.y", "3"}},
       R"({b:{x:"1",y:"3"},a:"2"})"},
      {"RepeatTakesLaterValueInFirstPosition",
       {{"a", "1"}, {"b", "2"}, {"a", "3"}},
       R"({a:"3",b:"2"})"},
      {"MapReplacesValueInItsPosition",
       {{"a", "1"}, {"z", "0"}, {"a.b", "2"}},
       R"({a:{b:"2"},z:"0"})"},
      {"ValueReplacesMapInItsPosition", {{"a.b", "1"}, {"z", "0"}, {"a", "2"}}, R"({a:"2",z:"0"})"},
      // The repeat of a counts at a's first record, before a.b replaced it.
      {"RepeatOfReplacedValueLeavesTheMap",
       {{"a", "1"}, {"a.b", "2"}, {"a", "3"}},
       R"({a:{b:"2"}})"},
      {"RepeatBelowReplacedMapIsGone", {{"a.b", "1"}, {"a", "2"}, {"a.b", "3"}}, R"({a:"2"})"},
      // A path that a replacement took away comes back empty, at the end.
      {"ReplacedPathComesBackAtTheEnd",
       {{"a.b.c", "1"}, {"a.d", "2"}, {"a.b", "3"}, {"a.b", "4"}, {"a", "5"}, {"a.b.e", "6"}},
       R"({a:{b:{e:"6"}}})"},
      {"ComingBackDropsEarlierChildren",
       {{"a.x.y", "1"}, {"a.z", "2"}, {"a", "3"}, {"a.z", "4"}, {"a.x.w", "5"}},
       R"({a:{x:{w:"5"}}})"},
      {"SameKeyInDifferentMapsIsApart",
       {{"a.k", "1"}, {"b.k", "2"}, {"k", "3"}},
       R"({a:{k:"1"},b:{k:"2"},k:"3"})"},
  };
  for (const RecordsCase& c : cases) {
    Tree tree;
    PathBuilder paths(&tree, {});
    for (const auto& [path, value] : c.records) put(&paths, path, value);
    EXPECT_EQ(finish(&paths, &tree), c.tree) << c.name;
  }
}

TEST(PathBuilderTest, SetSaysWhatItDidAndKeepsEveryLastValue) {
  Tree tree;
  PathBuilder paths(&tree, {});
  EXPECT_EQ(put(&paths, "a", "1"), SetResult::kAdded);
  EXPECT_EQ(put(&paths, "a", "2"), SetResult::kReplaced);
  EXPECT_EQ(put(&paths, "a.b", "3"), SetResult::kAdded);
  EXPECT_EQ(put(&paths, "a", "4"), SetResult::kDetached);
  const Id a = paths.Find(PathBuilder::kRoot, "a");
  ASSERT_NE(a, PathBuilder::kNone);
  EXPECT_TRUE(paths.has_value(a));
  EXPECT_EQ(paths.value(a).text(), "4");  // for lookups, though the tree has the map
  EXPECT_EQ(paths.shape(a), PathBuilder::Shape::kMap);
  const std::vector<std::string_view> ab = {"a", "b"};
  EXPECT_EQ(paths.value(paths.FindPath(ab)).text(), "3");
  EXPECT_EQ(paths.Find(PathBuilder::kRoot, "missing"), PathBuilder::kNone);

  EXPECT_EQ(put(&paths, "x.y", "1"), SetResult::kAdded);
  put(&paths, "x", "2");
  const std::vector<std::string_view> xy = {"x", "y"};
  const Id y = paths.FindPath(xy);
  ASSERT_NE(y, PathBuilder::kNone);
  EXPECT_FALSE(paths.attached(y));
  EXPECT_EQ(paths.value(y).text(), "1");
  EXPECT_EQ(finish(&paths, &tree), R"({a:{b:"3"},x:"2"})");
}

TEST(PathBuilderTest, ListsOfMapsAreAddressedByTheirLastElement) {
  Tree tree;
  PathBuilder paths(&tree, {});
  const Id a = paths.Map(PathBuilder::kRoot, "a", kAt);
  const Id list = paths.List(a, "t", kAt);
  EXPECT_EQ(paths.LastElement(list), PathBuilder::kNone);
  Id first = paths.AppendMap(list, kAt);
  paths.Set(first, "n", Node::Text("1"));
  Id second = paths.AppendMap(list, kAt);
  EXPECT_EQ(paths.LastElement(list), second);
  EXPECT_EQ(paths.List(a, "t", kAt), list);  // reopened by path
  // A later table below the list refers to its last element.
  Id inner = paths.Map(paths.LastElement(list), "c", kAt);
  paths.Set(inner, "k", Node::Text("v"));
  paths.Set(second, "n", Node::Text("2"));
  EXPECT_EQ(paths.level(list), 3u);
  EXPECT_EQ(paths.level(second), 4u);
  EXPECT_EQ(finish(&paths, &tree), R"({a:{t:[{n:"1"},{c:{k:"v"},n:"2"}]}})");
}

TEST(PathBuilderTest, ReaderBuiltContainersAreLeavesUnderTheSameDepthLimit) {
  Tree tree;
  PathBuilder paths(&tree, {.build = {.repeated_keys = RepeatedKeys::kFail}});
  const Id a = paths.Map(PathBuilder::kRoot, "a", kAt);  // level 2
  TreeBuilder& value = paths.ValueBuilder(a);
  ASSERT_TRUE(value.BeginMap());
  ASSERT_TRUE(value.Key(Node::Text("k")));
  ASSERT_TRUE(value.BeginList());
  value.Value(Node::Text("x"));
  value.End();
  EXPECT_FALSE(value.Key(Node::Text("k")));  // the value builder's own rule
  Node inline_table = value.End();
  paths.Set(a, "inline", inline_table);
  EXPECT_EQ(finish(&paths, &tree), R"({a:{inline:{k:["x"]}}})");

  // Under the map at level 2, a value may open kMaxDepth - 2 containers.
  for (size_t levels : {kMaxDepth - 2, kMaxDepth - 1}) {
    Tree deep_tree;
    PathBuilder deep(&deep_tree, {});
    const Id map = deep.Map(PathBuilder::kRoot, "a", kAt);
    TreeBuilder& builder = deep.ValueBuilder(map);
    bool ok = true;
    for (size_t i = 0; i < levels && ok; ++i) ok = builder.BeginList();
    EXPECT_EQ(ok, levels == kMaxDepth - 2) << levels;
    if (!ok) {
      EXPECT_EQ(builder.fault(), "nesting deeper than 10000 levels");
    }
    Node built;
    while (builder.depth() > 0) built = builder.End();
    if (ok) {
      deep.Set(map, "v", built);
      EXPECT_TRUE(deep.Finish().ok());
    }
  }
}

TEST(PathBuilderTest, DepthLimitFailsWithTheReadersMessageAtTheRecord) {
  for (size_t levels : {kMaxDepth, kMaxDepth + 1}) {
    Tree tree;
    PathBuilder paths(&tree, {.build = {}, .too_deep = "key nests maps too deep"});
    std::vector<std::string_view> path(levels - 1, "k");
    const Id map = paths.MapAtPath(PathBuilder::kRoot, path, kAt);
    if (levels == kMaxDepth) {
      ASSERT_NE(map, PathBuilder::kNone);
      paths.Set(map, "leaf", Node::Text("v"));
      ASSERT_TRUE(paths.Finish().ok());
      const Node* node = &tree.root();
      size_t maps = 0;
      for (; node->IsMap() && node->Find("k") != nullptr; node = node->Find("k")) ++maps;
      EXPECT_EQ(maps, kMaxDepth - 1);
      EXPECT_EQ(node->Find("leaf")->text(), "v");
    } else {
      EXPECT_EQ(map, PathBuilder::kNone);
      EXPECT_EQ(paths.Finish().message(), "3:7: key nests maps too deep");
    }
  }
  Tree tree;
  PathBuilder ini_like(&tree, {.build = {}, .max_levels = 3});
  const std::vector<std::string_view> path = {"a", "b"};
  EXPECT_NE(ini_like.MapAtPath(PathBuilder::kRoot, path, kAt), PathBuilder::kNone);
  const Id list = ini_like.List(PathBuilder::kRoot, "l", kAt);
  EXPECT_NE(ini_like.AppendMap(list, kAt), PathBuilder::kNone);
  const Id ab = ini_like.FindPath(path);
  EXPECT_EQ(ini_like.Map(ab, "c", kAt), PathBuilder::kNone);
}

TEST(PathBuilderTest, FoldsKeysWhileEmittingByTheStoreRule) {
  Tree tree;
  PathBuilder paths(&tree, {.build = {.fold_keys = true}});
  put(&paths, "x", "first");
  put(&paths, "Sec.Key", "1");
  put(&paths, "sec.key", "2");  // already lower case: the changed key wins
  put(&paths, "X", "changed");
  const Id list = paths.List(PathBuilder::kRoot, "L", kAt);
  paths.Set(paths.AppendMap(list, kAt), "In", Node::Text("v"));  // lists are entered
  EXPECT_EQ(finish(&paths, &tree), R"({x:"changed",sec:{key:"1"},l:[{in:"v"}]})");
}

TEST(PathBuilderTest, TagIsTheReadersAndStartsAtZero) {
  Tree tree;
  PathBuilder paths(&tree, {});
  const Id a = paths.Map(PathBuilder::kRoot, "a", kAt);
  EXPECT_EQ(paths.tag(a), 0);
  paths.tag(a) = 5;
  EXPECT_EQ(paths.tag(paths.Map(PathBuilder::kRoot, "a", kAt)), 5);
  const Id b = paths.Map(a, "b", kAt);
  paths.tag(b) = 7;
  paths.Set(PathBuilder::kRoot, "a", Node::Text("v"));  // detaches b
  EXPECT_EQ(paths.tag(a), 5);                           // replaced in place, tag kept
  const Id again = paths.Map(paths.Map(PathBuilder::kRoot, "a", kAt), "b", kAt);
  EXPECT_EQ(again, b);
  EXPECT_EQ(paths.tag(b), 0);  // came back as a new path
}

TEST(PathBuilderTest, ManyKeysGrowTheIndexAndKeepTheirOrder) {
  Tree tree;
  PathBuilder paths(&tree, {});
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back(std::string(1, 'k').append(std::to_string(i)));
  const Id map = paths.Map(PathBuilder::kRoot, "m", kAt);
  for (const std::string& key : keys) paths.Set(map, key, Node::Text("a"));
  for (const std::string& key : keys) paths.Set(map, key, Node::Text("b"));
  ASSERT_TRUE(paths.Finish().ok());
  const Node& m = *tree.root().Find("m");
  ASSERT_EQ(m.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(m.entries()[i].key.text(), keys[i]);
    EXPECT_EQ(m.entries()[i].value.text(), "b");
  }
  EXPECT_EQ(m.Find("k4321")->text(), "b");
}

// The tree's large maps take the hashes the builder made while indexing
// keys given by Set, Put and Prefetch before Set, and the repeats of keys;
// folded keys are hashed anew. Every key must be found in the tree by its
// text.
TEST(PathBuilderTest, TreeFindsKeysByTheHashesTheBuilderMade) {
  for (const bool fold : {false, true}) {
    SCOPED_TRACE(fold ? "folded" : "as written");
    Tree tree;
    PathBuilder paths(&tree, {.build = {.fold_keys = fold}});
    const std::string kHow[] = {"put", "prefetched", "set"};  // by i % 3, as given below
    std::vector<std::string> keys;
    for (int i = 0; i < 300; ++i) keys.push_back((i % 4 == 0 ? "K" : "k") + std::to_string(i));
    const Id map = paths.Map(PathBuilder::kRoot, "m", kAt);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i % 3 == 0) {
        paths.Put(map, keys[i], Node::Text("put"));
      } else if (i % 3 == 1) {
        paths.Prefetch(map, keys[i]);
        paths.Set(map, keys[i], Node::Text("prefetched"));
      } else {
        paths.Set(map, keys[i], Node::Text("set"));
      }
    }
    paths.Put(map, keys[7], Node::Text("again"));
    ASSERT_TRUE(paths.Finish().ok());
    const Node& m = *tree.root().Find("m");
    ASSERT_EQ(m.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      const std::string key = fold ? "k" + std::to_string(i) : keys[i];
      const Node* found = m.Find(key);
      ASSERT_NE(found, nullptr) << key;
      EXPECT_EQ(found->text(), i == 7 ? "again" : kHow[i % 3]) << key;
    }
    EXPECT_EQ(m.Find("K4") == nullptr, fold);
  }
}

// Keys are compared a word at a time: keys of every length up to past two
// words that differ from a key in one byte, at any place, are other keys,
// in walked maps and indexed ones, and as the walked path of SetAtPath.
TEST(PathBuilderTest, KeysThatDifferInOneByteAnywhereAreDistinct) {
  for (const size_t count : {1, 40}) {  // one walked map, or maps past the walk
    SCOPED_TRACE(count);
    for (size_t size = 0; size <= 18; ++size) {
      Tree tree;
      PathBuilder paths(&tree, {});
      const std::string base(size, 'k');
      std::vector<std::string> keys{base};
      for (size_t at = 0; at < size; ++at) {
        keys.push_back(base);
        keys.back()[at] = 'x';
      }
      for (size_t filler = 1; filler < count; ++filler)
        keys.push_back("f" + std::to_string(filler));
      // The builder keeps views of keys and values: they live as long as it.
      std::vector<std::string> values;
      for (size_t i = 0; i < keys.size(); ++i) values.push_back(std::to_string(i));
      std::vector<std::string> map_keys;
      for (const std::string& key : keys) map_keys.push_back(key + "_map");
      const Id map = paths.Map(PathBuilder::kRoot, "m", kAt);
      for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(paths.Set(map, keys[i], Node::Text(values[i])), SetResult::kAdded) << keys[i];
      }
      for (size_t i = 0; i < keys.size(); ++i) {
        const std::string copy = keys[i];  // other bytes, the same text
        const Id found = paths.Find(map, copy);
        ASSERT_NE(found, PathBuilder::kNone) << copy;
        EXPECT_EQ(paths.value(found).text(), values[i]) << copy;
        const std::string_view parts[] = {map_keys[i], "leaf"};
        ASSERT_NE(paths.SetAtPath(parts, Node::Text("v"), kAt), PathBuilder::kNone);
        EXPECT_NE(paths.FindPath(parts), PathBuilder::kNone) << map_keys[i];
      }
    }
  }
}

// A value that takes a map's place keeps the map's paths findable (for a
// later record's value) whether the map was walked or indexed; a map that
// takes a value's place keeps the value for lookups.
TEST(PathBuilderTest, ReplacedPathsStayFindableInMapsOfAnySize) {
  for (int children : {3, 20}) {
    Tree tree;
    PathBuilder paths(&tree, {});
    std::vector<std::string> paths_written;
    for (int i = 0; i < children; ++i) paths_written.push_back("a.k" + std::to_string(i));
    for (const std::string& path : paths_written) put(&paths, path, "1");
    EXPECT_EQ(put(&paths, "a", "2"), SetResult::kAdded);
    EXPECT_EQ(put(&paths, "a.k1", "3"), SetResult::kDetached) << children;
    const std::vector<std::string_view> k1 = {"a", "k1"};
    const Id found = paths.FindPath(k1);
    ASSERT_NE(found, PathBuilder::kNone);
    EXPECT_FALSE(paths.attached(found));
    EXPECT_EQ(paths.value(found).text(), "3");
    EXPECT_EQ(paths.level(found), 3u);
    put(&paths, "x", "4");
    put(&paths, "x.y", "5");
    const Id x = paths.Find(PathBuilder::kRoot, "x");
    EXPECT_EQ(paths.shape(x), PathBuilder::Shape::kMap);
    EXPECT_TRUE(paths.has_value(x));
    EXPECT_EQ(paths.value(x).text(), "4");
    EXPECT_EQ(finish(&paths, &tree), R"({a:"2",x:{y:"5"}})") << children;
  }
}

// MapAtPath from the top skips the maps the last path shared, but never one
// that was replaced since.
TEST(PathBuilderTest, MapAtPathWalksAgainWhereAMapWasReplaced) {
  Tree tree;
  PathBuilder paths(&tree, {});
  const std::vector<std::string_view> section = {"s", "t"};
  const Id first = paths.MapAtPath(PathBuilder::kRoot, section, kAt);
  paths.Set(first, "k", Node::Text("1"));
  EXPECT_EQ(paths.MapAtPath(PathBuilder::kRoot, section, kAt), first);
  paths.Set(PathBuilder::kRoot, "s", Node::Text("2"));  // detaches s.t
  const Id again = paths.MapAtPath(PathBuilder::kRoot, section, kAt);
  ASSERT_NE(again, PathBuilder::kNone);
  EXPECT_TRUE(paths.attached(again));
  EXPECT_TRUE(paths.attached(paths.Find(PathBuilder::kRoot, "s")));
  paths.Set(again, "m", Node::Text("3"));
  EXPECT_EQ(finish(&paths, &tree), R"({s:{t:{m:"3"}}})");
}

// Put settles later in large maps: every other call must see its effect, in
// the order the calls were made, as if it had been a Set.
TEST(PathBuilderTest, PutMatchesSetWhateverCallComesNext) {
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back(std::string(1, 'k').append(std::to_string(i % 120)));
  Tree set_tree;
  Tree put_tree;
  PathBuilder set_paths(&set_tree, {});
  PathBuilder put_paths(&put_tree, {});
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string value = std::to_string(i);
    const std::string_view text = put_tree.CopyText(value);
    set_paths.Set(PathBuilder::kRoot, keys[i], Node::Text(text));
    put_paths.Put(PathBuilder::kRoot, keys[i], Node::Text(text));
    if (i % 7 == 0) {
      // A lookup sees the later value of a key put a moment ago.
      const Id found = put_paths.Find(PathBuilder::kRoot, keys[i]);
      ASSERT_NE(found, PathBuilder::kNone);
      EXPECT_EQ(put_paths.value(found).text(), value);
    }
    if (i % 50 == 0) {
      // A map step between Puts comes after them.
      set_paths.Map(PathBuilder::kRoot, keys[i + 1], kAt);
      put_paths.Map(PathBuilder::kRoot, keys[i + 1], kAt);
    }
  }
  EXPECT_EQ(put_paths.size(), set_paths.size());
  EXPECT_EQ(finish(&put_paths, &put_tree), finish(&set_paths, &set_tree));
}

}  // namespace
}  // namespace quillet::configstore
