/*
 * Checks when Output passes its buffer to a sink and how it behaves once a write fails, using
 * counting lambdas as sinks and one real descriptor.
 */
#include "base/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
