// The write job on the simulated bus: prepared as the Write button does, run through
// the real device library, checked against what the bus stored.
#include <gtest/gtest.h>

#include "app/ControlIds.h"
#include "items/ItemTable.h"
#include "port/DevAccessApi.h"
#include "port/MessageLine.h"
#include "port/UiUpdate.h"
#include "support/bus/BusStation.h"
#include "text/TextCodec.h"

namespace {

using devsim::FaultKind;
using devsim::Operation;
using Lines = std::vector<std::u16string>;
using Mode = BusStation::Mode;

// Records the bus must hold for the three MAC items after a successful write; the log and value
// lines in the first test show the same bytes as text.
const std::vector<uint8_t> kWifiMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const std::vector<uint8_t> kBtMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0xA0};
const std::vector<uint8_t> kLanMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0xB0};

// Each test gets its own BusStation; SetUp stops the test if the station is not ready and starts
// its monitor before any device is attached.
class WriteOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Station.Ready());
    Station.StartMonitor();
  }

  // Turns string keys into the station's text for them, in order, so expected window lines are
  // built from keys rather than from literal translations.
  Lines Say(std::initializer_list<const char16_t*> keys) {
    Lines lines;
    for (const char16_t* key : keys) lines.push_back(Station.Text(key));
    return lines;
  }

  BusStation Station;
};

// Concatenates line lists in order, so translated lines can be interleaved with literal value
// lines such as "DEVSN:SN0001".
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A MASKROM device with every item selected, a loader chosen and Reboot on: the job must set and
// download the loader, write all five records and restart the device, which must not reappear.
TEST_F(WriteOnBus, WritesEveryItemOfAMaskromDeviceAndStoresItsRecordsByteForByte) {
  const int device = Station.AttachAndWait(Mode::Maskrom);
  ASSERT_NE(device, 0);
  Station.SelectEverything();
  Station.ChooseLoader();
  Station.SetFlag(&CIniSettingBase::Reboot, true);
  ASSERT_TRUE(Station.StaysAwayAfterReset(device));
  // Clears any earlier save, so the ConfigSaved check below can only pass through this job's save.
  Station.Test.ForgetConfig();

  ASSERT_TRUE(Station.PressWrite());

  EXPECT_EQ(Station.Record(device, ITEM_SN), TextRecord("SN0001"));
  EXPECT_EQ(Station.Record(device, ITEM_WIFI_MAC), kWifiMac);
  EXPECT_EQ(Station.Record(device, ITEM_LAN_MAC), kLanMac);
  EXPECT_EQ(Station.Record(device, ITEM_BT_MAC), kBtMac);
  EXPECT_EQ(Station.Record(device, ITEM_IMEI), TextRecord("49015420323751"));
  // Bluetooth before LAN, each under its own code.
  const size_t wifi = Station.LogPosition("item=2,write mac 00:11:22:33:44:55");
  const size_t bt = Station.LogPosition("item=4,write mac 00:11:22:33:44:a0", wifi);
  const size_t lan = Station.LogPosition("item=3,write mac 00:11:22:33:44:b0", bt);
  EXPECT_NE(lan, std::string::npos);

  Lines lines = Station.Lines();
  ASSERT_FALSE(lines.empty());
  lines.pop_back();  // the elapsed time
  // Per item the window shows its write line, the value line, then its pass line; the items run
  // SN, Wi-Fi, Bluetooth, LAN, IMEI, after the loader steps and before the restart.
  EXPECT_EQ(lines, Join({Say({u"IDS_INFO_START_WRITE", u"IDS_SET_LOADER", u"IDS_SET_LOADER_SUCCESS", u"IDS_DOWN_BOOT",
                              u"IDS_DOWN_BOOT_SUCCESS", u"IDS_INFO_SN_WRITE"}),
                         {u"DEVSN:SN0001"},
                         Say({u"IDS_INFO_SN_PASS", u"IDS_INFO_WIFIMAC_WRITE"}),
                         {u"WIFIMAC:001122334455"},
                         Say({u"IDS_INFO_WIFIMAC_PASS", u"IDS_INFO_BTMAC_WRITE"}),
                         {u"BTMAC:0011223344A0"},
                         Say({u"IDS_INFO_BTMAC_PASS", u"IDS_INFO_LANMAC_WRITE"}),
                         {u"LANMAC:0011223344B0"},
                         Say({u"IDS_INFO_LANMAC_PASS", u"IDS_INFO_IMEI_WRITE"}),
                         {u"IMEI:49015420323751"},
                         Say({u"IDS_INFO_IMEI_PASS", u"IDS_INFO_DEVICE_REBOOT", u"IDS_INFO_DEVICE_REBOOT_PASS"})}));
  // The final line, the elapsed time, is posted as a note; a successful job posts exactly one
  // success result and no failure.
  EXPECT_EQ(Station.Test.Window.LineUpdates().back().Argument, LINE_NOTE);
  EXPECT_EQ(Station.Test.Window.CountPosts(UI_RESULT, RESULT_SUCCESS), 1);
  EXPECT_EQ(Station.Test.Window.CountPosts(UI_RESULT, RESULT_FAIL), 0);

  // The restart took the device off the bus; the next one gets the loader again.
  EXPECT_EQ(Station.Device(device)->State, devsim::Presence::Detached);
  // Once the state line reads IDS_INFO_DEVICE_ON the monitor has seen an empty bus, and only then
  // is the downloaded-loader flag expected to be cleared.
  EXPECT_TRUE(Station.WaitForState(u"IDS_INFO_DEVICE_ON"));
  EXPECT_FALSE(Station.Ctx().State.LoaderDownloaded);

  // Success advances each Auto value by one: SN0001 becomes SN0002 with 10 left becoming 9, and
  // the LAN MAC ending B0 becomes B1.
  EXPECT_EQ(Station.Current(ItemId::DS), u"SN0002");
  EXPECT_EQ(Station.Left(ItemId::DS), 9);
  EXPECT_EQ(Station.Current(ItemId::LM), u"0011223344B1");
  ASSERT_TRUE(Station.Test.ConfigSaved());
  const std::string config = Station.Test.Dir.Read("config.ini");
  // The saved file holds each item's prefix plus "SC=" with its next value, and "DSSR=9" for the
  // serial numbers left.
  for (const char* saved : {"DSSC=SN0002", "WMSC=001122334456", "BMSC=0011223344A1", "LMSC=0011223344B1",
                            "IMSC=49015420323752", "DSSR=9"}) {
    EXPECT_NE(config.find(saved), std::string::npos) << saved;
  }
}

