/*
 * Runs RunReadJob on the test thread against a fake device whose five records are filled by the
 * fixture, then checks window lines, boxes, posted results, the log and the control. The fixture
 * marks the loader as running, arms the control and takes a claim before the job, as preparation
 * would. Which items are read depends on which are selected, and ReadItems recovers their order
 * from the fake's call log.
 */
#include <gtest/gtest.h>

#include "app/ControlIds.h"
#include "engine/ReadJob.h"
#include "port/DevAccessApi.h"
#include "port/MessageLine.h"
#include "port/UiUpdate.h"
#include "support/FakeDevAccess.h"
#include "support/JobTestContext.h"

namespace {

using Lines = std::vector<std::u16string>;

class ReadJob : public ::testing::Test {
 protected:
  // LoaderRunning set to true means no loader download is attempted; one test clears it to reach
  // that step. Text records are stored with their terminating zero and MACs as six raw bytes.
  ReadJob() {
    Test.Ctx.Device = &Device;
    Test.Ctx.State.LoaderRunning = true;
    Test.Ctx.State.Control.SetArmed(true);
    Test.Ctx.State.Control.SetArmed(true);
    (void)Test.Ctx.State.Control.TryStart(CJobControl::Kind::Write);
    Device.SetRecord(ITEM_SN, {'S', 'N', '4', '2', 0});
    Device.SetRecord(ITEM_WIFI_MAC, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    Device.SetRecord(ITEM_BT_MAC, {0x00, 0x11, 0x22, 0x33, 0x44, 0xA0});
    Device.SetRecord(ITEM_LAN_MAC, {0x00, 0x11, 0x22, 0x33, 0x44, 0xB0});
    Device.SetRecord(ITEM_IMEI, {'4', '9', '0', '1', '5', '4', '2', '0', '3', '2', '3', '7', '5', '1', '8', 0});
  }

  // Selects all five items in input mode with empty boxes, so the read fills each box from the
  // device.
  void SelectAll() {
    for (auto [id, box] : {std::pair{ItemId::DS, IDC_SN_BOX},
                           {ItemId::WM, IDC_WIFIMAC_BOX},
                           {ItemId::BM, IDC_BTMAC_BOX},
                           {ItemId::LM, IDC_LANMAC_BOX},
                           {ItemId::IM, IDC_IMEI_BOX}}) {
      Test.SelectInput(id, box, u"");
    }
  }

  // Collects the item number of each "Read <item> <size>" call in the order the fake saw them;
  // stoi stops at the space before the size.
  std::vector<int32_t> ReadItems() {
    std::vector<int32_t> items;
    for (const std::string& call : Device.Calls()) {
      if (call.rfind("Read ", 0) == 0) items.push_back(std::stoi(call.substr(5)));
    }
    return items;
  }

  JobTestContext Test;
  FakeDevAccess Device;
};

// Without a loaded configuration the lines show their raw keys. The last line is dropped because
// it holds the elapsed time, which varies from run to run.
TEST_F(ReadJob, ReadsTheSerialNumberAndShowsIt) {
  Test.SelectInput(ItemId::DS, IDC_SN_BOX, u"");
  Test.ForgetConfig();
  EXPECT_TRUE(RunReadJob(Test.Ctx));

  Lines lines = Test.Window.Lines();
  lines.pop_back();  // the elapsed time
  EXPECT_EQ(lines,
            (Lines{u"IDS_READ_START", u"IDS_READ_SS", u"DEVSN:SN42", u"IDS_READ_SS_PASS", u"IDS_INFO_VALUE_UNKNOWN"}));
  EXPECT_EQ(Test.Window.ControlText(IDC_SN_BOX), u"SN42");
  EXPECT_EQ(Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_SUCCESS}));
  EXPECT_NE(Test.LogText().find("Read SN successfully."), std::string::npos);
  EXPECT_FALSE(Test.Ctx.State.Control.IsRunning(CJobControl::Kind::Read));
  EXPECT_FALSE(Test.ConfigSaved());  // a read saves nothing
}

// Items are read as serial, Wi-Fi, Bluetooth, LAN, IMEI, which is item numbers 1, 2, 4, 3, 5:
// LAN's number 3 comes after Bluetooth's 4. Each line puts the item's word in place of %s.
TEST_F(ReadJob, FormatsItsLinesWithTheItemWord) {
  Test.LoadLanguage({"IDS_READ_SS=Reading %s", "IDS_READ_SS_PASS=Read %s"});
  SelectAll();
  EXPECT_TRUE(RunReadJob(Test.Ctx));
  EXPECT_EQ(ReadItems(), (std::vector<int32_t>{1, 2, 4, 3, 5}));
  const Lines lines = Test.Window.Lines();
  for (const char16_t* word : {u"SN", u"WIFIMAC", u"BTMAC", u"LANMAC", u"IMEI"}) {
    EXPECT_EQ(CountLines(lines, u"Reading " + std::u16string(word)), 1);
    EXPECT_EQ(CountLines(lines, u"Read " + std::u16string(word)), 1);
  }
  EXPECT_EQ(CountLines(lines, u"BTMAC:0011223344A0"), 1);
  EXPECT_EQ(Test.Window.ControlText(IDC_LANMAC_BOX), u"0011223344B0");
  EXPECT_EQ(Test.Window.ControlText(IDC_IMEI_BOX), u"490154203237518");
}

