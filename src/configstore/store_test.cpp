/*
 * Checks how a configuration store finds, reads, folds and searches one file, and how overrides
 * and environment variables sit on top of it. Tests with an explicit file mostly go through
 * loaded(), which sets the path and calls Load; the search tests add directories and a base name
 * first, because Load uses what is set by then. The LookupTest cases share one document, loaded
 * afresh for each, and change a fake environment behind the store. SearchPath is also run directly
 * on trees built in memory and compared with the slower plainSearch. A few tests use very large
 * inputs, where a slow algorithm shows only in the running time. One test moves the working
 * directory and another sets process variables, so both affect the whole process while they run.
 */
#include "configstore/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace quillet::configstore {
namespace {

namespace fs = std::filesystem;

using testing::FakeEnvironment;
using testing::NoVariables;
using testing::TempDir;

// Returns the store even when Load failed, so that a test can look at what a failed load leaves
// behind. With a null `status` the error is dropped, and a bad file shows only through later
// lookups.
std::unique_ptr<ConfigStore> loaded(const std::string& path, base::Status* status = nullptr,
                                    base::EnvironmentLookup environment = NoVariables()) {
  auto store = NewConfigStore(std::move(environment));
  store->SetFile(path);
  base::Status result = store->Load();
  if (status != nullptr) *status = result;
  return store;
}

// Copies the key texts, so the result stays valid after the tree is gone. The keys come in the
// map's own order, which means that comparisons with a list check the order as well as the names.
std::vector<std::string> keysOf(const Node& map) {
  std::vector<std::string> keys;
  for (const Entry& entry : map.entries()) keys.emplace_back(entry.key.text());
  return keys;
}

TEST(ConfigStoreLoadTest, ExplicitFileErrors) {
  TempDir dir;
  dir.Write("app.JSON", "{}");
  dir.Mkdir("dir.json");
  dir.Write("empty.json", "");
  dir.Write("bad.yaml", "a: [1\n");
  const std::string& d = dir.path();
  // The extension is checked before the file is opened: gone.txt does not exist, yet the error is
  // about its type. Only a dot in the last path element counts, so conf.d/app has the empty type.
  // The parse errors end in line and column: bad.yaml ends with a newline, so its input runs out
  // at 2:1.
  const std::pair<std::string, std::string> cases[] = {
      {d + "/app.JSON", "Unsupported Config Type \"JSON\""},
      {d + "/app", "Unsupported Config Type \"\""},
      {d + "/app.", "Unsupported Config Type \"\""},
      {d + "/conf.d/app", "Unsupported Config Type \"\""},
      {d + "/gone.txt", "Unsupported Config Type \"txt\""},
      {d + "/gone.json", "open " + d + "/gone.json: no such file or directory"},
      {d + "/dir.json", "read " + d + "/dir.json: is a directory"},
      {d + "/empty.json",
       "While parsing config: " + d + "/empty.json:1:1: unexpected end of input"},
      {d + "/bad.yaml",
       "While parsing config: " + d + "/bad.yaml:2:1: flow sequence without a closing bracket"},
  };
  for (const auto& [path, message] : cases) {
    base::Status status;
    auto store = loaded(path, &status);
    EXPECT_EQ(status.message(), message) << path;
    // The path stays set after each of these failures, whichever step failed.
    EXPECT_EQ(store->ResolvedFile(), path);
  }
}

TEST(ConfigStoreLoadTest, ExplicitPathIsKeptAsGiven) {
  TempDir dir;
  dir.Write("app.json", R"({"a":"x"})");
  dir.Mkdir("conf");
  // This names the same file as the plain path. The directory conf has to exist, because the
  // system resolves ".." through it when the file is opened.
  std::string path = dir.path() + "/./conf/../app.json";
  base::Status status;
  auto store = loaded(path, &status);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(store->ResolvedFile(), path);
  EXPECT_EQ(store->LookupText("a"), "x");
}

TEST(ConfigStoreLoadTest, FailedLoadKeepsTheEarlierTree) {
  TempDir dir;
  std::string good = dir.Write("good.json", R"({"a":"x"})");
  // The trailing comma makes this fail only after the member a has been read, so a reader that
  // filled the live tree directly would already have replaced "x" by "y".
  std::string bad = dir.Write("bad.json", R"({"a":"y",})");
  auto store = loaded(good);
  store->SetFile(bad);
  base::Status status = store->Load();
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(store->LookupText("a"), "x");
  // File name and tree can disagree after a failure: the name is already the new one while the
  // values still come from good.json.
  EXPECT_EQ(store->ResolvedFile(), bad);
}

TEST(ConfigStoreLoadTest, NeverLoadedStoreAnswersEmpty) {
  auto store = NewConfigStore(NoVariables());
  EXPECT_FALSE(store->Lookup("a"));
  EXPECT_EQ(store->LookupText("a"), "");
  // The arrow needs no check first, since LookupMap gives an empty map for a key that is not
  // there.
  EXPECT_EQ(store->LookupMap("a")->size(), 0u);
  EXPECT_EQ(store->ResolvedFile(), "");
}

// YAML keeps the kinds of keys inside sections; folding makes them text, and
// keys that fold alike leave one entry.
TEST(ConfigStoreLoadTest, YamlKeysOfOtherKindsFoldToText) {
  TempDir dir;
  base::Status status;
  auto store = loaded(dir.Write("app.yaml",
                                "Defaults:\n"
                                "  1: one\n"
                                "  Dev: {True: t, 1.50: f, ~: n, 2024-01-31: d}\n"
                                "  dev: lower\n"
                                "0x10: hex\n"),
                      &status);
  ASSERT_TRUE(status.ok()) << status.message();
  Value defaults = store->Lookup("defaults");
  ASSERT_TRUE(defaults);
  // Dev and dev both fold to "dev" and the entry written first, the map, is the one left; the text
  // "lower" is gone. The integer key 1 has become the text "1".
  EXPECT_EQ(keysOf(defaults.node()), (std::vector<std::string>{"1", "dev"}));
  // Each key takes the text of its value, not its spelling in the file: 1.50 becomes "1.5" and ~
  // the empty text. The date gains a time, and folding then lowers its T and Z.
  EXPECT_EQ(keysOf(*defaults->Find("dev")),
            (std::vector<std::string>{"true", "1.5", "", "2024-01-31t00:00:00z"}));
  EXPECT_EQ(store->LookupText("0x10"), "hex");
}

TEST(ConfigStoreLoadTest, FileRootHoldsTheFilesSectionsOnly) {
  TempDir dir;
  auto store = NewConfigStore(NoVariables());
  // Before any Load the root is an empty map rather than nothing, so callers can walk it without a
  // special case.
  EXPECT_TRUE(store->FileRoot()->IsMap());
  EXPECT_EQ(store->FileRoot()->size(), 0u);
  store->SetFile(dir.Write("a.json", R"({"B": {"x": 1}, "a": 2})"));
  store->EnableEnvLookup();
  // The override and the enabled environment are there to prove a negative: neither may show up in
  // FileRoot, whose keys are compared below.
  store->SetOverride("extra", Node::Text("o"));
  ASSERT_TRUE(store->Load().ok());
  Value root = store->FileRoot();
  store.reset();  // the Value keeps the tree
  // "b" before "a" is the order of the file: the keys are folded but not sorted.
  EXPECT_EQ(keysOf(root.node()), (std::vector<std::string>{"b", "a"}));
}

TEST(ConfigStoreLoadTest, PropertiesAndDotenvExtensions) {
  TempDir dir;
  // For ".env" the part after the leading dot is the extension, so a file with nothing before the
  // dot still has a format.
  const std::pair<std::string, std::string> cases[] = {
      {"a.properties", "Key.Sub=v"}, {"a.props", "Key.Sub=v"}, {"a.prop", "Key.Sub=v"},
      {"a.dotenv", "KEY.SUB=v"},     {"a.env", "KEY.SUB=v"},   {".env", "KEY.SUB=v"},
  };
  for (const auto& [name, content] : cases) {
    base::Status status;
    auto store = loaded(dir.Write(name, content), &status);
    ASSERT_TRUE(status.ok()) << name << ": " << status.message();
    EXPECT_EQ(store->LookupText("key.sub"), "v") << name;
  }
  // Properties keys nest; dotenv keys stay flat.
  EXPECT_EQ(loaded(dir.path() + "/a.prop")->LookupMap("key")->size(), 1u);
  // The key "key.sub" is one member name here, so there is no map called "key", although the
  // lookup of "key.sub" above finds the value through the rule for dotted names.
  EXPECT_EQ(loaded(dir.path() + "/.env")->LookupMap("key")->size(), 0u);
  base::Status status;
  // Extensions are matched with their case, unlike keys: "env" is a format and "ENV" is not.
  loaded(dir.Write("a.ENV", "A=1"), &status);
  EXPECT_EQ(status.message(), "Unsupported Config Type \"ENV\"");
}

// A file that grows after the fstat at opening (a log being written) is read
// as it was then: what is appended later is not read, however much it is.
// One that shrinks gives what is left.
TEST(ReadOpenedFileTest, FileIsReadAsItWasWhenOpened) {
  TempDir work;
  const std::string document = R"({"v":"a"})";
  std::string path = work.Write("app.json", document);
  // The descriptor and the size are taken before the file changes, the order in which a writer
  // would get in between opening and reading.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat info {};
  ASSERT_EQ(fstat(fd, &info), 0);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
  // extra megabyte is in the file before the read below starts.
  std::ofstream(path, std::ios::app) << std::string(1 << 20, ' ') << "appended";
  SourceBuffer grown(0);
  // Passes the nine bytes of the original document as the limit, so the read has to stop there
  // although the file now holds over a million.
  ASSERT_TRUE(ReadOpenedFile(fd, path, static_cast<size_t>(info.st_size), &grown).ok());
  EXPECT_EQ(grown.view(), document);
  // The first read moved the offset to nine and ReadOpenedFile starts at the current offset;
  // without the rewind the second read would find nothing.
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  ASSERT_EQ(truncate(path.c_str(), 4), 0);
  SourceBuffer shrunk(0);
  // The size passed is still nine while four bytes are left. Reaching the end early is a success
  // with a shorter result, {"v" here, and not an error.
  ASSERT_TRUE(ReadOpenedFile(fd, path, static_cast<size_t>(info.st_size), &shrunk).ok());
  EXPECT_EQ(shrunk.view(), document.substr(0, 4));
  close(fd);
}

TEST(ConfigStoreSearchTest, CandidatesInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // a trailing "/" makes a directory
    std::string found;               // relative to the first search dir
  };
  const Case cases[] = {
      {"json before yaml", {".quillet.json", ".quillet.yaml"}, ".quillet.json"},
      {"directory skipped", {".quillet.json/", ".quillet.yaml"}, ".quillet.yaml"},
      {"table order toml before yaml", {".quillet.yaml", ".quillet.toml"}, ".quillet.toml"},
      {"yml after yaml", {".quillet.yml", ".quillet.yaml"}, ".quillet.yaml"},
      {"ini last", {".quillet.ini", ".quillet.env"}, ".quillet.env"},
      {"no extension is no candidate", {".quillet", ".quillet.ini"}, ".quillet.ini"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& file : c.files) {
      // Both arms are cast to void so that the conditional has one type whatever the two helpers
      // return. The content "{}" need not suit the extension, as only the path found is checked.
      file.ends_with("/") ? (void)dir.Mkdir(file) : (void)dir.Write(file, "{}");
    }
    auto store = NewConfigStore(NoVariables());
    store->AddSearchDir(dir.path());
    // The base name has a dot of its own; the search still appends "." and an extension, giving
    // ".quillet.json". The bare file ".quillet" is therefore never tried.
    store->SetBaseName(".quillet");
    (void)store->Load();
    // The path is kept as soon as the search succeeds, so it can be compared even where parsing
    // the content fails and Load returns an error.
    EXPECT_EQ(store->ResolvedFile(), dir.path() + "/" + c.found) << c.name;
  }
}

