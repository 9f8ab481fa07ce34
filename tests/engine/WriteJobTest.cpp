#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/JobSteps.h"
#include "engine/WriteJob.h"
#include "port/DevAccessApi.h"
#include "port/MessageLine.h"
#include "port/UiUpdate.h"
#include "support/FakeDevAccess.h"
#include "support/JobTestContext.h"

namespace {

using Lines = std::vector<std::u16string>;

const Lines kLoaderLines = {u"IDS_SET_LOADER", u"IDS_SET_LOADER_SUCCESS", u"IDS_DOWN_BOOT", u"IDS_DOWN_BOOT_SUCCESS"};

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Every item selected, from Auto ranges so that the advance shows; the values stand in
// the job values as preparation leaves them.
class WriteJob : public ::testing::Test {
 protected:
  WriteJob() {
    Test.Ctx.Device = &Device;
    Test.SelectAuto(ItemId::DS, u"SN0001", 10);
    Test.SelectAuto(ItemId::WM, u"001122334455", 10);
    Test.SelectAuto(ItemId::BM, u"0011223344A0", 10);
    Test.SelectAuto(ItemId::LM, u"0011223344B0", 10);
    Test.SelectAuto(ItemId::IM, u"490154203237518", 10);
    JobValues& values = Test.Ctx.State.Values;
    values.Items = {u"SN0001", u"001122334455", u"0011223344A0", u"0011223344B0", u"490154203237518"};
    values.LoaderPath = u"boot.bin";
    Test.Ctx.State.Control.SetArmed(true);
    (void)Test.Ctx.State.Control.TryStart(CJobControl::Kind::Write);
  }

  // The next device, as preparation leaves its job values: the ranges' Currents, which the
  // record has not issued yet.
  void NextDevice() {
    auto guard = Test.Settings.Guard();
    for (ItemId id : kAllItems) Test.Ctx.State.Values[id] = Test.Settings.Item(id).Current;
  }

  std::u16string CurrentSn() {
    auto guard = Test.Settings.Guard();
    return Test.Settings.DS.Current;
  }

  JobTestContext Test;
  FakeDevAccess Device;
};

const Lines kAllItemLines = {
    u"IDS_INFO_SN_WRITE",    u"DEVSN:SN0001",          u"IDS_INFO_SN_PASS",     u"IDS_INFO_WIFIMAC_WRITE",
    u"WIFIMAC:001122334455", u"IDS_INFO_WIFIMAC_PASS", u"IDS_INFO_BTMAC_WRITE", u"BTMAC:0011223344A0",
    u"IDS_INFO_BTMAC_PASS",  u"IDS_INFO_LANMAC_WRITE", u"LANMAC:0011223344B0",  u"IDS_INFO_LANMAC_PASS",
    u"IDS_INFO_IMEI_WRITE",  u"IMEI:490154203237518",  u"IDS_INFO_IMEI_PASS",
};

TEST_F(WriteJob, WritesEveryItemInOrderAfterTheLoaderAndAdvances) {
  Test.ForgetConfig();
  EXPECT_TRUE(RunWriteJob(Test.Ctx));

  Lines lines = Test.Window.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, 20), u"IDS_INFO_TIME_ELAPSE");
  lines.pop_back();
  EXPECT_EQ(lines, Join({{u"IDS_INFO_START_WRITE"}, kLoaderLines, kAllItemLines}));
  EXPECT_EQ(Test.Window.LineUpdates().back().Argument, LINE_NOTE);

  EXPECT_EQ(Device.Calls().front(), "SetFirmware boot.bin");
  EXPECT_EQ(Device.WrittenItems(), (std::vector<int32_t>{1, 2, 4, 3, 5}));
  EXPECT_TRUE(Test.Ctx.State.LoaderDownloaded);
  EXPECT_EQ(Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_SUCCESS}));
  EXPECT_EQ(Test.Window.CountPosts(UI_JOB_DONE, 0), 1);
  EXPECT_FALSE(Test.Ctx.State.Control.IsRunning(CJobControl::Kind::Write));
  EXPECT_EQ(CurrentSn(), u"SN0002");
  EXPECT_TRUE(Test.ConfigSaved());
  EXPECT_NE(Test.Dir.Read("config.ini").find("DSSC=SN0002"), std::string::npos);
}

