// Labels in Auto mode on the simulated bus: every unit that passes gets its own label, in
// the order the units passed, on a label printer of the tests' own on a loopback port.
#include <gtest/gtest.h>

#include <set>

#include "engine/LabelStation.h"
#include "items/ItemChecks.h"
#include "port/DevAccessApi.h"
#include "port/UiUpdate.h"
#include "support/LoopbackPrinter.h"
#include "support/bus/BusStation.h"
#include "text/TextCodec.h"

namespace {

using Mode = BusStation::Mode;

// Each field on a line of its own, as a label lays them out.
constexpr char kTemplate[] =
    "^XA\n^FO20,20^FD{sn}^FS\n^FO20,60^FD{wifi_mac}^FS\n^FO20,100^FD{bt_mac:colons}^FS\n"
    "^FO20,140^FD{lan_mac}^FS\n^FO20,180^FD{imei}^FS\n^XZ\n";

// The texts of a label's ^FD fields, in order.
std::vector<std::string> FieldData(const std::string& zpl) {
  // Each search restarts just after the last ^FD, and a ^FD with no ^FS after it ends the scan.
  // For "^FO20,20^FDSN0001^FS" this yields "SN0001".
  std::vector<std::string> fields;
  for (size_t start = zpl.find("^FD"); start != std::string::npos; start = zpl.find("^FD", start)) {
    start += 3;
    const size_t end = zpl.find("^FS", start);
    if (end == std::string::npos) break;
    fields.push_back(zpl.substr(start, end - start));
  }
  return fields;
}

// Two uppercase digits per byte, with the separator only between bytes: {0x00, 0xA0} with ":"
// gives "00:A0".
std::string Hex(const std::vector<uint8_t>& bytes, const char* separator = "") {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t byte : bytes) {
    if (!hex.empty()) hex += separator;
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

std::string Text(const std::vector<uint8_t>& record) {
  // The record's text ends at its first NUL byte, or at its end when it holds none.
  std::string text(record.begin(), record.end());
  return text.substr(0, text.find('\0'));
}

// What the label of the unit on `device` must say, from the records the device holds.
std::vector<std::string> DeviceFields(BusStation& station, int device) {
  // A record the device lacks counts as empty and gives an empty field.
  const auto record = [&](int32_t item) { return station.Record(device, item).value_or(std::vector<uint8_t>{}); };
  // The expected IMEI field is the stored digits with a check digit added by ImeiWithCheckDigit.
  const std::u16string imei = ImeiWithCheckDigit(text::FromUtf8(Text(record(ITEM_IMEI))));
  // These follow the order of the template's fields: sn, wifi_mac, bt_mac with colons, lan_mac,
  // imei.
  return {Text(record(ITEM_SN)), Hex(record(ITEM_WIFI_MAC)), Hex(record(ITEM_BT_MAC), ":"), Hex(record(ITEM_LAN_MAC)),
          text::ToUtf8(imei)};
}

int Successes(BusStation& station) { return station.Test.Window.CountPosts(UI_RESULT, RESULT_SUCCESS); }

}  // namespace

TEST(LabelsOnBus, TwentyUnitsInAutoModeEachGetTheirOwnLabelInOrder) {
  constexpr int kDevices = 20;
  BusStation station;
  ASSERT_TRUE(station.Ready());
  for (ItemId id : {ItemId::DS, ItemId::WM, ItemId::BM, ItemId::LM, ItemId::IM}) {
    // Each item gets five more values than there are units, so no range runs out during the 20
    // writes.
    station.Test.SelectAuto(id, BusStation::FirstValue(id), kDevices + 5);
  }
  station.ChooseLoader();
  station.SetFlag(&CIniSettingBase::AutoMode, true);
  CLoopbackPrinter printer(CLoopbackPrinter::Behaviour::Ready);
  station.Test.Dir.Write("unit.zpl", kTemplate);
  // The module folder is the one that holds unit.zpl, the relative template name set below.
  station.Ctx().State.ModuleDir = station.Test.Dir.WidePath();
  {
    // The guard is held only while the three label settings are written and is released before
    // StartLabels.
    auto guard = station.Test.Settings.Guard();
    station.Test.Settings.LabelPrinter = text::FromUtf8(printer.Uri());
    station.Test.Settings.LabelTemplate = u"unit.zpl";
    station.Test.Settings.LabelEnabled = u"1";
  }
  StartLabels(station.Ctx());
  ASSERT_TRUE(station.Ctx().Labels);
  station.StartMonitor();
  ASSERT_TRUE(station.WaitForState(u"IDS_INFO_DEVICE_ON"));
  // Armed with no device, pressing Write starts nothing.
  EXPECT_FALSE(station.PressWrite());

  std::vector<int> devices;
  for (int written = 1; written <= kDevices; ++written) {
    SCOPED_TRACE(written);
    const int device = station.Attach(Mode::Maskrom);
    devices.push_back(device);
    ASSERT_TRUE(WaitUntil([&] { return Successes(station) == written; }));
    station.Test.WaitForJob();
    ASSERT_TRUE(station.Settle());
    ASSERT_TRUE(station.Detach(device));
    ASSERT_TRUE(station.WaitForState(u"IDS_INFO_DEVICE_ON"));
  }

  // Waits at most 60 seconds for 20 connections; labels[i] is then matched with the i-th unit
  // written.
  const std::vector<std::string> labels = printer.WaitForConnections(kDevices, std::chrono::seconds(60));
  StopLabels(station.Ctx());
  ASSERT_EQ(labels.size(), static_cast<size_t>(kDevices));
  std::set<std::string> serials;
  for (int i = 0; i < kDevices; ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string> fields = FieldData(labels[i]);
    EXPECT_EQ(fields, DeviceFields(station, devices[i]));
    ASSERT_FALSE(fields.empty());
    // A serial seen twice means one unit was labelled more than once.
    EXPECT_TRUE(serials.insert(fields[0]).second) << fields[0] << " printed twice";
  }
  // The serials run from the first value of the range to the twentieth, in the order the units
  // passed.
  EXPECT_EQ(FieldData(labels[0])[0], "SN0001");
  EXPECT_EQ(FieldData(labels[kDevices - 1])[0], "SN0020");
  EXPECT_EQ(printer.Labels().size(), static_cast<size_t>(kDevices));
}
