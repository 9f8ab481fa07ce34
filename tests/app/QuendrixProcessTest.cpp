// The quendrix program itself, started as a station starts it: what it does before it has a
// window, and how it ends when the session ends it.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QThread>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/TestPaths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Waits for a condition another process brings about; false after a generous limit.
bool WaitFor(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    QThread::msleep(20);
  }
  return true;
}

// Without a display Qt's start aborts the program, so a wrong word must be caught first.
TEST(QuendrixProcess, RefusesAnUnknownOptionBeforeLookingForADisplay) {
  TempDir dir;
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + testpaths::BinDir() +
                              "/quendrix --bogus 2> " + dir.File("stderr");
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string said = dir.Read("stderr");
  EXPECT_NE(said.find("unknown option --bogus"), std::string::npos) << said;
  EXPECT_NE(said.find("quendrix --help"), std::string::npos) << said;
}

// A logout sends SIGTERM: the program ends as its close button ends it, with status 0 and
// its record closed, so no job is left only in the write-ahead log.
TEST(QuendrixProcess, EndsCleanlyOnSigterm) {
  TempDir dir;
  fs::copy_file(testpaths::BinDir() + "/quendrix", dir.File("quendrix"));
  fs::permissions(dir.File("quendrix"), fs::perms::owner_all);
  fs::copy(testpaths::BinDir() + "/lang", dir.File("lang"), fs::copy_options::recursive);
  fs::create_symlink(testpaths::BinDir() + "/libdevaccess.so", dir.File("libdevaccess.so"));
  fs::create_directory(dir.File("bus"));
  fs::copy_file(testpaths::SourceDir() + "/config/config.ini", dir.File("config.ini"));

  std::vector<std::string> environment = {"DEVSIM_BUS_DIR=" + dir.File("bus"), "QT_QPA_PLATFORM=offscreen",
                                          "ASAN_OPTIONS=detect_leaks=0"};
  for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program = dir.File("quendrix");
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

  // Started: the run log has its first line and the record is open.
  const auto started = [&] {
    if (!fs::is_directory(dir.File("Log"))) return false;
    for (const auto& entry : fs::directory_iterator(dir.File("Log"))) {
      if (dir.Read("Log/" + entry.path().filename().string()).find("start run") != std::string::npos)
        return fs::exists(dir.File("production.db-wal"));
    }
    return false;
  };
  const bool up = WaitFor(started);
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(up);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string wal = dir.File("production.db-wal");
  EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0);
}

}  // namespace
