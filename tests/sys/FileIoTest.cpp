/*
 * Checks sys::ReadRegularFile, which returns a file's whole content or std::nullopt with errno
 * saying why, and sys::WriteAll, which writes a whole buffer to a descriptor or returns false with
 * errno set. Each test builds its files in a fresh TempDir.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/TempDir.h"
#include "sys/FileIo.h"

namespace {

TEST(ReadRegularFile, ReadsTheWholeFileByteForByte) {
  TempDir dir;
  // The explicit length 6 keeps the embedded zero byte, which a plain literal would end at, and
  // the long filler makes a short or truncated read show.
  const std::string bytes = std::string("a\0b\r\n\xFF", 6) + std::string(200000, 'x');
  dir.Write("file", bytes);
  dir.Write("empty", "");
  EXPECT_EQ(sys::ReadRegularFile(dir.File("file")), bytes);
  EXPECT_EQ(sys::ReadRegularFile(dir.File("empty")), "");
}

// Whatever is not a regular file of a sane size is refused at once: nothing waits on a
// FIFO without a writer, nothing reads a device that never ends.
TEST(ReadRegularFile, RefusesWhatIsNoRegularFileOrTooLarge) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder"));
  std::filesystem::create_symlink("/dev/zero", dir.File("zero"));
  // The relative target resolves inside the folder, so the link leads to the FIFO and is refused
  // like it.
  std::filesystem::create_symlink("fifo", dir.File("fifo-link"));
  dir.Write("eleven", "0123456789A");
  {
    // Sparse: the size is there without the disk space.
    const int fd = ::open(dir.File("huge").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // One byte past sys::kMaxReadSize, so only the size check can reject it.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(sys::kMaxReadSize) + 1), 0);
    ::close(fd);
  }
  struct Case {
    std::string path;
    size_t limit;
    int error;
  } cases[] = {
      {dir.File("missing"), sys::kMaxReadSize, ENOENT},
      {dir.File("folder"), sys::kMaxReadSize, EISDIR},
      {dir.File("fifo"), sys::kMaxReadSize, EINVAL},
      {dir.File("fifo-link"), sys::kMaxReadSize, EINVAL},
      {dir.File("zero"), sys::kMaxReadSize, EINVAL},
      {dir.Path() + "../../../../../../../../dev/zero", sys::kMaxReadSize, EINVAL},
      {dir.File("huge"), sys::kMaxReadSize, EFBIG},
      {dir.File("eleven"), 10, EFBIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared first so that an errno left by an earlier call cannot pass the check.
    errno = 0;
    EXPECT_EQ(sys::ReadRegularFile(c.path, c.limit), std::nullopt);
    EXPECT_EQ(errno, c.error);
  }
  // The 11-byte file is read with a limit of 11, while the limit of 10 above fails with EFBIG.
  EXPECT_EQ(sys::ReadRegularFile(dir.File("eleven"), 11), "0123456789A") << "the limit itself is allowed";
}

TEST(WriteAll, WritesEveryByteOrTellsWhyNot) {
  TempDir dir;
  const std::string bytes(300000, '\x5A');
  const int fd = ::open(dir.File("out").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(sys::WriteAll(fd, bytes));
  // An empty buffer writes nothing and still counts as success.
  EXPECT_TRUE(sys::WriteAll(fd, ""));
  ::close(fd);
  EXPECT_EQ(dir.Read("out"), bytes);

  const int readOnly = ::open(dir.File("out").c_str(), O_RDONLY);
  ASSERT_GE(readOnly, 0);
  errno = 0;
  // Writing through a read-only descriptor fails with EBADF, and WriteAll passes that errno on.
  EXPECT_FALSE(sys::WriteAll(readOnly, "x"));
  EXPECT_EQ(errno, EBADF);
  ::close(readOnly);
}

}  // namespace