TEST_F(WriteJob, WritesTheLanMacWithItsCodeRightAfterTheWifiMac) {
  {
    auto guard = Test.Settings.Guard();
    Test.Settings.DS.Selected = 0;
    Test.Settings.BM.Selected = 0;
    Test.Settings.IM.Selected = 0;
  }
  Test.Ctx.State.Values.Selected = ITEM_BIT_WM | ITEM_BIT_LM;
  Test.Ctx.State.LoaderRunning = true;
  EXPECT_TRUE(RunWriteJob(Test.Ctx));
  EXPECT_EQ(Device.WrittenItems(), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(Test.Window.Lines()[1], u"IDS_INFO_WIFIMAC_WRITE");  // no loader lines
}

TEST_F(WriteJob, SkipsTheLoaderOnceItWasDownloaded) {
  EXPECT_TRUE(RunWriteJob(Test.Ctx));
  Test.Window.ClearRecords();
  NextDevice();
  EXPECT_TRUE(RunWriteJob(Test.Ctx));
  EXPECT_EQ(Test.Window.Lines()[1], u"IDS_INFO_SN_WRITE");
  const auto calls = Device.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DownloadBoot"), 1);
}

TEST_F(WriteJob, ClearsTheMessageListOnlyWhenItHoldsLines) {
  EXPECT_TRUE(RunWriteJob(Test.Ctx));
  EXPECT_EQ(Test.Window.CountPosts(UI_LIST, LIST_CLEAR), 0);
  NextDevice();
  EXPECT_TRUE(RunWriteJob(Test.Ctx));
  EXPECT_EQ(Test.Window.CountPosts(UI_LIST, LIST_CLEAR), 1);
}

// Each failure ends the job with its own error line and log line, RESULT_FAIL, no
// advance, and the settings saved all the same.
TEST_F(WriteJob, EachFailureEndsTheJobWithItsOwnReport) {
  struct Case {
    const char* Name;
    std::function<void(FakeDevAccess&)> Break;
    std::u16string ErrorLine;
    const char* LogLine;  // nullptr: none
    int32_t LastWritten;  // 0: none
  } cases[] = {
      {"loader refused", [](FakeDevAccess& d) { d.SetFirmwareResult = 0; }, u"IDS_SET_LOADER_FAIL",
       "Error:DA_SetFirmware failed.", 0},
      {"boot refused", [](FakeDevAccess& d) { d.DownloadBootResult = 0; }, u"IDS_DOWN_BOOT_FAIL",
       "Error:DA_DownloadBoot failed.", 0},
      {"write refused", [](FakeDevAccess& d) { d.WriteResult = 0; }, u"IDS_ERROR_SN_FAIL", "Write SN failed.", 1},
      {"read-back byte changed",
       [](FakeDevAccess& d) {
         d.SetReadBack(ITEM_WIFI_MAC, {0x00, 0x11, 0x22, 0x33, 0x44, 0x56});
       },
       u"IDS_INFO_WIFIMAC_FAIL", "Write WifiMac failed.", 2},
      {"short read-back",
       [](FakeDevAccess& d) {
         d.SetReadBack(ITEM_BT_MAC, {0x00, 0x11});
       },
       u"IDS_INFO_BTMAC_FAIL", "Write BtMac failed.", 4},
      {"IMEI changed",
       [](FakeDevAccess& d) {
         d.SetReadBack(ITEM_IMEI, {'4', 0});
       },
       u"IDS_ERROR_IMEI_FAIL", "Write IMEI failed.", 5},
      {"reset refused", [](FakeDevAccess& d) { d.ResetResult = 0; }, u"IDS_INFO_DEVICE_REBOOT_FAIL", nullptr, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    JobTestContext test;
    FakeDevAccess device;
    test.Ctx.Device = &device;
    test.SelectAuto(ItemId::DS, u"SN0001", 10);
    for (ItemId id : {ItemId::WM, ItemId::BM, ItemId::LM}) test.SelectAuto(id, u"001122334455", 10);
    test.SelectAuto(ItemId::IM, u"490154203237518", 10);
    test.SetFlag(&CIniSettingBase::Reboot, true);
    test.Ctx.State.Values.Items = {u"SN0001", u"001122334455", u"001122334455", u"001122334455", u"490154203237518"};
    test.Ctx.State.Values.LoaderPath = u"b";
    c.Break(device);
    test.ForgetConfig();

    EXPECT_FALSE(RunWriteJob(test.Ctx));

    const auto lines = test.Window.LineUpdates();
    ASSERT_GE(lines.size(), 2u);
    const auto& error = lines[lines.size() - 2];  // the elapsed time follows it
    EXPECT_EQ(error.Text.substr(0, c.ErrorLine.size()), c.ErrorLine);
    EXPECT_EQ(error.Argument, LINE_ERROR);
    if (c.LogLine) {
      EXPECT_NE(test.LogText().find(c.LogLine), std::string::npos);
    }
    const auto written = device.WrittenItems();
    EXPECT_EQ(written.empty() ? 0 : written.back(), c.LastWritten);
    EXPECT_EQ(test.Window.Results(), (std::vector<std::intptr_t>{RESULT_FAIL}));
    EXPECT_TRUE(test.ConfigSaved());
    auto guard = test.Settings.Guard();
    EXPECT_EQ(test.Settings.DS.Current, u"SN0001");
    EXPECT_EQ(test.Settings.DS.Left, 10);
  }
}

TEST_F(WriteJob, LoaderFailureLinesAreFormattedWithTheSerialNumbersWord) {
  Test.LoadLanguage({"IDS_SET_LOADER_FAIL=loader failed (%s)"});
  Device.SetFirmwareResult = 0;
  EXPECT_FALSE(RunWriteJob(Test.Ctx));
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"loader failed (SN)"), 1);
}