TEST(ConfigStoreSearchTest, DirectoriesInTheOrderAdded) {
  TempDir first, second;
  second.Write("config.json", R"({"from":"second"})");
  first.Write("config.ini", "");
  auto store = NewConfigStore(NoVariables());
  // Directories are tried in the order of these calls, so config.json in the one called second is
  // reached before config.ini in the other.
  store->AddSearchDir(second.path());
  store->AddSearchDir(first.path());
  ASSERT_TRUE(store->Load().ok());
  EXPECT_EQ(store->ResolvedFile(), second.path() + "/config.json");
  EXPECT_EQ(store->LookupText("from"), "second");
}

TEST(ConfigStoreSearchTest, SymbolicLinksCountAsWhatTheyPointTo) {
  TempDir dir;
  std::string target = dir.Write("real/target.json", R"({"via":"link"})");
  dir.Mkdir("real/somedir");
  // The links are arranged in the order the extensions are tried: json leads to a directory and
  // toml to nothing, so both are passed over, and yaml is the first that ends at a file.
  fs::create_symlink(dir.path() + "/real/somedir", dir.path() + "/config.json");
  fs::create_symlink(dir.path() + "/missing", dir.path() + "/config.toml");
  fs::create_symlink(target, dir.path() + "/config.yaml");
  auto store = NewConfigStore(NoVariables());
  store->AddSearchDir(dir.path());
  (void)store->Load();
  // The result is the path of the link, not of its target, so the extension that picks the format
  // is the link's own.
  EXPECT_EQ(store->ResolvedFile(), dir.path() + "/config.yaml");
}

