// Auto mode on the simulated bus: the monitor writes each arriving device by itself.
#include <gtest/gtest.h>

#include "port/DevAccessApi.h"
#include "port/UiUpdate.h"
#include "support/bus/BusStation.h"

namespace {

using Mode = BusStation::Mode;

int Successes(BusStation& station) { return station.Test.Window.CountPosts(UI_RESULT, RESULT_SUCCESS); }

int JobsStarted(BusStation& station) { return CountLines(station.Lines(), station.Text(u"IDS_INFO_START_WRITE")); }

// A MAC record of the first ranges' form: 00 11 22 33 44 and the last byte.
std::vector<uint8_t> Mac(int last) { return {0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(last)}; }

// Armed once, the window stays armed from device to device: each one that arrives is
// written once, with the values that follow the previous device's, while it stays
// attached it is not written again, and each gets the loader anew.
TEST(AutoModeOnBus, ArmedOnceWritesEachArrivingDeviceOnceWithTheNextValues) {
  BusStation station;
  ASSERT_TRUE(station.Ready());
  station.SelectEverything();
  station.ChooseLoader();
  station.SetFlag(&CIniSettingBase::AutoMode, true);
  station.StartMonitor();
  ASSERT_TRUE(station.WaitForState(u"IDS_INFO_DEVICE_ON"));

  // Armed with no device yet: nothing to write and nothing to tell the operator.
  EXPECT_FALSE(station.PressWrite());
  EXPECT_TRUE(station.Test.Window.MessageBoxes().empty());

  constexpr int kDevices = 3;
  std::vector<int> devices;
  for (int written = 1; written <= kDevices; ++written) {
    SCOPED_TRACE(written);
    const int device = station.Attach(Mode::Maskrom);
    devices.push_back(device);
    ASSERT_TRUE(WaitUntil([&] { return Successes(station) == written; }));
    station.Test.WaitForJob();
    ASSERT_TRUE(station.Settle());
    EXPECT_EQ(JobsStarted(station), written);
    ASSERT_TRUE(station.Detach(device));
    ASSERT_TRUE(station.WaitForState(u"IDS_INFO_DEVICE_ON"));
  }

  for (int i = 0; i < kDevices; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i + 1);
    EXPECT_EQ(station.Record(devices[i], ITEM_SN), TextRecord("SN000" + n));
    EXPECT_EQ(station.Record(devices[i], ITEM_WIFI_MAC), Mac(0x55 + i));
    EXPECT_EQ(station.Record(devices[i], ITEM_BT_MAC), Mac(0xA0 + i));
    EXPECT_EQ(station.Record(devices[i], ITEM_LAN_MAC), Mac(0xB0 + i));
    EXPECT_EQ(station.Record(devices[i], ITEM_IMEI), TextRecord("4901542032375" + n));
  }
  EXPECT_EQ(JobsStarted(station), kDevices);
  EXPECT_EQ(CountLines(station.Lines(), station.Text(u"IDS_DOWN_BOOT_SUCCESS")), kDevices);
  EXPECT_EQ(station.Test.Window.CountPosts(UI_RESULT, RESULT_FAIL), 0);
  EXPECT_EQ(station.Test.Window.CountPosts(UI_JOB_DONE, 0), 0);
  EXPECT_TRUE(station.Ctx().State.Control.IsArmed());
  EXPECT_EQ(station.Current(ItemId::DS), u"SN0004");
  EXPECT_EQ(station.Left(ItemId::DS), 7);
  EXPECT_NE(station.Test.Dir.Read("config.ini").find("DSSC=SN0004"), std::string::npos);
}

}  // namespace
