#include "configstore/ini_sections.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quillet::configstore {
namespace {

using Values = std::map<std::string, std::string, std::less<>>;

class MapLookup : public IniLookup {
 public:
  explicit MapLookup(Values values) : values_(std::move(values)) {}
  std::optional<std::string_view> Find(std::string_view name) const override {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return std::string_view(it->second);
  }

 private:
  Values values_;
};

TEST(IniReferenceTest, FindsTheLeftmostReference) {
  struct Case {
    std::string value;
    std::string found;  // the reference text, empty for none
  };
  const Case cases[] = {
      {"%(a)s", "%(a)s"},
      {"x%(a)s%(b)s", "%(a)s"},
      {"%(a)x%(b)s", "%(b)s"},
      {"%()s%(b)s", "%(b)s"},
      {"%(a b)s", "%(a b)s"},
      {"%(%(a)s", "%(%(a)s"},
      {"%(a)", ""},
      {"%(a", ""},
      {"%a)s", ""},
      {"100%", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::optional<IniReference> ref = FindIniReference(c.value);
    EXPECT_EQ(ref ? c.value.substr(ref->offset, ref->length) : "", c.found) << c.value;
  }
}

TEST(IniReferenceTest, ReplacesEveryOccurrenceOfTheFirstReference) {
  MapLookup lookup({{"a", "1"}, {"b", "%(a)s"}, {"a)s%(a", "no"}});
  const std::pair<std::string, std::string> cases[] = {
      {"%(a)s-%(a)s", "1-1"},
      {"%(b)s+%(a)s", "1+1"},          // the found text expands in the next pass
      {"%(x)s %(a)s", "%(x)s %(a)s"},  // a missing name stops expansion
      {"%(a)s%(a%(a)s", "1%(a1"},      // every occurrence in the text, also inside "%(a%(a)s"
  };
  for (const auto& [value, expected] : cases) {
    size_t budget = 1000;
    std::string out;
    ASSERT_TRUE(ExpandIniValue(value, lookup, &budget, &out)) << value;
    EXPECT_EQ(out, expected) << value;
  }
}

TEST(IniReferenceTest, OccurrenceSearchStaysLinearOnNestedOpenings) {
  // The reference's name is "%(%(...": a search that compares the whole
  // reference at every "%(" of the long tail would take hours.
  const std::string name = [] {
    std::string text;
    for (int i = 0; i < 100'000; ++i) text += "%(";
    return text;
  }();
  std::string value = "%(" + name + ")s";
  for (int i = 0; i < 4; ++i) value += name;
  MapLookup lookup(Values{{name, "X"}});
  size_t budget = size_t{1} << 30;
  std::string out;
  ASSERT_TRUE(ExpandIniValue(value, lookup, &budget, &out));
  EXPECT_EQ(out.size(), 1 + 4 * name.size());
  EXPECT_EQ(out[0], 'X');
}

TEST(IniReferenceTest, StopsAtTheBudget) {
  MapLookup lookup(Values{{"a", "%(a)s%(a)s"}});
  size_t budget = 4096;
  std::string out;
  EXPECT_FALSE(ExpandIniValue("%(a)s", lookup, &budget, &out));
  // Text that fits is charged for each pass.
  MapLookup small(Values{{"a", "xy"}});
  budget = 10;
  ASSERT_TRUE(ExpandIniValue("%(a)s%(a)s", small, &budget, &out));
  EXPECT_EQ(out, "xyxy");
  EXPECT_EQ(budget, 6u);
}

// A reference whose value is that same reference (a key of DEFAULT naming
// itself) changes nothing in any of the 99 passes, yet each pass was charged:
// a file of such values many times smaller than the budget failed as too large.
TEST(IniReferenceTest, ReferenceThatFindsItselfCostsNoBudget) {
  MapLookup lookup(Values{{"a", "%(a)s"}});
  const std::string value = "%(a)s " + std::string(1000, 'x') + " %(a)s";
  size_t budget = 2 * value.size();
  std::string out;
  ASSERT_TRUE(ExpandIniValue(value, lookup, &budget, &out));
  EXPECT_EQ(out, value);
  EXPECT_EQ(budget, 2 * value.size());
}

// References that go round a cycle (a names b, b names c, c names b) make
// the same texts over and over for all 99 passes, and each pass was charged:
// a file of many such values, whose expanded text is no longer than what was
// written, failed as too large. The result must still be the text of the
// 99th pass, whose place in the cycle follows from its length.
TEST(IniReferenceTest, ReferenceCycleIsChargedOnceRound) {
  MapLookup lookup(Values{{"b", "%(c)s"},
                          {"c", "%(b)s"},
                          {"p", "%(q)s"},
                          {"q", "%(r)s"},
                          {"r", "%(p)s"},
                          {"g", "x%(h)s"},
                          {"h", "%(g)s"}});
  const std::pair<std::string, std::string> cases[] = {
      {"%(b)s", "%(c)s"},  // period 2, 99 passes end on the odd state
      {"%(c)s", "%(b)s"}, {"<%(b)s>%(b)s", "<%(c)s>%(c)s"},
      {"%(p)s", "%(p)s"},  // period 3: 99 passes come back to the start
      {"%(q)s", "%(q)s"},
  };
  for (const auto& [value, expected] : cases) {
    size_t budget = 8 * value.size();
    std::string out;
    ASSERT_TRUE(ExpandIniValue(value, lookup, &budget, &out)) << value;
    EXPECT_EQ(out, expected) << value;
  }
  // A cycle that grows the text at every pass is no cycle of texts: charged
  // for each pass, its 99 passes fit a budget that is large enough.
  size_t budget = 100'000;
  std::string out;
  ASSERT_TRUE(ExpandIniValue("%(g)s", lookup, &budget, &out));
  EXPECT_EQ(out, std::string(50, 'x') + "%(h)s");
}

}  // namespace
}  // namespace quillet::configstore