TEST(ConfigStoreSearchTest, NotFoundNamesBaseNameAndDirectories) {
  TempDir dir;
  FakeEnvironment environment{{"HOME", dir.path() + "/home/"}};
  auto store = NewConfigStore(environment.Lookup());
  // The directory home was never created; a search directory is listed without a check that it
  // exists. Cleaning drops the trailing slash of HOME, as the message below shows.
  store->AddSearchDir("$HOME");
  store->SetBaseName(".quillet");
  EXPECT_EQ(store->Load().message(),
            "Config File \".quillet\" Not Found in \"[" + dir.path() + "/home]\"");
  // Quotes in a directory name come out escaped by a backslash, because the whole bracketed list
  // is itself quoted in the message. Directories are separated by a single space.
  store->AddSearchDir("/nowhere/\"quoted\"");
  EXPECT_EQ(store->Load().message(), "Config File \".quillet\" Not Found in \"[" + dir.path() +
                                         "/home /nowhere/\\\"quoted\\\"]\"");
  auto bare = NewConfigStore(NoVariables());
  EXPECT_EQ(bare->Load().message(), "Config File \"config\" Not Found in \"[]\"");
}

TEST(ConfigStoreSearchTest, FoundPathIsKeptAndSetBaseNameClearsIt) {
  TempDir dir;
  dir.Write(".quillet.json", R"({"a":1})");
  auto store = NewConfigStore(NoVariables());
  // The directory is cleaned when it is added, so the path found has one slash before the file
  // name and no "./".
  store->AddSearchDir(dir.path() + "//./");
  store->SetBaseName(".quillet");
  ASSERT_TRUE(store->Load().ok());
  EXPECT_EQ(store->ResolvedFile(), dir.path() + "/.quillet.json");
  // An empty name changes nothing, so the path found by the search stays; only a real name, as in
  // the next call, empties it.
  store->SetBaseName("");
  EXPECT_EQ(store->ResolvedFile(), dir.path() + "/.quillet.json");
  store->SetBaseName("other");
  EXPECT_EQ(store->ResolvedFile(), "");
  store->SetFile("");
  EXPECT_EQ(store->ResolvedFile(), "");
}

