#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/DeadProcess.h"
#include "support/TempDir.h"
#include "sys/AtomicFile.h"

namespace {

std::vector<std::string> Files(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir.Path())) names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceFile, WritesTheNewContentAndLeavesNoTemporaryFile) {
  TempDir dir;
  dir.Write("config.ini", "old");
  ASSERT_TRUE(sys::ReplaceFile(dir.File("config.ini"), "new"));
  ASSERT_TRUE(sys::ReplaceFile(dir.File("created.ini"), "made"));
  EXPECT_EQ(dir.Read("config.ini"), "new");
  EXPECT_EQ(dir.Read("created.ini"), "made");
  EXPECT_EQ(Files(dir), (std::vector<std::string>{"config.ini", "created.ini"}));
}

// Run as root, a rename would put a regular file in place of a FIFO or of a device that
// a link names: such targets are refused.
TEST(ReplaceFile, LeavesAnythingButARegularFileAlone) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", dir.File("link"));
  std::filesystem::create_directory(dir.File("folder"));
  for (const char* name : {"fifo", "link", "folder"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_FALSE(sys::ReplaceFile(dir.File(name), "text"));
    EXPECT_NE(errno, 0);
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir.File("fifo")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
  EXPECT_EQ(Files(dir), (std::vector<std::string>{"fifo", "folder", "link"}));
}

TEST(RemoveStaleTemporaries, RemovesOnlyTheFileTemporariesOfEndedProcesses) {
  TempDir dir;
  const std::string dead = std::to_string(DeadProcessId());
  const std::string live = std::to_string(::getpid());
  const std::vector<std::string> removed = {"config.ini.tmp-" + dead + "-0", "config.ini.tmp-" + dead + "-17"};
  const std::vector<std::string> kept = {
      "config.ini",
      "config.ini.tmp-" + live + "-3",          // a save of a running process
      "other.ini.tmp-" + dead + "-0",           // another file's
      "xconfig.ini.tmp-" + dead + "-0",         // another file's
      "config.ini.tmp-" + dead,                 // no serial number
      "config.ini.tmp-" + dead + "-",           // no serial number
      "config.ini.tmp-" + dead + "-1x",         // more than the pattern
      "config.ini.tmp-" + dead + "-1.bak",      // more than the pattern
      "config.ini.tmp-0" + dead + "-1",         // not a number as written
      "config.ini.tmp--" + dead + "-1",         // not a number as written
      "config.ini.tmp-0-1",                     // no process
      "config.ini.tmp-99999999999999999999-1",  // no process
  };
  for (const auto& name : removed) dir.Write(name, "partial");
  for (const auto& name : kept) dir.Write(name, "keep");
  std::filesystem::create_directory(dir.File("config.ini.tmp-" + dead + "-5"));
  std::filesystem::create_symlink("config.ini", dir.File("link.ini"));

  EXPECT_EQ(sys::RemoveStaleTemporaries(dir.File("link.ini")), removed.size()) << "a link leads to its file";

  std::vector<std::string> expected = kept;
  expected.push_back("config.ini.tmp-" + dead + "-5");
  expected.push_back("link.ini");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Files(dir), expected);
  EXPECT_EQ(sys::RemoveStaleTemporaries(dir.File("missing/config.ini")), 0u);
}

}  // namespace
