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
    std::vector<std::string_view> path = SplitKey(keys[i]);
    std::string_view last = path.back();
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
    keys.push_back("root.g" + std::to_string(group / 2) + ".late");
  }
  std::string deep = "d";
  for (int i = 0; i < 2000; ++i) deep += ".d";
  keys.push_back(deep);
  keys.push_back(deep.substr(0, 1001) + ".x");
  auto [walked, direct] = build(keys);
  EXPECT_EQ(walked, direct);
}

}  // namespace
}  // namespace quillet::configstore