TEST(ConfigStoreSearchTest, AddSearchDirExpandsAndCleans) {
  FakeEnvironment environment{{"HOME", "/home/u"}, {"QUILLET_TEST_SUB", "sub"}};
  std::string cwd = fs::current_path().string();
  // Variables are expanded first and the path cleaned afterwards: /a/$QUILLET_TEST_SUB/../c
  // becomes /a/sub/../c and then /a/c, without looking at the disk. An unset variable leaves
  // /a//b, cleaned to /a/b. A "$" with no name after it and an unclosed "${" stay as written. A
  // text that expands to nothing counts as relative and gives the working directory.
  const std::pair<std::string, std::string> cases[] = {
      {"$HOME", "/home/u"},
      {"$HOME/conf/", "/home/u/conf"},
      {"/a/${QUILLET_TEST_SUB}/b", "/a/sub/b"},
      {"/a/$QUILLET_TEST_SUB/../c", "/a/c"},
      {"/a/$QUILLET_TEST_UNSET/b", "/a/b"},
      {"/a//b/./c/", "/a/b/c"},
      {"/cost$", "/cost$"},
      {"/a/$/b", "/a/$/b"},
      {"/a/${QUILLET_TEST_SUB", "/a/${QUILLET_TEST_SUB"},
      {"rel/dir", cwd + "/rel/dir"},
      {"$QUILLET_TEST_UNSET", cwd},
      {".", cwd},
  };
  for (const auto& [in, out] : cases) {
    auto store = NewConfigStore(environment.Lookup());
    store->AddSearchDir(in);
    EXPECT_EQ(store->SearchDirs(), std::vector<std::string>{out}) << in;
  }
  auto store = NewConfigStore(NoVariables());
  // An empty argument adds nothing, unlike a variable that expands to empty text. "/x/" is
  // compared after cleaning, so it counts as a repeat of "/x".
  for (const char* dir : {"", "/x", "/x/", "/y", "/x"}) store->AddSearchDir(dir);
  EXPECT_EQ(store->SearchDirs(), (std::vector<std::string>{"/x", "/y"}));
}

TEST(ConfigStoreSearchTest, UnknownWorkingDirectoryEntersEmptyText) {
  // Has to be saved now: once the working directory is deleted it can no longer be asked for, and
  // the tests that follow need it back.
  std::string home = fs::current_path().string();
  std::string gone = TempDir().path();  // removed again at once
  // Makes the directory again under the name just freed, enters it and deletes it from under the
  // process, which leaves a working directory without a path.
  fs::create_directory(gone);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  fs::remove(gone);
  auto store = NewConfigStore(NoVariables());
  store->AddSearchDir("relative");
  store->AddSearchDir("/absolute/./still");
  // Goes back before anything is compared, so a failed expectation does not leave later tests in a
  // deleted directory.
  ASSERT_EQ(chdir(home.c_str()), 0);
  EXPECT_EQ(store->SearchDirs(), (std::vector<std::string>{"", "/absolute/still"}));
  // The empty entry appears as nothing between the bracket and the space. The absolute directory
  // needed no working directory and is entered as usual.
  EXPECT_EQ(store->Load().message(), "Config File \"config\" Not Found in \"[ /absolute/still]\"");
}

// The fixture file of the lookup tests.
constexpr char kConfig[] = R"({
  "Defaults": {"DEV": {"host": "h", "port": 8080}, "Prod": null},
  "environment": {"dev": {"x": "file"}},
  "a": {"b": "nested", "c": {"d": "deep"}},
  "a.b": "dotted",
  "p": {"q.r": {"s": "mixed"}},
  "list": ["first", {"k": "in list"}, [true]],
  "nothing": null,
  "object_text": "{\"Key\": {\"Inner\": 1}}",
  "array_text": "[1]",
  "null_text": "null",
  "Both": {"Dev": "upper", "dev": "lower"},
  "num": 2.5, "flag": false
})";

// Loads kConfig into a new store for each test. The store reads `environment_` through the lookup
// it was given, so variables set during a test are seen by the next lookup; the environment is
// declared before the store and so is destroyed after it.
class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = loaded(dir_.Write("app.json", kConfig), &status_, environment_.Lookup());
    // A fatal failure in SetUp keeps the test body from running, so the tests can use `store_`
    // without checking the load again.
    ASSERT_TRUE(status_.ok()) << status_.message();
  }
  TempDir dir_;
  FakeEnvironment environment_;
  base::Status status_;
  std::unique_ptr<ConfigStore> store_;
};

