#include "base/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace quillet::base {
namespace {

TEST(OutputTest, BuffersUntilBlockIsFull) {
  std::string target;
  int calls = 0;
  Output out(
      [&](std::string_view block) {
        ++calls;
        target.append(block);
        return Status::Ok();
      },
      8);
  out << "abc" << 'd';
  EXPECT_EQ(calls, 0);
  out << "efghij";
  EXPECT_EQ(calls, 1);
  // "efghij" raises the buffer from 4 to 10 bytes, past the block size of 8, and all 10 go out in
  // one call.
  EXPECT_EQ(target, "abcdefghij");
  out << "k";
  EXPECT_TRUE(out.Flush().ok());
  EXPECT_EQ(target, "abcdefghijk");
}

// A writer that fills claimed room in place: what it commits follows what
// was written before, room it gives back unused writes nothing, and a claim
// larger than the buffer keeps the buffered bytes.
TEST(OutputTest, ClaimedRoomIsWrittenInPlace) {
  std::string target;
  {
    Output out(Output::StringSink(&target), 8);
    out << "ab";
    char* room = out.Claim(3);
    room[0] = 'c';
    out.Commit(room + 1);
    room = out.Claim(5);
    room[0] = 'X';  // given back: never committed
    room = out.Claim(100);
    std::fill(room, room + 100, 'd');
    out.Commit(room + 100);
    EXPECT_EQ(target, "abc" + std::string(100, 'd'));
    out << "e";
  }
  EXPECT_EQ(target, "abc" + std::string(100, 'd') + "e");
}

TEST(OutputTest, RemembersFirstFailureAndDropsLaterText) {
  int calls = 0;
  Output out(
      [&](std::string_view) {
        ++calls;
        return Status::Error("write /dev/stdout: no space left on device");
      },
      4);
  out << "12345";
  // The first write already failed at 5 bytes against a block of 4, so this text must not reach
  // the sink.
  out << "67890";
  EXPECT_FALSE(out.status().ok());
  EXPECT_EQ(out.status().message(), "write /dev/stdout: no space left on device");
  EXPECT_EQ(calls, 1);
}

TEST(OutputTest, FdSinkReportsDeviceFull) {
  // On Linux, every write to /dev/full fails with ENOSPC.
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  Output out(Output::FdSink(fd));
  out << "x";
  // One byte is far below the default block, so only an explicit flush reaches the descriptor
  // while it is still open.
  Status status = out.Flush();
  close(fd);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("no space left on device"), std::string::npos)
      << status.message();
}

}  // namespace
}  // namespace quillet::base