// A language text is a format from a file: conversions it has no argument for, and %n,
// stay as written.
TEST_F(WriteJob, LanguageTextsAreFormattedSafely) {
  Test.LoadLanguage({"IDS_SET_LOADER_FAIL=%n%s%s%d", "IDS_INFO_TIME_ELAPSE=%s %u.%03u %u %n"});
  Device.SetFirmwareResult = 0;
  EXPECT_FALSE(RunWriteJob(Test.Ctx));
  const Lines lines = Test.Window.Lines();
  EXPECT_EQ(CountLines(lines, u"%nSN%s%d"), 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, 3), u"%s ");
  EXPECT_EQ(lines.back().substr(lines.back().size() - 5), u"%u %n");
}

TEST_F(WriteJob, StopInsideAnItemLetsItFinishThenReportsTheStop) {
  Test.SetFlag(&CIniSettingBase::AutoMode, true);
  Device.OnWrite([this](int32_t item) {
    if (item == ITEM_WIFI_MAC) Test.Ctx.State.Control.RequestStop();
  });
  Test.ForgetConfig();
  Test.Ctx.State.Control.SetArmed(true);

  EXPECT_FALSE(RunWriteJob(Test.Ctx));

  EXPECT_FALSE(Test.Ctx.State.Control.IsArmed()) << "disarmed by the job itself, before it ends";
  EXPECT_EQ(Device.WrittenItems(), (std::vector<int32_t>{1, 2}));
  const Lines lines = Test.Window.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], u"IDS_INFO_WIFIMAC_PASS");
  EXPECT_EQ(lines[lines.size() - 2], u"IDS_INFO_USER_ABORT");
  EXPECT_EQ(Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_CLEAR}));
  EXPECT_EQ(Test.Window.CountPosts(UI_JOB_DONE, 0), 1);  // also in Auto mode
  EXPECT_FALSE(Test.Ctx.State.Control.StopRequested());
  EXPECT_FALSE(Test.ConfigSaved());
  EXPECT_EQ(CurrentSn(), u"SN0001");
}