TEST_F(LookupTest, FileTreePaths) {
  // "a.b.c" finds nothing because both candidates, the member "a.b" and the b inside a, are texts
  // and cannot be entered. A list index may carry a plus sign; a negative one, one past the end,
  // or one too large for any integer finds nothing. Lists and maps have no text form, so "list"
  // and "defaults" give the empty text although they exist.
  const std::pair<const char*, const char*> cases[] = {
      {"defaults.dev.host", "h"},
      {"DEFAULTS.Dev.HOST", "h"},
      {"defaults.dev.port", "8080"},
      {"a.b", "dotted"},  // the longer member name wins
      {"a.c.d", "deep"},
      {"p.q.r.s", "mixed"},
      {"list.0", "first"},
      {"list.1.k", "in list"},
      {"list.2.0", "true"},
      {"list.+0", "first"},
      {"list.-1", ""},
      {"list.3", ""},
      {"list.x", ""},
      {"list.99999999999999999999999", ""},
      {"list", ""},
      {"num", "2.5"},
      {"flag", "false"},
      {"defaults", ""},
      {"both.dev", "upper"},
      {"missing", ""},
      {"a.b.c", ""},
      {"", ""},
  };
  for (const auto& [key, text] : cases) EXPECT_EQ(store_->LookupText(key), text) << key;
}

TEST_F(LookupTest, NullCountsAsAbsent) {
  EXPECT_FALSE(store_->Lookup("nothing"));
  // The member is in the map, and the test below still sees "prod" among the keys; only a lookup
  // of the key itself treats the null as missing.
  EXPECT_FALSE(store_->Lookup("defaults.prod"));
  EXPECT_TRUE(store_->Lookup("defaults.dev"));
}

TEST_F(LookupTest, LookupMapKinds) {
  struct Case {
    const char* key;
    std::vector<std::string> keys;
  };
  // Only a text that holds a JSON object is read as a map: "[1]" and "null" are valid JSON and
  // still give an empty one.
  const Case cases[] = {
      {"defaults", {"dev", "prod"}},
      {"Defaults", {"dev", "prod"}},
      {"defaults.dev", {"host", "port"}},
      {"both", {"dev"}},
      {"object_text", {"Key"}},  // read as JSON, case kept
      {"array_text", {}},
      {"null_text", {}},
      {"list", {}},
      {"num", {}},
      {"nothing", {}},
      {"missing", {}},
  };
  for (const Case& c : cases) {
    Value map = store_->LookupMap(c.key);
    ASSERT_TRUE(map->IsMap()) << c.key;
    EXPECT_EQ(keysOf(map.node()), c.keys) << c.key;
  }
  EXPECT_EQ(store_->LookupMap("object_text")->Find("Key")->Find("Inner")->number(), 1);
}

TEST_F(LookupTest, ResultsOutliveTheStore) {
  // The first result shares the file tree and the second has a tree of its own made from the text;
  // both must keep their nodes alive once the store is gone.
  Value section = store_->LookupMap("defaults");
  Value from_text = store_->LookupMap("object_text");
  store_.reset();
  EXPECT_EQ(section->Find("dev")->Find("host")->text(), "h");
  EXPECT_EQ(keysOf(from_text.node()), std::vector<std::string>{"Key"});
}

TEST_F(LookupTest, EnvironmentLayer) {
  // A text holding a JSON object, to show that a variable can stand in for a whole section.
  environment_.Set("DEFAULTS", R"({"Stage": {"K": "v"}})");
  environment_.Set("ENVIRONMENT", "prod");
  environment_.Set("A", "set");
  environment_.Set("NUM", "");
  environment_.Set("LIST.0", "from env");
  // Lookups ignore the environment until it is enabled.
  EXPECT_EQ(keysOf(store_->LookupMap("defaults").node()),
            (std::vector<std::string>{"dev", "prod"}));
  store_->EnableEnvLookup();
  // The variable replaces the section and is not merged with it: dev and prod of the file are
  // gone, and "Stage" keeps its capital.
  EXPECT_EQ(keysOf(store_->LookupMap("defaults").node()), std::vector<std::string>{"Stage"});
  // The text "prod" is the result of this lookup and is not an object, so the map is empty; the
  // file's own environment section is not used as a fallback.
  EXPECT_EQ(store_->LookupMap("environment")->size(), 0u);
  EXPECT_EQ(store_->LookupText("environment"), "prod");
  EXPECT_EQ(store_->LookupText("a.b"), "");  // A hides everything below a
  EXPECT_FALSE(store_->Lookup("a.c.d"));
  EXPECT_EQ(store_->LookupText("a"), "set");
  EXPECT_EQ(store_->LookupText("num"), "2.5");  // empty variables never count
  EXPECT_EQ(store_->LookupText("list.0"), "from env");
}

