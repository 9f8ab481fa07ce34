// The read job on the simulated bus: the records a device holds, read through the real
// device library and shown in the item boxes.
#include <gtest/gtest.h>

#include <functional>

#include "app/ControlIds.h"
#include "port/DevAccessApi.h"
#include "port/MessageLine.h"
#include "port/UiUpdate.h"
#include "support/bus/BusStation.h"

namespace {

using devsim::FaultKind;
using devsim::Operation;
using Lines = std::vector<std::u16string>;
using Mode = BusStation::Mode;

// The five items, in the order the expected read lines list them.
const std::vector<ItemId> kEveryItem = {ItemId::DS, ItemId::WM, ItemId::BM, ItemId::LM, ItemId::IM};

// A device that holds all five records, every item selected, a loader file chosen.
class ReadOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Station.Ready());
    Station.StartMonitor();
  }

  // Attaches a device of the given mode and waits for it. It stores SN and IMEI as text records
  // and the three MACs as six raw bytes, then selects every item and chooses a loader. Callers
  // check that the returned device is not 0.
  int AttachProvisioned(Mode mode) {
    const int device = Station.AttachAndWait(mode);
    Station.SetRecord(device, ITEM_SN, TextRecord("SN42"));
    Station.SetRecord(device, ITEM_WIFI_MAC, {0x0A, 0x1B, 0x2D, 0x3E, 0x4F, 0x56});
    Station.SetRecord(device, ITEM_BT_MAC, {0x00, 0x11, 0x22, 0x33, 0x44, 0xA0});
    Station.SetRecord(device, ITEM_LAN_MAC, {0x00, 0x11, 0x22, 0x33, 0x44, 0xB0});
    Station.SetRecord(device, ITEM_IMEI, TextRecord("490154203237518"));
    Station.Select(kEveryItem);
    Station.ChooseLoader();
    return device;
  }

  BusStation Station;
};

TEST_F(ReadOnBus, ReadsEveryRecordOfAMaskromDeviceIntoTheItemBoxes) {
  const int device = AttachProvisioned(Mode::Maskrom);
  ASSERT_NE(device, 0);
  // ForgetConfig runs before the read, so ConfigSaved below shows whether reading wrote the
  // settings.
  Station.Test.ForgetConfig();

  ASSERT_TRUE(Station.PressRead());

  // A MASKROM device first gets the loader set and the boot downloaded, so these five lines come
  // first.
  Lines expected = {Station.Text(u"IDS_READ_START"), Station.Text(u"IDS_SET_LOADER"),
                    Station.Text(u"IDS_SET_LOADER_SUCCESS"), Station.Text(u"IDS_DOWN_BOOT"),
                    Station.Text(u"IDS_DOWN_BOOT_SUCCESS")};
  // Each value read is looked up in the production record, which holds none of them.
  const struct {
    const char16_t* Word;
    const char16_t* Shown;
    const char16_t* Value;
  } items[] = {
      {u"SN", u"DEVSN:SN42", u"SN42"},
      {u"WIFIMAC", u"WIFIMAC:0A1B2D3E4F56", u"0A1B2D3E4F56"},
      {u"BTMAC", u"BTMAC:0011223344A0", u"0011223344A0"},
      {u"LANMAC", u"LANMAC:0011223344B0", u"0011223344B0"},
      {u"IMEI", nullptr, u"490154203237518"},
  };
  // For each item: the read line, the value as shown where the item has one (IMEI has none), the
  // pass line, and the unknown-value line from the production lookup.
  for (const auto& item : items) {
    expected.push_back(Station.Text(u"IDS_READ_SS", item.Word));
    if (item.Shown) expected.push_back(item.Shown);
    expected.push_back(Station.Text(u"IDS_READ_SS_PASS", item.Word));
    expected.push_back(Station.Text(u"IDS_INFO_VALUE_UNKNOWN", item.Value));
  }
  Lines lines = Station.Lines();
  ASSERT_FALSE(lines.empty());
  // The last line, the elapsed time, changes from run to run, so it is dropped before comparing.
  lines.pop_back();  // the elapsed time
  EXPECT_EQ(lines, expected);

  EXPECT_EQ(Station.Box(IDC_SN_BOX), u"SN42");
  EXPECT_EQ(Station.Box(IDC_WIFIMAC_BOX), u"0A1B2D3E4F56");
  EXPECT_EQ(Station.Box(IDC_BTMAC_BOX), u"0011223344A0");
  EXPECT_EQ(Station.Box(IDC_LANMAC_BOX), u"0011223344B0");
  EXPECT_EQ(Station.Box(IDC_IMEI_BOX), u"490154203237518");
  EXPECT_EQ(Station.Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_SUCCESS}));
  EXPECT_FALSE(Station.Ctx().State.Control.IsArmed());
  EXPECT_EQ(Station.Box(IDC_WRITE), Station.Text(u"IDS_TEXT_READ_BUTTON"));
  EXPECT_NE(Station.LogPosition("Read LanMac successfully."), std::string::npos);

  // Reading changes nothing: not the device's records, not the settings.
  EXPECT_EQ(Station.Record(device, ITEM_SN), TextRecord("SN42"));
  // Downloading the boot leaves the device in Loader mode.
  EXPECT_EQ(Station.Device(device)->Mode, Mode::Loader);
  EXPECT_FALSE(Station.Test.ConfigSaved());
  // The serial counter still stands at its first value, because reading does not advance it.
  EXPECT_EQ(Station.Current(ItemId::DS), u"SN0001");
}