// An empty Wi-Fi record fails at item 2 and no later item is read. The second-to-last line is the
// failure, posted as an error line, the result is RESULT_FAIL and the Wi-Fi box stays empty.
TEST_F(ReadJob, AnEmptyMacRecordEndsTheReading) {
  SelectAll();
  Device.SetRecord(ITEM_WIFI_MAC, {});
  EXPECT_FALSE(RunReadJob(Test.Ctx));
  EXPECT_EQ(ReadItems(), (std::vector<int32_t>{1, 2}));
  const auto lines = Test.Window.LineUpdates();
  EXPECT_EQ(lines[lines.size() - 2].Text, u"IDS_READ_SS_FAIL");
  EXPECT_EQ(lines[lines.size() - 2].Argument, LINE_ERROR);
  EXPECT_EQ(Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_FAIL}));
  EXPECT_NE(Test.LogText().find("Read WifiMac failed."), std::string::npos);
  EXPECT_EQ(Test.Window.ControlText(IDC_WIFIMAC_BOX), u"");
}

// Neither the passing nor the failing IMEI read writes anything containing IMEI to the log.
TEST_F(ReadJob, TheImeiLeavesNoLogLine) {
  Test.SelectInput(ItemId::IM, IDC_IMEI_BOX, u"");
  EXPECT_TRUE(RunReadJob(Test.Ctx));
  Device.ReadResult = 0;
  EXPECT_FALSE(RunReadJob(Test.Ctx));
  EXPECT_EQ(Test.LogText().find("IMEI"), std::string::npos);
}

// A stop requested before the job does not cut the reading short: all five items are read. The job
// then reports the user abort, posts RESULT_CLEAR instead of a pass, posts UI_JOB_DONE once and
// clears the stop request.
TEST_F(ReadJob, AStopStillReadsEveryItemThenClearsTheResult) {
  SelectAll();
  Test.Ctx.State.Control.RequestStop();
  EXPECT_TRUE(RunReadJob(Test.Ctx));
  EXPECT_EQ(ReadItems().size(), 5u);
  const Lines lines = Test.Window.Lines();
  EXPECT_EQ(lines[lines.size() - 2], u"IDS_INFO_USER_ABORT");
  EXPECT_EQ(Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_CLEAR}));
  EXPECT_EQ(Test.Window.CountPosts(UI_JOB_DONE, 0), 1);
  EXPECT_FALSE(Test.Ctx.State.Control.StopRequested());
}

// In Auto mode the read still disarms, puts the read label back on the button and posts no
// UI_JOB_DONE.
TEST_F(ReadJob, DisarmsEvenInAutoModeWithoutJobDone) {
  Test.SetFlag(&CIniSettingBase::AutoMode, true);
  Test.SelectInput(ItemId::DS, IDC_SN_BOX, u"");
  EXPECT_TRUE(RunReadJob(Test.Ctx));
  EXPECT_FALSE(Test.Ctx.State.Control.IsArmed());
  EXPECT_EQ(Test.Window.ControlText(IDC_WRITE), u"IDS_TEXT_READ_BUTTON");
  EXPECT_EQ(Test.Window.CountPosts(UI_JOB_DONE, 0), 0);
}

// With the loader not running and a LoaderPath set, the read first downloads the loader. A failed
// download ends the job before any item is read, with the same failure line and log text as the
// write job.
TEST_F(ReadJob, UsesTheLoaderStepOfTheWriteJob) {
  Test.SelectInput(ItemId::DS, IDC_SN_BOX, u"");
  Test.Ctx.State.LoaderRunning = false;
  Test.Ctx.State.Values.LoaderPath = u"boot.bin";
  Device.DownloadBootResult = 0;
  EXPECT_FALSE(RunReadJob(Test.Ctx));
  EXPECT_TRUE(ReadItems().empty());
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_DOWN_BOOT_FAIL"), 1);
  EXPECT_NE(Test.LogText().find("Error:DA_DownloadBoot failed."), std::string::npos);
  EXPECT_EQ(Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_FAIL}));
}

}  // namespace