TEST_F(LookupTest, EnvironmentReadAtEachLookup) {
  store_->EnableEnvLookup();
  EXPECT_EQ(store_->LookupText("a.c.d"), "deep");
  // A.C is a leading part of the key, so it hides the file's a.c.d although it gives no value for
  // it.
  environment_.Set("A.C", "x");
  EXPECT_EQ(store_->LookupText("a.c.d"), "");
  // The full name counts before its leading parts: with A.C still set, A.C.D is found.
  environment_.Set("A.C.D", "env");
  EXPECT_EQ(store_->LookupText("A.c.D"), "env");
  // Both have to go before the file shows through again, since A.C alone would keep hiding the
  // key.
  environment_.Unset("A.C");
  environment_.Unset("A.C.D");
  EXPECT_EQ(store_->LookupText("a.c.d"), "deep");
}

TEST_F(LookupTest, EnvironmentNamesUseUnicodeUpperCase) {
  store_->EnableEnvLookup();
  // Upper-casing only the ASCII letters would leave the first letter of "ärger" small and miss
  // this variable.
  environment_.Set("ÄRGER", "umlaut");
  EXPECT_EQ(store_->LookupText("ärger"), "umlaut");
  EXPECT_EQ(store_->LookupText("a=b"), "");  // no variable can be named so
}

TEST_F(LookupTest, OverridesComeFirst) {
  store_->EnableEnvLookup();
  environment_.Set("COMMENT", "from env");
  store_->SetOverride("comment", Node::Text("#"));
  EXPECT_EQ(store_->LookupText("comment"), "#");
  EXPECT_EQ(store_->LookupText("COMMENT"), "#");
  store_->SetOverride("a", Node::Text("flat"));
  EXPECT_EQ(store_->LookupText("a"), "flat");
  EXPECT_FALSE(store_->Lookup("a.b"));  // a non-map override hides the file's a.b
  store_->SetOverride("p.other", Node::Text("o"));
  // The override map p has no member q, so the walk ends inside a map and not at a value, and the
  // layers below are asked.
  EXPECT_EQ(store_->LookupText("p.q.r.s"), "mixed");  // not in the overrides: falls through
}

// Every variable comes from the store's own environment, none from the
// process: AddSearchDir's HOME and references, and the environment layer.
TEST(ConfigStoreEnvironmentTest, ProcessVariablesAreNeverRead) {
  testing::ScopedVariable home("HOME", "/process/home");
  testing::ScopedVariable section("QUILLET_SECTION", "from process");
  // QUILLET_PART is a leading part of the key quillet_part.x, so if the process were read, the
  // file's value would be hidden.
  testing::ScopedVariable prefix("QUILLET_PART", "from process");
  FakeEnvironment environment{{"HOME", "/own/home"}, {"QUILLET_SUB", "sub"}};
  TempDir dir;
  auto store = NewConfigStore(environment.Lookup());
  store->AddSearchDir("$HOME/conf");
  // QUILLET_SECTION is set in the process only, so it expands to nothing and the result is /a/sub.
  store->AddSearchDir("/a/${QUILLET_SECTION}$QUILLET_SUB");
  EXPECT_EQ(store->SearchDirs(), (std::vector<std::string>{"/own/home/conf", "/a/sub"}));
  store->SetFile(dir.Write("a.json", R"({"quillet_part": {"x": "file"}})"));
  store->EnableEnvLookup();
  ASSERT_TRUE(store->Load().ok());
  EXPECT_EQ(store->LookupText("quillet_section"), "");
  EXPECT_EQ(store->LookupText("quillet_part.x"), "file");
  // The same key was empty two lookups earlier; the value comes from the store's own environment
  // as soon as it is set there.
  environment.Set("QUILLET_SECTION", "own");
  EXPECT_EQ(store->LookupText("quillet_section"), "own");
  EXPECT_EQ(store->environment()("QUILLET_SUB"), std::optional<std::string_view>("sub"));
}

// The environment layer asks for every leading part of the key: a lookup
// that copied each part, or scanned it for each variable, would take minutes
// for a key as long as a command line allows.
TEST(ConfigStoreEnvironmentTest, LongKeyInTheProcessEnvironmentStaysFast) {
  auto store = NewConfigStore(base::ProcessEnvironment());
  store->EnableEnvLookup();
  std::string key = "a";
  // Builds 60000 elements, 119999 characters. Their leading parts together have 3.6 thousand
  // million characters, the work a copy of each would cost.
  for (int i = 1; i < 60000; ++i) key += ".a";
  // A variable named A on the machine would hide the key and give the same empty text, so the
  // result does not depend on where the test runs.
  EXPECT_EQ(store->LookupText(key), "");
}

TEST(SetOverrideTest, CreatesAndReplacesMaps) {
  auto store = NewConfigStore(NoVariables());
  store->SetOverride("A.B.C", Node::Text("1"));
  EXPECT_EQ(store->LookupText("a.b.c"), "1");
  // Replaces the whole map at a.b, so c is lost with it, and the text now there hides a.b.c.
  store->SetOverride("a.b", Node::Text("2"));
  EXPECT_EQ(store->LookupText("a.b"), "2");
  EXPECT_FALSE(store->Lookup("a.b.c"));
  store->SetOverride("a.b.x", Node::Text("3"));  // the text in the way becomes a map
  EXPECT_EQ(store->LookupText("a.b.x"), "3");
  EXPECT_EQ(keysOf(store->LookupMap("a").node()), std::vector<std::string>{"b"});
}

