/*
 * Key lists go through MapWalk and GroupedPaths, and the dumped trees are compared with one built
 * by walking from the root for every key. Each key's value is its index in the list, so a dump
 * shows which of several writes won. The helper build makes the reference tree for both suites.
 * GroupedPaths may give up, so its helper returns either a dump or the index of the refused key,
 * and one expected string covers both outcomes.
 */
#include "configstore/map_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configstore/store.h"
#include "tree_dump.h"

namespace quillet::configstore {
namespace {

// Sets each dotted key to its number, once through a MapWalk and once by
// walking from the root for every key, and returns both trees dumped.
std::pair<std::string, std::string> build(const std::vector<std::string>& keys) {
  Tree walked;
  Tree direct;
  MapWalk walk(&walked);
  for (size_t i = 0; i < keys.size(); ++i) {
    // The elements view keys[i], not this vector, so the walk can still compare against them on
    // the next round.
    std::vector<std::string_view> path = SplitKey(keys[i]);
    std::string_view last = path.back();
    // A key of one element leaves an empty path, for which the walk returns the root.
    path.pop_back();
    Node value = walked.NewText(std::to_string(i));
    walked.Put(walk.MapAt(path), walked.NewText(last), value);
    direct.Put(direct.MapAtPath(&direct.root(), path), direct.NewText(last),
               direct.NewText(std::to_string(i)));
  }
  return {testing::Dump(walked.root()), testing::Dump(direct.root())};
}

TEST(MapWalkTest, GivesTheTreeOfWalksFromTheRoot) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    const char* out;
  };
  // In "value replaces the map just walked", the second walk trims the remembered path to {a}. The
  // third therefore resumes at a's slot and looks b up again, finding the text "1" and not a stale
  // map slot.
  const Case cases[] = {
      {"shared prefix", {"a.b.c", "a.b.d", "a.e"}, R"({a:{b:{c:"0",d:"1"},e:"2"}})"},
      {"back to an earlier group", {"a.b.c", "x.y", "a.b.d"}, R"({a:{b:{c:"0",d:"2"}},x:{y:"1"}})"},
      {"deeper after a value", {"a.b", "a.b.c"}, R"({a:{b:{c:"1"}}})"},
      {"value replaces the map just walked", {"a.b.c", "a.b", "a.b.d"}, R"({a:{b:{d:"2"}}})"},
      {"top-level keys between groups",
       {"a.b", "c", "a.d", "c.e"},
       R"({a:{b:"0",d:"2"},c:{e:"3"}})"},
      {"empty elements", {"a..b", "a..c", ".d"}, R"({a:{:{b:"0",c:"1"}},:{d:"2"}})"},
      {"many siblings grow the parent",
       {"g.k0.v", "g.k1.v", "g.k2.v", "g.k3.v", "g.k4.v", "g.k5.v", "g.k6.v", "g.k7.v", "g.k8.v",
        "g.k0.w"},
       R"({g:{k0:{v:"0",w:"9"},k1:{v:"1"},k2:{v:"2"},k3:{v:"3"},k4:{v:"4"},)"
       R"(k5:{v:"5"},k6:{v:"6"},k7:{v:"7"},k8:{v:"8"}}})"},
  };
  for (const Case& c : cases) {
    auto [walked, direct] = build(c.keys);
    EXPECT_EQ(walked, direct) << c.name;
    EXPECT_EQ(walked, c.out) << c.name;
  }
}

TEST(MapWalkTest, ManyGroupsAndDeepPaths) {
  std::vector<std::string> keys;
  for (int group = 0; group < 300; ++group) {
    for (int item = 0; item < 5; ++item) {
      keys.push_back("root.g" + std::to_string(group) + ".i" + std::to_string(item));
    }
    // Returns to an earlier group: group 7 writes to g3. Groups 6 and 7 both set g3.late, so
    // repeats are covered too.
    keys.push_back("root.g" + std::to_string(group / 2) + ".late");
  }
  std::string deep = "d";
  for (int i = 0; i < 2000; ++i) deep += ".d";
  keys.push_back(deep);
  // The first 1001 bytes hold 501 elements, all shared with the path before, so this walk returns
  // a remembered slot without a single step.
  keys.push_back(deep.substr(0, 1001) + ".x");
  auto [walked, direct] = build(keys);
  EXPECT_EQ(walked, direct);
}