struct ReadFailureCase {
  const char* Name;
  std::function<void(BusStation&, int device)> Break;
  const char16_t* ErrorKey;
  const char16_t* Argument;
  const char* LogLine;
  int FailedBox;  // the box that keeps its text; 0: none
};

void PrintTo(const ReadFailureCase& c, std::ostream* out) { *out << c.Name; }

// In the first two cases the fault hits the first item read, SN. The third erases only the WiFi
// MAC, so SN reads and the failure comes second.
const ReadFailureCase kReadFailures[] = {
    {"loader download refused", [](BusStation& s, int d) { s.Fault(d, Operation::Boot, FaultKind::Fail); },
     u"IDS_DOWN_BOOT_FAIL", u"SN", "Error:DA_DownloadBoot failed.", 0},
    {"record read refused", [](BusStation& s, int d) { s.Fault(d, Operation::Read, FaultKind::Fail); },
     u"IDS_READ_SS_FAIL", u"SN", "Read SN failed.", IDC_SN_BOX},
    {"record never written", [](BusStation& s, int d) { s.EraseRecord(d, ITEM_WIFI_MAC); }, u"IDS_READ_SS_FAIL",
     u"WIFIMAC", "Read WifiMac failed.", IDC_WIFIMAC_BOX},
};

class ReadFailure : public ReadOnBus, public ::testing::WithParamInterface<ReadFailureCase> {};

// The first failing step ends the reading with its error line: nothing after it is read.
TEST_P(ReadFailure, EndsTheReadingWithItsOwnLine) {
  const ReadFailureCase& c = GetParam();
  const int device = AttachProvisioned(Mode::Maskrom);
  ASSERT_NE(device, 0);
  c.Break(Station, device);
  // Putting "before" in the failing box shows whether a failed read overwrites it.
  if (c.FailedBox) Station.Test.Window.SetControlText(c.FailedBox, u"before");

  ASSERT_TRUE(Station.PressRead());

  const auto lines = Station.Test.Window.LineUpdates();
  ASSERT_GE(lines.size(), 2u);
  // The error line is second to last, just before the closing line.
  EXPECT_EQ(lines[lines.size() - 2].Text, Station.Text(c.ErrorKey, c.Argument));
  EXPECT_EQ(lines[lines.size() - 2].Argument, LINE_ERROR);
  EXPECT_NE(Station.LogPosition(c.LogLine), std::string::npos);
  EXPECT_EQ(Station.Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_FAIL}));
  if (c.FailedBox) {
    EXPECT_EQ(Station.Box(c.FailedBox), u"before");
  }
  // IMEI is read last, so after any failure its box stays empty.
  EXPECT_EQ(Station.Box(IDC_IMEI_BOX), u"");
  EXPECT_FALSE(Station.Ctx().State.Control.IsArmed());
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, ReadFailure, ::testing::ValuesIn(kReadFailures),
                         [](const auto& info) { return CaseName(info.param.Name); });

// A stop does not interrupt the reading: every selected item is read, then the stop is
// reported instead of the result, and the window disarms.
TEST_F(ReadOnBus, StopStillReadsEveryItemThenReportsTheStop) {
  // A Loader-mode device needs no boot download, so reading starts at once.
  ASSERT_NE(AttachProvisioned(Mode::Loader), 0);
  FakeMainWindowPort& window = Station.Test.Window;
  const std::u16string firstRead = Station.Text(u"IDS_READ_SS", u"SN");
  window.OnPost([&](int kind, std::intptr_t) {
    // The stop is requested when the first item's read line is posted, before any record has been
    // read.
    if (kind == UI_LIST && window.Lines().back() == firstRead) Station.Ctx().State.Control.RequestStop();
  });

  ASSERT_TRUE(Station.PressRead());

  const auto lines = window.LineUpdates();
  for (const char16_t* word : {u"SN", u"WIFIMAC", u"BTMAC", u"LANMAC", u"IMEI"}) {
    EXPECT_EQ(CountLines(window.Lines(), Station.Text(u"IDS_READ_SS_PASS", word)), 1);
  }
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].Text, Station.Text(u"IDS_INFO_USER_ABORT"));
  EXPECT_EQ(lines[lines.size() - 2].Argument, LINE_ERROR);
  EXPECT_EQ(Station.Box(IDC_IMEI_BOX), u"490154203237518");
  // A stop gives RESULT_CLEAR, which is neither success nor failure.
  EXPECT_EQ(window.Results(), (std::vector<std::intptr_t>{RESULT_CLEAR}));
  EXPECT_EQ(window.CountPosts(UI_JOB_DONE, 0), 1);
  // The stop request is cleared once the job is done.
  EXPECT_FALSE(Station.Ctx().State.Control.StopRequested());
  EXPECT_FALSE(Station.Ctx().State.Control.IsArmed());
}

}  // namespace