TEST(SetOverrideTest, MapValuesAreCopiedWithKeysFoldedThroughMapsOnly) {
  auto store = NewConfigStore(NoVariables());
  {
    // The source tree ends with this block, before any lookup, so the values are found only if
    // SetOverride copied them deeply.
    Tree source;
    Node value = source.NewMap();
    // Put returns the node stored in the map, and filling it through that pointer fills the map
    // already inside `value`.
    Node* inner = source.Put(&value, source.NewText("Key"), source.NewMap());
    source.Put(inner, source.NewText("Inner"), source.NewText("v"));
    Node list = source.NewList();
    Node element = source.NewMap();
    source.Put(&element, source.NewText("X"), Node::Bool(true));
    source.Append(&list, element);
    source.Put(&value, source.NewText("List"), list);
    store->SetOverride("section", value);
  }
  Value section = store->LookupMap("section");
  EXPECT_EQ(keysOf(section.node()), (std::vector<std::string>{"key", "list"}));
  EXPECT_EQ(store->LookupText("section.key.inner"), "v");
  // Folding stops at the list, so "X" keeps its case, while "Inner", reached through maps alone,
  // was found above as "inner".
  EXPECT_EQ(keysOf(section->Find("list")->items()[0]), std::vector<std::string>{"X"});
}

// Every level holds both "a" and "a.a": without remembering dead ends, a key
// of many elements that matches nothing at the bottom takes exponential time.
TEST(SplitKeyTest, SplitsOnTheGivenDelimiter) {
  using Parts = std::vector<std::string_view>;
  // Empty parts are kept, so a key with n delimiters gives n + 1 parts: "." gives two empty ones,
  // and the empty key one rather than none. A single ":" does not split where the delimiter is
  // "::".
  EXPECT_EQ(SplitKey("a.b..c"), (Parts{"a", "b", "", "c"}));
  EXPECT_EQ(SplitKey("a::b:c", "::"), (Parts{"a", "b:c"}));
  EXPECT_EQ(SplitKey(".", "."), (Parts{"", ""}));
  EXPECT_EQ(SplitKey("a.b", ""), (Parts{"a.b"}));
  EXPECT_EQ(SplitKey(""), (Parts{""}));
}

TEST(SearchPathTest, DottedNamesOnEveryLevelStayFast) {
  Tree tree;
  Node* level = &tree.root();
  Node* alternative = nullptr;
  for (int i = 0; i < 60; ++i) {
    Node* next = tree.Put(level, tree.NewText("a"), tree.NewMap());
    alternative = tree.Put(level, tree.NewText("a.a"), tree.NewMap());
    (void)alternative;
    level = next;
  }
  // Sixty elements "a" lead down through all sixty maps to the last, which is empty, and the 61st,
  // "z", matches nothing there. The search then has to give up every other way of splitting the
  // key too.
  std::string key = "a";
  for (int i = 0; i < 59; ++i) key += ".a";
  key += ".z";
  EXPECT_EQ(SearchPath(tree.root(), SplitKey(key)), nullptr);
}

// The file-tree search as written down plainly: every leading part of the
// rest of the key, longest first, each looked up on its own. Recursive, for
// the shallow trees of the test below only.
const Node* plainSearch(const Node& node, const std::vector<std::string>& path, size_t start) {
  // Longest name first: for the path a, b, c it tries "a.b.c", then "a.b", then "a". `end` is the
  // first element the name does not use, and the next level starts there.
  for (size_t end = path.size(); end > start; --end) {
    std::string name = path[start];
    for (size_t i = start + 1; i < end; ++i) name += "." + path[i];
    const Node* child = nullptr;
    if (node.IsMap()) {
      child = node.Find(name);
    } else if (node.kind() == Kind::kList && !name.empty() &&
               name.find_first_not_of("0123456789") == std::string::npos && name.size() < 3 &&
               std::stoul(name) < node.size()) {
      // The name is known here to be one or two digits, so stoul neither throws nor overflows. A
      // joined name has a dot and fails the digit check, so a list uses up one element at a time.
      child = &node.items()[std::stoul(name)];
    }
    if (child == nullptr) continue;
    if (end == path.size()) {
      // A null at the end of the path does not stop the search; the loop goes on to shorter names,
      // which may reach a real value another way.
      if (!child->IsNull()) return child;
    } else if (child->IsContainer()) {
      // A dead end below this child falls back into the loop, so the next shorter name is tried.
      if (const Node* found = plainSearch(*child, path, end)) return found;
    }
  }
  return nullptr;
}

