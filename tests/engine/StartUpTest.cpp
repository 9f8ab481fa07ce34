/*
 * Tests the start-up steps and ShutDown. SettleLogFolder turns LogPath into State.LogDir and
 * creates the last folder of that path. CreateRunLog opens a run log inside that folder unless the
 * log level rules it out. InitializeDeviceLibrary hands the folder to the device library and
 * stores the device in Ctx only when the library accepts. The tests call the steps in this order
 * because the later two read LogDir. The last test checks that ShutDown stops both the device
 * monitor and a running job and waits for them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ControlIds.h"
#include "engine/DeviceMonitor.h"
#include "engine/StartUp.h"
#include "support/FakeDevAccess.h"
#include "support/JobTestContext.h"
#include "text/TextCodec.h"

namespace {

class StartUp : public ::testing::Test {
 protected:
  // An empty LogPath is resolved against ModuleDir, so it points at the test's own folder.
  StartUp() { Test.Ctx.State.ModuleDir = Test.Dir.WidePath(); }

  void SetLog(const std::u16string& path, int32_t level) {
    auto guard = Test.Settings.Guard();
    Test.Settings.LogPath = path;
    Test.Settings.LogLevel = level;
  }

  JobTestContext Test;
  FakeDevAccess Device;
};

TEST_F(StartUp, AnEmptyLogPathBecomesTheLogFolderBesideTheProgram) {
  SetLog(u"", 1);
  // With LogPath empty, the result is ModuleDir plus "Log/". It is written back into LogPath, so a
  // save puts the resolved folder into config.ini.
  SettleLogFolder(Test.Ctx);
  const std::u16string expected = Test.Dir.WidePath() + u"Log/";
  EXPECT_EQ(Test.Settings.LogPath, expected);
  EXPECT_EQ(Test.Ctx.State.LogDir, expected);
  EXPECT_TRUE(std::filesystem::is_directory(Test.Dir.File("Log")));

  auto guard = Test.Settings.Guard();
  ASSERT_TRUE(Test.Settings.Save(u""));
  EXPECT_NE(Test.Dir.Read("config.ini").find("LogPath=" + text::ToUtf8(expected)), std::string::npos);
}

TEST_F(StartUp, AGivenLogPathIsKeptAndOnlyItsLastFolderIsCreated) {
  SetLog(Test.Dir.WidePath() + u"logs/", 1);
  SettleLogFolder(Test.Ctx);
  EXPECT_EQ(Test.Ctx.State.LogDir, Test.Dir.WidePath() + u"logs/");
  EXPECT_TRUE(std::filesystem::is_directory(Test.Dir.File("logs")));

  SetLog(Test.Dir.WidePath() + u"a/b/", 1);
  SettleLogFolder(Test.Ctx);  // a missing parent: nothing is created, nothing fails
  EXPECT_FALSE(std::filesystem::exists(Test.Dir.File("a")));
}

// Another system's stations write "\" between names. Every form names the one folder, the
// folder that is created, that the library and the run log get and the window opens;
// LogPath keeps what was written, and so does the next save. Relative forms are taken
// from the working folder, here a folder beside Log.
TEST_F(StartUp, EveryFormOfTheLogPathNamesOneFolder) {
  // The working folder becomes "work", a folder beside Log, so the relative forms "../Log/" and
  // "..\\Log\\" both reach the test folder's Log. The old folder is restored after the loop.
  std::filesystem::create_directory(Test.Dir.File("work"));
  const std::filesystem::path oldWorkingFolder = std::filesystem::current_path();
  std::filesystem::current_path(Test.Dir.File("work"));
  struct Case {
    std::u16string logPath;
    std::u16string logDir;
  } cases[] = {
      {Test.Dir.WidePath() + u"Log\\", Test.Dir.WidePath() + u"Log/"},
      {Test.Dir.WidePath() + u"Log/", Test.Dir.WidePath() + u"Log/"},
      {u"..\\Log\\", u"../Log/"},
      {u"../Log/", u"../Log/"},
      {u"", Test.Dir.WidePath() + u"Log/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.logPath));
    // Each case starts with no Log folder and no run log, so the single entry counted below
    // belongs to this case alone.
    std::filesystem::remove_all(Test.Dir.File("Log"));
    Test.Ctx.RunLog.reset();
    SetLog(c.logPath, 1);
    SettleLogFolder(Test.Ctx);
    CreateRunLog(Test.Ctx, u"Quendrix V1.1.6");
    ASSERT_TRUE(InitializeDeviceLibrary(Test.Ctx, &Device));

    EXPECT_EQ(Test.Ctx.State.LogDir, c.logDir);
    // The library is given the same folder as LogDir, with "/" separators, whatever form LogPath
    // was written in.
    EXPECT_EQ(Device.InitializeFolder(), c.logDir);
    EXPECT_TRUE(std::filesystem::is_directory(Test.Dir.File("Log")));
    ASSERT_NE(Test.Ctx.RunLog, nullptr);
    EXPECT_EQ(Test.Ctx.RunLog->Path().substr(0, c.logDir.size()), c.logDir);
    const auto logs = std::distance(std::filesystem::directory_iterator(Test.Dir.File("Log")), {});
    EXPECT_EQ(logs, 1) << "the run log is in the created folder";
    // No name in the test folder or in "work" contains a backslash. This shows that a "\" form was
    // never treated as part of a single file name.
    for (const char* folder : {"", "work"}) {
      for (const auto& entry : std::filesystem::directory_iterator(Test.Dir.File(folder))) {
        EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos) << entry.path();
      }
    }
    // The empty form is skipped here because LogPath is replaced by the resolved folder, so it
    // does not keep what was written.
    if (c.logPath.empty()) continue;
    EXPECT_EQ(Test.Settings.LogPath, c.logPath);
    auto guard = Test.Settings.Guard();
    ASSERT_TRUE(Test.Settings.Save(u""));
    // The saved line must keep the written form exactly and end with "\r\n".
    EXPECT_NE(Test.Dir.Read("config.ini").find("LogPath=" + text::ToUtf8(c.logPath) + "\r\n"), std::string::npos);
  }
  std::filesystem::current_path(oldWorkingFolder);
}

TEST_F(StartUp, InitializesTheLibraryWithTheLogFolder) {
  Test.Ctx.State.LogDir = u"/var/log/q/";
  EXPECT_TRUE(InitializeDeviceLibrary(Test.Ctx, &Device));
  // The fake device records one Initialize call with the arguments as it received them. The call
  // sets LibraryReady and stores the device in Ctx.
  EXPECT_EQ(Device.Calls(), (std::vector<std::string>{"Initialize 0 0 0 30 30 0 1 0 0"}));
  EXPECT_EQ(Device.InitializeFolder(), u"/var/log/q/");
  EXPECT_TRUE(Test.Ctx.State.LibraryReady);
  EXPECT_EQ(Test.Ctx.Device, &Device);
}

TEST_F(StartUp, ALibraryThatRefusesIsNeverUsed) {
  Device.InitializeResult = 0;
  EXPECT_FALSE(InitializeDeviceLibrary(Test.Ctx, &Device));
  EXPECT_FALSE(Test.Ctx.State.LibraryReady);
  EXPECT_EQ(Test.Ctx.Device, nullptr);
  // A null device, meaning the library could not be loaded, is refused in the same way.
  EXPECT_FALSE(InitializeDeviceLibrary(Test.Ctx, nullptr));  // the library could not be loaded
}

TEST_F(StartUp, TheRunLogFollowsTheLogLevel) {
  struct Case {
    int32_t Level;
    bool Exists;
    int32_t Threshold;
  } cases[] = {{0, true, -1}, {1, true, 0}, {2, true, 2}, {3, true, 2}, {4, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Level);
    Test.Ctx.RunLog.reset();
    SetLog(Test.Dir.WidePath() + u"level" + text::FromAscii(std::to_string(c.Level)) + u"/", c.Level);
    SettleLogFolder(Test.Ctx);
    CreateRunLog(Test.Ctx, u"Quendrix V1.1.6");
    ASSERT_EQ(Test.Ctx.RunLog != nullptr, c.Exists);
    if (!c.Exists) continue;
    EXPECT_EQ(Test.Ctx.RunLog->Threshold(), c.Threshold);
    const std::u16string& path = Test.Ctx.RunLog->Path();
    EXPECT_EQ(path.substr(0, Test.Ctx.State.LogDir.size()), Test.Ctx.State.LogDir);
    // The run log file sits directly inside LogDir, with no subfolder below it.
    EXPECT_EQ(path.substr(Test.Ctx.State.LogDir.size()).find(u'/'), std::u16string::npos);
  }
}

TEST_F(StartUp, TheRunLogStartsWithTheCaption) {
  SetLog(Test.Dir.WidePath(), 1);
  SettleLogFolder(Test.Ctx);
  CreateRunLog(Test.Ctx, u"Quendrix V1.1.6");
  // LogDir here is the test folder itself, so cutting that prefix off the path leaves the name
  // that Dir.Read expects.
  const std::string log = Test.Dir.Read(text::ToUtf8(Test.Ctx.RunLog->Path().substr(Test.Dir.WidePath().size())));
  EXPECT_NE(log.find("   Quendrix V1.1.6 start run\r\n"), std::string::npos);
}

// Closing the window stops the monitor and a running job, and waits for both.
TEST_F(StartUp, ShutDownStopsTheMonitorAndTheRunningJob) {
  Test.Ctx.Device = &Device;
  Device.SetMaskrom(false);
  Test.SetFlag(&CIniSettingBase::AutoMode, true);
  Test.Ctx.State.Control.SetArmed(true);
  Test.SelectInput(ItemId::DS, IDC_SN_BOX, u"SN0001");
  Test.SelectInput(ItemId::IM, IDC_IMEI_BOX, u"490154203237518");
  std::atomic<bool> release{false};
  // Each write blocks until release is set, so the job is still running when ShutDown is called.
  Device.OnWrite([&](int32_t) { WaitUntil([&] { return release.load(); }); });

  CDeviceMonitor monitor(Test.Ctx);
  monitor.Start();
  Device.SetScan({1, 0, 0});
  ASSERT_TRUE(WaitUntil([&] { return !Device.WrittenItems().empty(); }));

  // Release is set only after ShutDown has requested a stop. This means ShutDown must request the
  // stop before it waits for the job, or the test would hang.
  std::thread releaser([&] {
    WaitUntil([&] { return Test.Ctx.State.Control.StopRequested(); });
    release = true;
  });
  ShutDown(Test.Ctx, &monitor);
  releaser.join();

  EXPECT_FALSE(Test.Ctx.JobThread.IsRunning());
  // Only item 1 was written before the stop, and the abort was reported once.
  EXPECT_EQ(Device.WrittenItems(), (std::vector<int32_t>{1}));  // stopped before the IMEI
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_INFO_USER_ABORT"), 1);
  // The scan count stays the same over 300 ms, which shows the monitor stopped scanning.
  const int scans = Device.ScanCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Device.ScanCount(), scans);
}

}  // namespace
