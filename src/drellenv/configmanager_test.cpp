/*
 * Runs OpenConfigFile on real files, links, directories, pipes and a device in temporary
 * directories, and checks the store or the exact error text. The environment is passed in, empty
 * or faked, so variables of the test process play no part. Two tests touch more than files: one
 * changes the working directory and has to restore it, the other runs a thread that blocks on a
 * pipe and has to be released before the test ends.
 */
#include "drellenv/configmanager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "test_support.h"

namespace quillet::drellenv {
namespace {

namespace fs = std::filesystem;

using testing::NoVariables;
using testing::TempDir;

TEST(OpenConfigFileTest, ReadsRegularFilesOnly) {
  TempDir dir;
  const std::string d = dir.path();
  std::string app = dir.Write("app.json", R"({"A": {"b": "c"}})");
  dir.Mkdir("dir.json");
  fs::create_symlink(app, d + "/link.json");
  fs::create_symlink(d + "/dir.json", d + "/dirlink.json");
  // Nothing has the pipe's other end open, so a plain blocking open for reading would hang the
  // test instead of failing it.
  ASSERT_EQ(mkfifo((d + "/pipe.json").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    std::string error;  // empty: the file loads
  };
  // The first word of an error tells how far the path got: "open" when it leads to nothing, as
  // below a regular file, and "read" when it leads to something that is not a regular file.
  const Case cases[] = {
      {"regular file", app, ""},
      {"link to a regular file", d + "/link.json", ""},
      {"missing", d + "/gone.json", "open " + d + "/gone.json: no such file or directory"},
      {"below a file", app + "/x.json", "open " + app + "/x.json: not a directory"},
      {"directory", d + "/dir.json", "read " + d + "/dir.json: is a directory"},
      {"link to a directory", d + "/dirlink.json", "read " + d + "/dirlink.json: is a directory"},
      {"named pipe", d + "/pipe.json", "read " + d + "/pipe.json: not a regular file"},
  };
  for (const Case& c : cases) {
    base::Status status;
    auto store = OpenConfigFile(c.path, NoVariables(), &status);
    EXPECT_EQ(status.message(), c.error) << c.name;
    EXPECT_EQ(store != nullptr, c.error.empty()) << c.name;
    if (store != nullptr) {
      // The path is reported as given: for link.json it is the link's own path, not that of
      // app.json.
      EXPECT_EQ(store->ResolvedFile(), c.path) << c.name;
      // The file spells the key "A" and the lookup "a", so this also covers keys matching without
      // regard to case.
      EXPECT_EQ(store->LookupText("a.b"), "c") << c.name;
    }
  }
}

TEST(OpenConfigFileTest, DeviceIsNotRead) {
  TempDir dir;
  std::string link = dir.path() + "/null.json";
  // A device that reads as empty could pass for an empty file, so the error must come from its
  // type.
  fs::create_symlink("/dev/null", link);
  base::Status status;
  EXPECT_EQ(OpenConfigFile(link, NoVariables(), &status), nullptr);
  EXPECT_EQ(status.message(), "read " + link + ": not a regular file");
}

TEST(OpenConfigFileTest, EnvironmentLookupsAreOnWithTheGivenEnvironment) {
  TempDir dir;
  // The variable's name is the key path in upper case with the dot kept. The file has a value for
  // the same key, so the result shows which of the two wins.
  testing::FakeEnvironment environment{{"A.B", "from environment"}};
  base::Status status;
  auto store = OpenConfigFile(dir.Write("app.json", R"({"a": {"b": "file"}})"),
                              environment.Lookup(), &status);
  ASSERT_NE(store, nullptr) << status.message();
  EXPECT_EQ(store->LookupText("a.b"), "from environment");
}

TEST(OpenConfigFileTest, EmptyPathSearchesTheWorkingDirectory) {
  TempDir dir;
  // Both names fit the search; the later lookup of "found" succeeds only if config.json is chosen
  // over this empty file.
  dir.Write("config.toml", "");
  dir.Write("config.json", R"({"found": "json"})");
  // The working directory belongs to the whole process, so it is saved for the tests that run
  // after this one.
  std::string previous = fs::current_path().string();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  base::Status status;
  auto store = OpenConfigFile("", NoVariables(), &status);
  // Restored before the store is checked, because a failing ASSERT returns at once and would leave
  // the process in the temporary directory.
  ASSERT_EQ(chdir(previous.c_str()), 0);
  ASSERT_NE(store, nullptr) << status.message();
  // The working directory is reported with links resolved, so the expected path must be made
  // canonical as well.
  EXPECT_EQ(store->ResolvedFile(), fs::canonical(dir.path()).string() + "/config.json");
  EXPECT_EQ(store->LookupText("found"), "json");
}

// Opening a named pipe for reading would let a writer that waits for a reader
// go on, into a pipe that is closed at once.
TEST(OpenConfigFileTest, NamedPipeIsNeverOpened) {
  TempDir dir;
  std::string pipe = dir.path() + "/pipe.json";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Atomic because the writer thread sets it while the test thread reads it.
  std::atomic<bool> writer_opened = false;
  std::thread writer([&] {
    int fd = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
    writer_opened = true;
    if (fd >= 0) close(fd);
  });
  // Gives the writer time to start waiting; had the store opened the pipe,
  // the writer would have gone on at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  base::Status status;
  EXPECT_EQ(OpenConfigFile(pipe, NoVariables(), &status), nullptr);
  EXPECT_EQ(status.message(), "read " + pipe + ": not a regular file");
  // Had the pipe been opened, the writer would need a moment to wake and set the flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // EXPECT lets the test go on to the join; returning here would destroy a thread still joinable,
  // which ends the process.
  EXPECT_FALSE(writer_opened);
  // Lets the writer go.
  int reader = open(pipe.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // The reading end is closed only after the join, so it is there while the writer's open
  // completes.
  writer.join();
  if (reader >= 0) close(reader);
}

}  // namespace
}  // namespace quillet::drellenv