// Random shallow trees of dotted and plain names, lists, nulls and maps both
// small and large enough to be indexed, searched with random keys: the
// search must find exactly the node the plain search finds.
TEST(SearchPathTest, FindsWhatThePlainSearchFinds) {
  // Repeated entries weight the draw: a, b and 0 come up twice as often as 1 and the empty part.
  // None holds a dot, so splitting the joined key gives back exactly the elements of the path.
  const std::vector<std::string> parts = {"a", "b", "0", "a", "b", "0", "1", ""};
  // The seed is fixed and `pick` takes a plain remainder, so each run sees the same sequence of
  // numbers and a failure can be repeated.
  std::mt19937 random(15);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  Tree tree;
  int texts = 0;
  // A std::function rather than `auto`, since the lambda calls itself by name. At depth 0 the
  // shape is forced to a text, which ends the recursion.
  std::function<Node(int)> build = [&](int depth) -> Node {
    size_t shape = depth == 0 ? 0 : pick(8);
    if (shape == 0) return tree.NewText("t" + std::to_string(texts++));
    if (shape == 1) return Node();
    if (shape == 2) {
      std::vector<Node> items;
      for (size_t i = pick(4); i > 0; --i) items.push_back(build(depth - 1));
      return tree.NewListFrom(items);
    }
    std::vector<Entry> entries;
    // One map in four gets 20 entries and the others one to four, to cover both indexed and
    // unindexed maps.
    for (size_t i = pick(4) == 0 ? 20 : 1 + pick(4); i > 0; --i) {
      std::string name = parts[pick(parts.size())];
      for (size_t more = pick(3); more > 0; --more) name += "." + parts[pick(parts.size())];
      // The few parts above would often repeat in a map of 20 entries; these names add variety so
      // that large maps stay large.
      if (pick(4) == 0) name = "k" + std::to_string(pick(30));
      entries.push_back({tree.NewText(name), build(depth - 1)});
    }
    return tree.NewMapFrom(entries);
  };
  for (int round = 0; round < 300; ++round) {
    Node root = build(4);
    // SearchPath is tested from a map, as at the root of a file, so rounds whose root came out as
    // a text, null or list are skipped.
    if (!root.IsMap()) continue;
    for (int lookup = 0; lookup < 30; ++lookup) {
      std::vector<std::string> path(1 + pick(5));
      for (std::string& part : path) part = parts[pick(parts.size())];
      std::string key = path[0];
      for (size_t i = 1; i < path.size(); ++i) key += "." + path[i];
      // Compares addresses, so the two searches must agree on the very node, not merely on equal
      // content.
      ASSERT_EQ(SearchPath(root, SplitKey(key)), plainSearch(root, path, 0)) << key;
    }
  }
}

// A member whose name is a key of many parts beside as many nested maps as
// the key walks into: every level tried every leading part of the rest of the
// key, each hashed in full, so the time grew with the square of the key's
// length (tens of seconds per lookup at 16000 parts). Without that fault the
// lookups below take milliseconds; with it they run for minutes.
TEST(SearchPathTest, LongDottedKeyBesideNestedMapsIsLinear) {
  constexpr int kParts = 32000;
  constexpr int kDepth = 400;
  std::string key = "a";
  for (int i = 1; i < kParts; ++i) key += ".a";
  // Each level holds "a" and enough other members to be hash-indexed; the
  // deepest also holds the rest of the key as one dotted member name.
  std::string filler;
  for (int i = 0; i < 20; ++i)
    filler += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // Each "a." is two characters, so this drops the first 400 elements and leaves 31600, the part
  // of the key still unused at the deepest map.
  std::string rest = key.substr(2 * kDepth);
  // The full key is also a member of the root, but a null one. It is found first as the longest
  // name, counts as absent, and so forces the search down through the nested maps.
  std::string text = "{\"" + key + "\":null,";
  for (int i = 0; i < kDepth; ++i) text += "\"a\":{" + filler;
  text += "\"" + rest + "\":\"bottom\",\"leaf\":\"x\"" + std::string(kDepth, '}') + "}";
  TempDir dir;
  base::Status status;
  auto store = loaded(dir.Write("slow.json", text), &status);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(store->LookupText(key), "bottom");
  // One element more than the name at the bottom: that member matches but is a text, so nothing
  // can be found below it.
  EXPECT_EQ(store->LookupText(key + ".a"), "");
  EXPECT_EQ(store->LookupMap(key)->size(), 0u);
  // Exactly 400 elements, which end at the deepest map, so the two short names below are looked up
  // there.
  std::string walked = "a";
  for (int i = 1; i < kDepth; ++i) walked += ".a";
  EXPECT_EQ(store->LookupText(walked + ".leaf"), "x");
  EXPECT_EQ(store->LookupText(walked + ".k7"), "7");
}

TEST(DeepFileTest, TenThousandLevelsLoadFoldAndLookUp) {
  TempDir dir;
  std::string text, key;
  // Runs 9999 times; with the innermost map that holds Leaf this makes ten thousand levels. The
  // key is built along with it in lower case, the form the names take after folding.
  for (int i = 1; i < 10000; ++i) {
    text += "{\"K\":";
    key += i > 1 ? ".k" : "k";
  }
  // The innermost map closes itself, so only the 9999 outer ones need a brace here.
  text += "{\"Leaf\":\"bottom\"}" + std::string(9999, '}');
  base::Status status;
  auto store = loaded(dir.Write("deep.json", text), &status);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(store->LookupText(key + ".leaf"), "bottom");
  EXPECT_EQ(store->LookupText(key + ".missing"), "");
  store.reset();  // and the tree goes without recursion
}

}  // namespace
}  // namespace quillet::configstore
