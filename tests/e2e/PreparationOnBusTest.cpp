// Job preparation's refusals that depend on the bus: what the monitor found there and
// how the device-state line names it. Each one leaves every device untouched.
#include <gtest/gtest.h>

#include <functional>

#include "app/ControlIds.h"
#include "engine/JobPreparation.h"
#include "port/UiUpdate.h"
#include "support/bus/BusStation.h"

namespace {

using Mode = BusStation::Mode;

struct RefusalCase {
  const char* Name;
  bool Read;
  std::vector<Mode> Attached;
  std::function<void(BusStation&)> Arrange;
  const char16_t* Key;      // nullptr: no message box
  std::u16string Argument;  // the value message's argument
  bool ResultFail;          // whether RESULT_FAIL is posted
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.Name; }

void SelectSerial(BusStation& station) { station.Select({ItemId::DS}); }

// clang-format off
const RefusalCase kRefusals[] = {
    {"write on an empty bus", false, {}, SelectSerial, u"IDS_ERROR_NO_USB_WRITE", u"", true},
    {"write on an empty bus in Auto mode", false, {},
     [](BusStation& s) {
       SelectSerial(s);
       s.SetFlag(&CIniSettingBase::AutoMode, true);
     },
     nullptr, u"", false},
    {"read on an empty bus", true, {}, SelectSerial, u"IDS_ERROR_NO_USB_READ", u"", false},
    {"read with two devices", true, {Mode::Loader, Mode::Loader}, SelectSerial, u"IDS_ERROR_NO_USB_READ", u"", false},
    // The loader message is formatted with the LAN MAC as it stands.
    {"write to a MASKROM device without a loader file", false, {Mode::Maskrom},
     [](BusStation& s) { s.Select({ItemId::DS, ItemId::LM}); }, u"IDS_ERROR_INVALID_LOADER", u"0011223344B0", true},
    {"read from a MASKROM device without a loader file", true, {Mode::Maskrom}, SelectSerial,
     u"IDS_ERROR_INVALID_LOADER", u"", false},
    {"write of a malformed MAC to an attached device", false, {Mode::Maskrom},
     [](BusStation& s) {
       s.ChooseLoader();
       s.Test.SelectInput(ItemId::WM, IDC_WIFIMAC_BOX, u"00:11:22:33:44:55");
     },
     u"IDS_ERROR_INVALID_WIFIMAC", u"00:11:22:33:44:55", true},
};
// clang-format on

class PreparationRefusal : public ::testing::TestWithParam<RefusalCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Station.Ready());
    Station.StartMonitor();
  }

  BusStation Station;
};

// The operator sees the refusal's message and the device is left as it was: no job, no
// loader, no record.
TEST_P(PreparationRefusal, ShowsItsMessageAndLeavesTheDevicesUntouched) {
  const RefusalCase& c = GetParam();
  std::vector<int> devices;
  for (Mode mode : c.Attached) devices.push_back(Station.Attach(mode));
  const char16_t* state = devices.empty()       ? u"IDS_INFO_DEVICE_ON"
                          : devices.size() == 2 ? u"IDS_INFO_DEVICE_MANY"
                                                : u"IDS_INFO_DEVICE_MASKROM";
  ASSERT_TRUE(Station.WaitForState(state));
  c.Arrange(Station);

  EXPECT_FALSE(c.Read ? Station.PressRead() : Station.PressWrite());

  EXPECT_FALSE(Station.Ctx().JobThread.IsRunning());
  EXPECT_FALSE(Station.Ctx().State.Control.IsRunning(CJobControl::Kind::Write));
  EXPECT_FALSE(Station.Ctx().State.Control.IsRunning(CJobControl::Kind::Read));
  const auto boxes = Station.Test.Window.MessageBoxes();
  if (c.Key) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, Station.Text(c.Key, c.Argument));
    EXPECT_EQ(boxes[0].Caption, Station.Text(u"IDS_ERROR_CAPTION"));
    EXPECT_EQ(boxes[0].Icon, MessageIcon::Error);
  } else {
    EXPECT_TRUE(boxes.empty());
  }
  EXPECT_EQ(Station.Test.Window.CountPosts(UI_RESULT, RESULT_FAIL), c.ResultFail ? 1 : 0);
  EXPECT_TRUE(Station.Lines().empty());
  for (size_t i = 0; i < devices.size(); ++i) {
    EXPECT_EQ(Station.Device(devices[i])->Mode, c.Attached[i]);
    EXPECT_TRUE(Station.StoredItems(devices[i]).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(OnBus, PreparationRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return CaseName(info.param.Name); });

}  // namespace