// A device already in LOADER mode with only Wi-Fi and LAN selected: no loader is chosen, the LAN
// record follows the Wi-Fi one directly, and the Bluetooth code 4 never reaches the log.
TEST_F(WriteOnBus, WritesTheLanMacWithCodeThreeRightAfterTheWifiMac) {
  const int device = Station.AttachAndWait(Mode::Loader);
  ASSERT_NE(device, 0);
  Station.Select({ItemId::WM, ItemId::LM});

  ASSERT_TRUE(Station.PressWrite());

  EXPECT_EQ(Station.StoredItems(device), (std::vector<int32_t>{ITEM_WIFI_MAC, ITEM_LAN_MAC}));
  EXPECT_EQ(Station.Record(device, ITEM_LAN_MAC), kLanMac);
  const size_t wifi = Station.LogPosition("item=2,write mac");
  ASSERT_NE(wifi, std::string::npos);
  EXPECT_NE(Station.LogPosition("item=3,write mac", wifi), std::string::npos);
  EXPECT_EQ(Station.LogPosition("item=4"), std::string::npos);
  EXPECT_EQ(Station.Test.Window.CountPosts(UI_RESULT, RESULT_SUCCESS), 1);
}

// A device that runs its loader, whether it came so or got it from an earlier job, goes
// straight to its items.
TEST_F(WriteOnBus, SkipsTheLoaderStepForADeviceThatRunsItsLoader) {
  // EarlierJob runs a full job first, with a loader, so the second job meets a device that already
  // runs the loader it was given.
  struct Case {
    const char* Name;
    Mode Attached;
    bool EarlierJob;
  } cases[] = {
      {"second job on a still attached device", Mode::Maskrom, true},
      {"device in LOADER mode, no loader file chosen", Mode::Loader, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case builds its own station, so an earlier job in one case cannot leave state for the
    // next.
    BusStation station;
    ASSERT_TRUE(station.Ready());
    station.StartMonitor();
    const int device = station.AttachAndWait(c.Attached);
    ASSERT_NE(device, 0);
    station.Select({ItemId::DS});
    if (c.EarlierJob) {
      station.ChooseLoader();
      ASSERT_TRUE(station.PressWrite());
      ASSERT_EQ(station.Test.Window.CountPosts(UI_RESULT, RESULT_SUCCESS), 1);
    }

    ASSERT_TRUE(station.PressWrite());

    const Lines lines = station.Lines();
    ASSERT_GE(lines.size(), 2u);
    // The line after the start line is already the SN write line, so no IDS_SET_LOADER step ran.
    EXPECT_EQ(lines[0], station.Text(u"IDS_INFO_START_WRITE"));
    EXPECT_EQ(lines[1], station.Text(u"IDS_INFO_SN_WRITE"));
    EXPECT_EQ(station.Test.Window.CountPosts(UI_RESULT, RESULT_SUCCESS), 1);
    // After the earlier job succeeded the serial number had advanced, so the second write stores
    // SN0002.
    EXPECT_EQ(station.Record(device, ITEM_SN), TextRecord(c.EarlierJob ? "SN0002" : "SN0001"));
  }
}

// ---- Failures ----

struct FailureCase {
  const char* Name;
  // The bus operation that is made to fail, and how it fails.
  Operation Op;
  FaultKind Kind;
  std::vector<ItemId> Selected;
  // Key of the error line, which the test expects second to last, just before the elapsed time.
  const char16_t* ErrorKey;
  bool WithItemWord;            // the error text is formatted with "SN"
  const char* LogLine;          // nullptr: none
  std::vector<int32_t> Stored;  // item codes the device holds afterwards
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.Name; }

const std::vector<ItemId> kEveryItem = {ItemId::DS, ItemId::WM, ItemId::BM, ItemId::LM, ItemId::IM};

// clang-format off
const FailureCase kFailures[] = {
    {"loader file refused", Operation::Firmware, FaultKind::Fail, kEveryItem, u"IDS_SET_LOADER_FAIL", true,
     "Error:DA_SetFirmware failed.", {}},
    {"loader download refused", Operation::Boot, FaultKind::Fail, kEveryItem, u"IDS_DOWN_BOOT_FAIL", true,
     "Error:DA_DownloadBoot failed.", {}},
    {"record write refused", Operation::Write, FaultKind::Fail, kEveryItem, u"IDS_ERROR_SN_FAIL", false,
     "DA_WriteProvisioningData failed.", {}},
    {"read-back with a changed byte", Operation::Read, FaultKind::Corrupt, {ItemId::WM, ItemId::LM},
     u"IDS_INFO_WIFIMAC_FAIL", false, "DA_WriteProvisioningData compare failed.", {ITEM_WIFI_MAC}},
    {"read-back one byte short", Operation::Read, FaultKind::Short, {ItemId::BM, ItemId::LM},
     u"IDS_INFO_BTMAC_FAIL", false, "Write BtMac failed.", {ITEM_BT_MAC}},
    {"read-back refused", Operation::Read, FaultKind::Fail, {ItemId::IM}, u"IDS_ERROR_IMEI_FAIL", false,
     "Write IMEI failed.", {ITEM_IMEI}},
    {"restart refused", Operation::Reset, FaultKind::Fail, kEveryItem, u"IDS_INFO_DEVICE_REBOOT_FAIL", false, nullptr,
     {ITEM_SN, ITEM_WIFI_MAC, ITEM_LAN_MAC, ITEM_BT_MAC, ITEM_IMEI}},
};
// clang-format on

class WriteFailure : public WriteOnBus, public ::testing::WithParamInterface<FailureCase> {};

// Each failure ends the job with its own error line, RESULT_FAIL and nothing advanced,
// and the settings are saved all the same.
TEST_P(WriteFailure, EndsTheJobWithItsOwnLineAndAdvancesNothing) {
  const FailureCase& c = GetParam();
  const int device = Station.AttachAndWait(Mode::Maskrom);
  ASSERT_NE(device, 0);
  Station.Select(c.Selected);
  Station.ChooseLoader();
  Station.SetFlag(&CIniSettingBase::Reboot, true);
  // Arms the fault on this device before Write is pressed, so the job meets it at the matching
  // operation.
  Station.Fault(device, c.Op, c.Kind);
  Station.Test.ForgetConfig();

  ASSERT_TRUE(Station.PressWrite());

  const auto lines = Station.Test.Window.LineUpdates();
  ASSERT_GE(lines.size(), 2u);
  const auto& error = lines[lines.size() - 2];  // the elapsed time follows it
  // Only the two loader failures format their text with "SN".
  EXPECT_EQ(error.Text, c.WithItemWord ? Station.Text(c.ErrorKey, u"SN") : Station.Text(c.ErrorKey));
  EXPECT_EQ(error.Argument, LINE_ERROR);
  EXPECT_EQ(lines.back().Argument, LINE_NOTE);
  if (c.LogLine) {
    EXPECT_NE(Station.LogPosition(c.LogLine), std::string::npos);
  }
  // A read-back fault leaves the one record already written; a refused restart comes after all
  // five records are stored.
  EXPECT_EQ(Station.StoredItems(device), c.Stored);
  EXPECT_EQ(Station.Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_FAIL}));

  ASSERT_TRUE(Station.Test.ConfigSaved());
  const std::string config = Station.Test.Dir.Read("config.ini");
  // Nothing advances on failure: each selected item keeps its first value with 10 left, and the
  // saved file holds exactly those values.
  for (ItemId id : c.Selected) {
    const std::string prefix = text::ToUtf8(ItemInfoOf(id).Prefix);
    EXPECT_EQ(Station.Current(id), BusStation::FirstValue(id));
    EXPECT_EQ(Station.Left(id), 10);
    EXPECT_NE(config.find(prefix + "SC=" + text::ToUtf8(BusStation::FirstValue(id))), std::string::npos) << prefix;
    EXPECT_NE(config.find(prefix + "SR=10"), std::string::npos) << prefix;
  }
}