// config.ini cannot be replaced (here a folder stands in its place): the advance is only
// in memory, so the device is no success, the operator is told, and Auto mode stops.
TEST_F(WriteJob, AnAdvanceThatCannotBeSavedIsAFailureAndDisarms) {
  Test.SetFlag(&CIniSettingBase::AutoMode, true);
  Test.Ctx.State.Control.SetArmed(true);
  Test.ForgetConfig();
  std::filesystem::create_directory(Test.Dir.File("config.ini"));

  EXPECT_TRUE(RunWriteJob(Test.Ctx)) << "the device itself was written";

  EXPECT_EQ(Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_FAIL}));
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_ERROR_SAVE_CONFIG"), 1);
  EXPECT_NE(Test.LogText().find("Saving config.ini failed."), std::string::npos);
  EXPECT_FALSE(Test.Ctx.State.Control.IsArmed());
  EXPECT_EQ(Test.Window.CountPosts(UI_JOB_DONE, 0), 1);
}

// The operator unticks the Wi-Fi MAC and ticks nothing new while the serial number is
// written: the job keeps to the items it was prepared with, and moves each of them on.
TEST_F(WriteJob, KeepsToTheItemsItWasPreparedWithWhenTheSelectionChanges) {
  {
    auto guard = Test.Settings.Guard();
    Test.Settings.LM.Selected = 0;
  }
  Test.Ctx.State.Values.Selected = ITEM_BIT_DS | ITEM_BIT_WM;
  Device.OnWrite([this](int32_t item) {
    if (item != ITEM_SN) return;
    auto guard = Test.Settings.Guard();
    Test.Settings.WM.Selected = 0;
    Test.Settings.LM.Selected = 1;
  });
  Test.Ctx.State.LoaderRunning = true;

  EXPECT_TRUE(RunWriteJob(Test.Ctx));
  EXPECT_EQ(Device.WrittenItems(), (std::vector<int32_t>{ITEM_SN, ITEM_WIFI_MAC}));
  auto guard = Test.Settings.Guard();
  EXPECT_EQ(Test.Settings.WM.Current, u"001122334456") << "written, so it moves on";
  EXPECT_EQ(Test.Settings.LM.Current, u"0011223344B0") << "not written, so it stays";
}

// A range with fewer values left than its threshold warns at every job, passed or failed;
// a threshold of 0 never warns.
TEST_F(WriteJob, AnAutoRangeRunningLowWarnsAtEveryJob) {
  Test.LoadLanguage({"IDS_INFO_RANGE_LOW=%s|%u"});
  {
    auto guard = Test.Settings.Guard();
    Test.Settings.DS.WarnBelow = 10;  // 10 left: 9 after this device
    Test.Settings.WM.WarnBelow = 100;
    Test.Settings.BM.WarnBelow = 9;  // 9 after this device: not under
  }
  Test.Ctx.State.LoaderRunning = true;
  EXPECT_TRUE(RunWriteJob(Test.Ctx));
  auto lowLines = [this] {
    std::vector<std::u16string> low;
    for (const auto& line : Test.Window.LineUpdates()) {
      if (line.Text.find(u'|') != std::u16string::npos && line.Argument == LINE_NOTE) low.push_back(line.Text);
    }
    return low;
  };
  EXPECT_EQ(lowLines(), (std::vector<std::u16string>{u"DEV SN|9", u"WIFI MAC|9"}));

  Test.Window.ClearRecords();
  Device.WriteResult = 0;
  EXPECT_FALSE(RunWriteJob(Test.Ctx));
  EXPECT_EQ(lowLines(), (std::vector<std::u16string>{u"DEV SN|9", u"WIFI MAC|9"}));
}