// Sets each dotted key to its number through GroupedPaths; the tree dumped,
// or "refused at N" for the first key it refuses.
std::string buildGrouped(const std::vector<std::string>& keys, bool fold_keys = false) {
  Tree tree;
  GroupedPaths grouped(&tree, fold_keys);
  std::vector<std::vector<std::string_view>> paths;
  for (const std::string& key : keys) paths.push_back(SplitKey(key));
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!grouped.Set(paths[i], tree.NewText(std::to_string(i)))) {
      // The builder is unusable after a refusal, so Finish must not run.
      return "refused at " + std::to_string(i);
    }
  }
  grouped.Finish();
  return testing::Dump(tree.root());
}

TEST(GroupedPathsTest, GivesTheTreeOfWalksOrRefuses) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    const char* out;  // the tree, or the key refused
  };
  const Case cases[] = {
      {"groups in turn", {"a.b.c", "a.b.d", "a.e", "x"}, R"({a:{b:{c:"0",d:"1"},e:"2"},x:"3"})"},
      {"top-level keys", {"a", "b"}, R"({a:"0",b:"1"})"},
      {"repeat keeps first place", {"a.b", "a.c", "a.b"}, R"({a:{b:"2",c:"1"}})"},
      {"repeat after a closed sibling", {"a.b", "a.c.d", "a.b"}, R"({a:{b:"2",c:{d:"1"}}})"},
      {"empty elements", {"a..b", "a..c", ".d"}, R"({a:{:{b:"0",c:"1"}},:{d:"2"}})"},
      {"back to a closed map", {"a.b", "x.y", "a.c"}, "refused at 2"},
      {"path through a value", {"a.b", "a.b.c"}, "refused at 1"},
      {"value where a map stands", {"a.b.c", "a.b"}, "refused at 1"},
      {"value over a map closed earlier", {"a.b.c", "a.d", "a.b"}, "refused at 2"},
  };
  for (const Case& c : cases) {
    const std::string grouped = buildGrouped(c.keys);
    EXPECT_EQ(grouped, c.out) << c.name;
    // A refused list has no grouped tree to compare, though build would accept it.
    if (grouped.starts_with("refused")) continue;
    auto [walked, direct] = build(c.keys);
    EXPECT_EQ(grouped, direct) << c.name;
  }
}

// Spellings that differ until folded keep the first value: name stays "0" although App.name came
// later. An exact repeat takes the later one.
TEST(GroupedPathsTest, FoldsKeysLikeFoldKeys) {
  EXPECT_EQ(buildGrouped({"App.Name", "App.name", "App.Port", "b"}, true),
            R"({app:{name:"0",port:"2"},b:"3"})");
}

TEST(GroupedPathsTest, ManyKeysAndTheDepthLimit) {
  std::vector<std::string> keys;
  for (int group = 0; group < 300; ++group) {
    for (int item = 0; item < 40; ++item) {
      // Items 37 to 39 repeat i0 to i2 while their map is still open, so g0.i0 ends as "37".
      keys.push_back("root.g" + std::to_string(group) + ".i" + std::to_string(item % 37));
    }
  }
  auto [walked, direct] = build(keys);
  EXPECT_EQ(buildGrouped(keys), direct);

  std::string deep = "d";
  // Gives kMaxDepth elements; the last names a value, so one more element exceeds the limit.
  for (size_t i = 1; i < kMaxDepth; ++i) deep += ".d";
  EXPECT_FALSE(buildGrouped({deep}).starts_with("refused"));    // the root and 9999 maps
  EXPECT_EQ(buildGrouped({"a", deep + ".d"}), "refused at 1");  // one map more
}

}  // namespace
}  // namespace quillet::configstore