// Test names come from each case's Name through CaseName.
INSTANTIATE_TEST_SUITE_P(FaultInjection, WriteFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return CaseName(info.param.Name); });

// The operator's stop arrives while the Wi-Fi MAC is being written: that record is
// completed, nothing after it is written, and nothing is advanced or saved.
TEST_F(WriteOnBus, StopInsideAnItemFinishesItThenEndsTheJob) {
  // A LOADER-mode device with every item selected; the saved configuration is cleared so the final
  // check shows the stop did not save.
  const int device = Station.AttachAndWait(Mode::Loader);
  ASSERT_NE(device, 0);
  Station.SelectEverything();
  Station.Test.ForgetConfig();
  FakeMainWindowPort& window = Station.Test.Window;
  // The value line is posted right before the transfer starts, on the job's thread.
  window.OnPost([&](int kind, std::intptr_t) {
    // The hook sees every post; only the list post whose last line is the Wi-Fi value line
    // requests the stop, so it lands mid-item.
    if (kind == UI_LIST && window.Lines().back() == u"WIFIMAC:001122334455") {
      Station.Ctx().State.Control.RequestStop();
    }
  });

  ASSERT_TRUE(Station.PressWrite());

  // SN and Wi-Fi are stored; the Bluetooth, LAN and IMEI records are never written.
  EXPECT_EQ(Station.StoredItems(device), (std::vector<int32_t>{ITEM_SN, ITEM_WIFI_MAC}));
  const auto lines = window.LineUpdates();
  ASSERT_GE(lines.size(), 3u);
  // The Wi-Fi pass line precedes the abort line, showing that the interrupted record was finished
  // and checked first.
  EXPECT_EQ(lines[lines.size() - 3].Text, Station.Text(u"IDS_INFO_WIFIMAC_PASS"));
  EXPECT_EQ(lines[lines.size() - 2].Text, Station.Text(u"IDS_INFO_USER_ABORT"));
  EXPECT_EQ(lines[lines.size() - 2].Argument, LINE_ERROR);
  // A stopped job clears the result rather than failing it, posts job-done once, and leaves no
  // stop request pending for the next press.
  EXPECT_EQ(window.Results(), (std::vector<std::intptr_t>{RESULT_CLEAR}));
  EXPECT_EQ(window.CountPosts(UI_JOB_DONE, 0), 1);
  EXPECT_FALSE(Station.Ctx().State.Control.StopRequested());
  EXPECT_FALSE(Station.Test.ConfigSaved());
  // Even the serial number, written in full, stays at SN0001 with 10 left.
  EXPECT_EQ(Station.Current(ItemId::DS), u"SN0001");
  EXPECT_EQ(Station.Left(ItemId::DS), 10);
}

}  // namespace
