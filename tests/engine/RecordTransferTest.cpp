/*
 * Checks the conversions between box text and device record bytes, and the WriteRecord and
 * ReadRecord calls that use them. MAC items travel as six raw bytes parsed from hex and shown as
 * hex; text items travel as zero-terminated byte strings. Each write is followed by a read-back
 * whose size and contents must match before WriteRecord passes. The fake logs each call as "Write
 * <item> <size>" or "Read <item> <capacity>", and tests break writes, reads or read-backs to see
 * which log line each failure leaves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/ControlIds.h"
#include "engine/RecordTransfer.h"
#include "port/DevAccessApi.h"
#include "support/FakeDevAccess.h"
#include "support/JobTestContext.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters byte for byte, including embedded zeros when the string was built with an
// explicit length.
Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Pairs of digits are taken from the left until Capacity bytes are filled or fewer than two digits
// remain. The count goes in as the capacity and comes back as the number of bytes written:
// "001122334455" with capacity 3 gives 00 11 22 and a count of 3. Lower-case digits are accepted,
// a trailing odd digit adds nothing, and the call still returns true.
TEST(HexTextToBytes, CutsPairsFromTheLeftUpToTheCapacity) {
  struct Case {
    std::u16string Text;
    int32_t Capacity;
    Bytes Expected;
  } cases[] = {
      {u"0A1B2D3E4F56", 6, {0x0A, 0x1B, 0x2D, 0x3E, 0x4F, 0x56}},
      {u"0a1b", 6, {0x0A, 0x1B}},
      {u"0A1B2", 6, {0x0A, 0x1B}},  // a final odd digit is ignored
      {u"F", 6, {}},
      {u"", 6, {}},
      {u"001122334455", 3, {0x00, 0x11, 0x22}},
  };
  for (const Case& c : cases) {
    uint8_t buffer[8] = {};
    int32_t count = c.Capacity;
    EXPECT_TRUE(HexTextToBytes(c.Text, buffer, count));
    EXPECT_EQ(Bytes(buffer, buffer + count), c.Expected);
  }
}

// A capacity of zero or below is refused, and the count keeps its value, here 0 and then -3.
TEST(HexTextToBytes, RefusesNoCapacityAndLeavesTheCount) {
  uint8_t buffer[1] = {};
  int32_t count = 0;
  EXPECT_FALSE(HexTextToBytes(u"0A", buffer, count));
  EXPECT_EQ(count, 0);
  count = -3;
  EXPECT_FALSE(HexTextToBytes(u"0A", buffer, count));
  EXPECT_EQ(count, -3);
}

// Each byte gives two upper-case digits, so 8 bytes give 16 characters and a count of zero gives
// empty text.
TEST(BytesToHexText, GivesTwoUpperCaseDigitsPerByte) {
  const uint8_t bytes[] = {0x0A, 0x1B, 0x2D, 0x3E, 0x4F, 0x56, 0x00, 0xFF};
  EXPECT_EQ(BytesToHexText(bytes, 8), u"0A1B2D3E4F5600FF");
  EXPECT_EQ(BytesToHexText(bytes, 0), u"");
}

// ToAnsiText gives UTF-8 bytes plus one zero, so é becomes two bytes and the zero; empty or
// unconvertible text gives nullopt. FromAnsiText stops at the first zero or at the count, and
// gives nullopt when the count is 0 or the record starts with a zero.
TEST(AnsiText, ConvertsWithTheTerminatingZero) {
  EXPECT_EQ(ToAnsiText(u"SN0001"), std::string("SN0001\0", 7));
  EXPECT_EQ(ToAnsiText(u"\u00e9"), std::string("\xc3\xa9\0", 3));
  EXPECT_EQ(ToAnsiText(u""), std::nullopt);
  EXPECT_EQ(ToAnsiText(std::u16string(1, char16_t(0xD800))), std::nullopt);  // a lone surrogate

  const uint8_t record[] = {'A', 'B', 0, 'C'};
  EXPECT_EQ(FromAnsiText(record, 4), u"AB");
  EXPECT_EQ(FromAnsiText(record, 1), u"A");
  EXPECT_EQ(FromAnsiText(record + 2, 2), std::nullopt);
  EXPECT_EQ(FromAnsiText(record, 0), std::nullopt);
}

class RecordTransfer : public ::testing::Test {
 protected:
  RecordTransfer() { Test.Ctx.Device = &Device; }

  bool LogHas(const std::string& line) const { return Test.LogText().find(line) != std::string::npos; }

  JobTestContext Test;
  FakeDevAccess Device;
};

// A Wi-Fi MAC is written as six bytes and read back with a 30-byte capacity. Both values are
// logged as colon-separated pairs under the WriteMac banner.
TEST_F(RecordTransfer, WritesAMacRecordAsSixBytesAndVerifiesIt) {
  ASSERT_TRUE(WriteRecord(Test.Ctx, ItemId::WM, u"001122334455"));
  EXPECT_EQ(Device.Record(ITEM_WIFI_MAC), (Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(Device.Calls(), (std::vector<std::string>{"Write 2 6", "Read 2 30"}));
  EXPECT_TRUE(LogHas("-------------------WriteMac----------------"));
  EXPECT_TRUE(LogHas("item=2,write mac 00:11:22:33:44:55"));
  EXPECT_TRUE(LogHas("item=2,read mac 00:11:22:33:44:55"));
}

// Each case uses a fresh context and device, so the log holds only that case's lines. A refused
// read-back logs its capacity of 30. A differing last byte and a read-back one byte short both log
// a compare failure.
TEST_F(RecordTransfer, MacRecordFailures) {
  struct Case {
    const char* Name;
    std::function<void(FakeDevAccess&)> Break;
    const char* LogLine;
  } cases[] = {
      {"write refused", [](FakeDevAccess& d) { d.WriteResult = 0; }, "DA_WriteProvisioningData failed."},
      {"read-back refused", [](FakeDevAccess& d) { d.ReadResult = 0; },
       "DA_WriteProvisioningData readback failed.nReadbackSize=30"},
      {"last byte differs",
       [](FakeDevAccess& d) {
         d.SetReadBack(ITEM_WIFI_MAC, {0x00, 0x11, 0x22, 0x33, 0x44, 0x56});
       },
       "DA_WriteProvisioningData compare failed."},
      {"read-back short",
       [](FakeDevAccess& d) {
         d.SetReadBack(ITEM_WIFI_MAC, {0x00, 0x11, 0x22, 0x33, 0x44});
       },
       "DA_WriteProvisioningData compare failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    JobTestContext test;
    FakeDevAccess device;
    test.Ctx.Device = &device;
    c.Break(device);
    EXPECT_FALSE(WriteRecord(test.Ctx, ItemId::WM, u"001122334455"));
    EXPECT_NE(test.LogText().find(c.LogLine), std::string::npos);
  }
}

// A five-byte read-back passes only when the written MAC ends in 00, because the missing byte
// counts as zero: 001122334400 matches and 001122334401 does not.
TEST_F(RecordTransfer, ShortMacReadBackPassesOnlyWhenTheMissingByteWasZero) {
  Device.SetReadBack(ITEM_BT_MAC, {0x00, 0x11, 0x22, 0x33, 0x44});
  EXPECT_TRUE(WriteRecord(Test.Ctx, ItemId::BM, u"001122334400"));
  EXPECT_FALSE(WriteRecord(Test.Ctx, ItemId::BM, u"001122334401"));
}

// Text records are written with their zero, so the 15-digit IMEI takes 16 bytes, and they are read
// back with a 512-byte capacity. The log pairs the written text with the read text.
TEST_F(RecordTransfer, WritesTextRecordsWithTheirZero) {
  ASSERT_TRUE(WriteRecord(Test.Ctx, ItemId::IM, u"490154203237518"));
  ASSERT_TRUE(WriteRecord(Test.Ctx, ItemId::DS, u"S"));
  EXPECT_EQ(Device.Record(ITEM_IMEI), ToBytes(std::string("490154203237518\0", 16)));
  EXPECT_EQ(Device.Record(ITEM_SN), ToBytes(std::string("S\0", 2)));
  EXPECT_EQ(Device.Calls()[1], "Read 5 512");
  EXPECT_TRUE(LogHas("Write:490154203237518,Read:490154203237518"));
}

// Only the written bytes are compared, so anything after the zero is ignored. A different text
// fails, logs the mismatch twice and adds a compare failure line.
TEST_F(RecordTransfer, TextReadBackNeedsOnlyTheWrittenBytes) {
  Device.SetReadBack(ITEM_SN, ToBytes(std::string("SN0001\0garbage", 14)));
  EXPECT_TRUE(WriteRecord(Test.Ctx, ItemId::DS, u"SN0001"));

  Device.SetReadBack(ITEM_SN, ToBytes(std::string("SN0002\0", 7)));
  EXPECT_FALSE(WriteRecord(Test.Ctx, ItemId::DS, u"SN0001"));
  const std::string log = Test.LogText();
  const std::string mismatch = "Write:SN0001,Read:SN0002";
  const size_t first = log.find(mismatch);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find(mismatch, first + 1), std::string::npos);  // logged twice
  EXPECT_TRUE(LogHas("DA_WriteProvisioningData compare failed."));
}

// Empty text cannot be converted, so WriteRecord fails before any device call.
TEST_F(RecordTransfer, EmptyTextFailsWithoutTouchingTheDevice) {
  EXPECT_FALSE(WriteRecord(Test.Ctx, ItemId::DS, u""));
  EXPECT_TRUE(Device.Calls().empty());
  EXPECT_TRUE(LogHas("convert value failed."));
}

// A failed read-back and a failed write each leave their own log line ending in CR LF.
TEST_F(RecordTransfer, TextRecordFailuresLogTheirLine) {
  Device.ReadResult = 0;
  EXPECT_FALSE(WriteRecord(Test.Ctx, ItemId::DS, u"SN0001"));
  EXPECT_TRUE(LogHas("DA_WriteProvisioningData readback failed.\r\n"));
  Device.WriteResult = 0;
  EXPECT_FALSE(WriteRecord(Test.Ctx, ItemId::DS, u"SN0001"));
  EXPECT_TRUE(LogHas("DA_WriteProvisioningData failed.\r\n"));
}

// Reading a LAN MAC shows upper-case hex in both the window line and the box, while the log uses
// lower case with colons; the read asks for 30 bytes.
TEST_F(RecordTransfer, ReadsAMacRecordAndShowsIt) {
  Device.SetRecord(ITEM_LAN_MAC, {0x0A, 0x1B, 0x2D, 0x3E, 0x4F, 0x56});
  ASSERT_TRUE(ReadRecord(Test.Ctx, ItemId::LM).has_value());
  EXPECT_EQ(Test.Window.Lines(), (std::vector<std::u16string>{u"LANMAC:0A1B2D3E4F56"}));
  EXPECT_EQ(Test.Window.ControlText(IDC_LANMAC_BOX), u"0A1B2D3E4F56");
  EXPECT_EQ(Device.Calls(), (std::vector<std::string>{"Read 3 30"}));
  EXPECT_TRUE(LogHas("item=3,read mac 0a:1b:2d:3e:4f:56"));
}

// A MAC read that returns zero bytes fails, logs the size and shows no window line.
TEST_F(RecordTransfer, ReadOfAnEmptyMacRecordFails) {
  Device.SetRecord(ITEM_WIFI_MAC, {});
  EXPECT_FALSE(ReadRecord(Test.Ctx, ItemId::WM).has_value());
  EXPECT_TRUE(LogHas("DA_ReadProvisioningData return size 0"));
  EXPECT_TRUE(Test.Window.Lines().empty());
}

// Text records are shown up to their zero, and the IMEI fills its box but adds no line. An empty
// record reads as empty text, while a record that starts with a zero fails conversion.
TEST_F(RecordTransfer, ReadsTextRecordsIntoTheirBoxes) {
  Device.SetRecord(ITEM_SN, ToBytes(std::string("SN7\0", 4)));
  Device.SetRecord(ITEM_IMEI, ToBytes(std::string("490154203237518\0", 16)));
  ASSERT_TRUE(ReadRecord(Test.Ctx, ItemId::DS).has_value());
  ASSERT_TRUE(ReadRecord(Test.Ctx, ItemId::IM).has_value());
  EXPECT_EQ(Test.Window.Lines(), (std::vector<std::u16string>{u"DEVSN:SN7"}));  // none for the IMEI
  EXPECT_EQ(Test.Window.ControlText(IDC_SN_BOX), u"SN7");
  EXPECT_EQ(Test.Window.ControlText(IDC_IMEI_BOX), u"490154203237518");

  Device.SetRecord(ITEM_SN, {});
  EXPECT_TRUE(ReadRecord(Test.Ctx, ItemId::DS).has_value());  // an empty record shows the empty text
  EXPECT_EQ(Test.Window.ControlText(IDC_SN_BOX), u"");

  Device.SetRecord(ITEM_SN, {0, 'X'});
  EXPECT_FALSE(ReadRecord(Test.Ctx, ItemId::DS).has_value());
  EXPECT_TRUE(LogHas("convert value failed."));
}

// A device that claims more bytes than the 512-byte buffer holds must not make the
// system read beyond it (the sanitizer build catches such a read).
TEST_F(RecordTransfer, AnOverlongReportedCountStaysInsideTheBuffer) {
  // The fake holds 512 bytes but reports 4000. The read stays within the 512-byte buffer, so the
  // box shows 1024 hex digits, two per byte.
  Device.SetRecord(ITEM_WIFI_MAC, Bytes(512, 0xAB));
  Device.SetReportedReadCount(ITEM_WIFI_MAC, 4000);
  ASSERT_TRUE(ReadRecord(Test.Ctx, ItemId::WM).has_value());
  EXPECT_EQ(Test.Window.ControlText(IDC_WIFIMAC_BOX).size(), 1024u);

  // A text record of 512 bytes with no zero, reported as 0x7FFF bytes, is cut at the 512 bytes
  // held and gives 512 characters.
  Device.SetRecord(ITEM_SN, Bytes(512, 'A'));
  Device.SetReportedReadCount(ITEM_SN, 0x7FFF);
  ASSERT_TRUE(ReadRecord(Test.Ctx, ItemId::DS).has_value());
  EXPECT_EQ(Test.Window.ControlText(IDC_SN_BOX), std::u16string(512, u'A'));
}

}  // namespace