// A count left by a file that counted another way cannot hide a range running out: the
// warning counts what the range still gives from Current to End.
TEST_F(WriteJob, TheLowRangeWarningCountsWhatTheRangeGivesNotAStaleCount) {
  Test.LoadLanguage({"IDS_INFO_RANGE_LOW=%s|%u"});
  {
    auto guard = Test.Settings.Guard();
    Test.Settings.DS.Left = 170000;  // End stays SN0010
    Test.Settings.DS.WarnBelow = 100;
  }
  Test.Ctx.State.LoaderRunning = true;
  EXPECT_TRUE(RunWriteJob(Test.Ctx));
  std::vector<std::u16string> low;
  for (const auto& line : Test.Window.LineUpdates()) {
    if (line.Text.find(u'|') != std::u16string::npos && line.Argument == LINE_NOTE) low.push_back(line.Text);
  }
  EXPECT_EQ(low, (std::vector<std::u16string>{u"DEV SN|9"}));
}

TEST_F(WriteJob, AutoModeStaysArmedAfterASuccess) {
  Test.SetFlag(&CIniSettingBase::AutoMode, true);
  Test.Ctx.State.Control.SetArmed(true);
  EXPECT_TRUE(RunWriteJob(Test.Ctx));
  EXPECT_TRUE(Test.Ctx.State.Control.IsArmed());
  EXPECT_EQ(Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_SUCCESS}));
  EXPECT_EQ(Test.Window.CountPosts(UI_JOB_DONE, 0), 0);
  EXPECT_EQ(CurrentSn(), u"SN0002");
}

// The look at the device before writing leaves one run-log line of what the device held,
// never the read job's lines, which for a fresh device read as failed reads.
TEST_F(WriteJob, TheLookAtTheDeviceBeforeWritingIsOneRunLogLine) {
  Test.SetFlag(&CIniSettingBase::AutoMode, true);
  Test.Ctx.State.LoaderRunning = true;
  Device.SetRecord(ITEM_SN, {'O', 'L', 'D', 0});
  Device.FailNextRead(ITEM_BT_MAC);
  EXPECT_TRUE(RunWriteJob(Test.Ctx));
  const std::string log = Test.LogText();
  EXPECT_NE(log.find("Device holds: sn=OLD, wifi_mac=-, bt_mac=unreadable, lan_mac=-, imei=-.\r\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("Read Mac"), std::string::npos);
  EXPECT_EQ(log.find("return size 0"), std::string::npos);
  EXPECT_EQ(log.find("readback failed"), std::string::npos);
}

TEST_F(WriteJob, RebootsWhenAskedAfterTheLastItem) {
  Test.SetFlag(&CIniSettingBase::Reboot, true);
  Test.Ctx.State.LoaderRunning = true;
  EXPECT_TRUE(RunWriteJob(Test.Ctx));
  EXPECT_EQ(Device.Calls().back(), "Reset");
  Lines lines = Test.Window.Lines();
  EXPECT_EQ(Lines(lines.end() - 3, lines.end() - 1),
            (Lines{u"IDS_INFO_DEVICE_REBOOT", u"IDS_INFO_DEVICE_REBOOT_PASS"}));
}

TEST(ElapsedTime, SplitsIntoWholeSecondsAndTheRemainingMilliseconds) {
  const ElapsedParts parts = SplitElapsed(std::chrono::milliseconds(2345));
  EXPECT_EQ(parts.Seconds, 2u);
  EXPECT_EQ(parts.Milliseconds, 345u);
  const ElapsedParts none = SplitElapsed(std::chrono::milliseconds(999));
  EXPECT_EQ(none.Seconds, 0u);
  EXPECT_EQ(none.Milliseconds, 999u);
}

}  // namespace
