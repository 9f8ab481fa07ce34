/*
 * Checks that ExecutableFolder is the canonical folder of the running test binary with a trailing
 * slash, and that IsProcessAlive holds only for existing processes, never for 0 or -1.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/DeadProcess.h"
#include "support/TestPaths.h"
#include "sys/Process.h"

namespace {

TEST(Process, ExecutableFolderIsTheFolderOfThisTestProgram) {
  EXPECT_EQ(sys::ExecutableFolder(), std::filesystem::canonical(testpaths::BinDir()).string() + "/");
}

TEST(Process, OnlyARunningProcessIsAlive) {
  EXPECT_TRUE(sys::IsProcessAlive(::getpid()));
  EXPECT_TRUE(sys::IsProcessAlive(1));
  EXPECT_FALSE(sys::IsProcessAlive(DeadProcessId()));
  EXPECT_FALSE(sys::IsProcessAlive(0));
  EXPECT_FALSE(sys::IsProcessAlive(-1));
}

}  // namespace
