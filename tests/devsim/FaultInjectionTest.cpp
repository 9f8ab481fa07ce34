/*
 * Injects faults through the bus control and watches their effect through the library. A table
 * holds one case for each operation, with an optional preparation and the call to make; the
 * parameterised test arms a Fail fault with count 1 and expects the first call to answer 0 and the
 * second to succeed. Read faults of the corrupt, short and overcount kinds each strike one read,
 * and a count of 0 withdraws a fault.
 */
#include <functional>

#include "BusFixture.h"

namespace {

using devsim::FaultKind;
using devsim::Operation;

// A Fail fault on each operation, seen through the library: the call after the
// injection answers 0, the next one succeeds again.
struct FaultCase {
  const char* Name;
  Operation Op;
  // Runs before the fault is armed, so the fault lands on the call and not on what the call needs.
  std::function<void(BusFixture&)> Prepare;
  std::function<int32_t(BusFixture&)> Call;
};

// The loader device holds the MAC in item 2 when a case starts.
const FaultCase kFailCases[] = {
    {"scan",
     Operation::Scan,
     {},
     [](BusFixture& f) {
       auto scan = f.ScanBus();
       // A scan counts as successful only when it answers nonzero and sees the one attached
       // device.
       return scan.Count == 1 ? scan.Result : 0;
     }},
    {"info",
     Operation::Info,
     {},
     [](BusFixture& f) {
       int32_t a, b, c;
       return f.lib_.DA_GetDeviceInfo(&a, &b, &c, 1);
     }},
    {"firmware", Operation::Firmware, {}, [](BusFixture& f) { return f.SetLoader(f.loader_.File("loader.bin")); }},
    {"boot", Operation::Boot, [](BusFixture& f) { f.SetLoader(f.loader_.File("loader.bin")); },
     [](BusFixture& f) { return f.lib_.DA_DownloadBoot(0); }},
    {"write", Operation::Write, {}, [](BusFixture& f) { return f.Write(ITEM_WIFI_MAC, kMac); }},
    {"read", Operation::Read, {}, [](BusFixture& f) { return f.ReadBack(ITEM_WIFI_MAC, 30).Result; }},
    {"reset", Operation::Reset, {}, [](BusFixture& f) { return f.lib_.DA_ResetDevice(0); }},
};

// gtest prints a failing parameter by its name through this.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Name; }

class FailFault : public BusFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FailFault, FailsTheNextCallOnly) {
  const FaultCase& c = GetParam();
  int id = AttachLoaderDevice();
  ASSERT_NE(Write(ITEM_WIFI_MAC, kMac), 0);
  if (c.Prepare) c.Prepare(*this);
  ASSERT_TRUE(control_.SetFault(id, c.Op, FaultKind::Fail, 1)) << control_.Error();
  EXPECT_EQ(c.Call(*this), 0);
  EXPECT_NE(c.Call(*this), 0);
}

// Each generated test is named after its case, such as
// EveryOperation/FailFault.FailsTheNextCallOnly/scan.
INSTANTIATE_TEST_SUITE_P(EveryOperation, FailFault, ::testing::ValuesIn(kFailCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class ReadFault : public BusFixture {
 protected:
  // Reads twice with a count-1 fault armed: the first read comes back faulty and is returned, and
  // the second must give the MAC back, which shows the fault was used up.
  Read FaultyRead(FaultKind kind, int32_t capacity) {
    int id = AttachLoaderDevice();
    EXPECT_NE(Write(ITEM_WIFI_MAC, kMac), 0);
    EXPECT_TRUE(control_.SetFault(id, Operation::Read, kind, 1));
    Read faulty = ReadBack(ITEM_WIFI_MAC, capacity);
    Read after = ReadBack(ITEM_WIFI_MAC, capacity);
    EXPECT_EQ(Bytes(after), kMac) << "the fault strikes once";
    return faulty;
  }
};

TEST_F(ReadFault, CorruptChangesOneByte) {
  Read read = FaultyRead(FaultKind::Corrupt, 30);
  EXPECT_NE(read.Result, 0);
  ASSERT_EQ(read.Count, 6);
  // The first five bytes stay as written and only the last one changes.
  EXPECT_TRUE(std::equal(kMac.begin(), kMac.end() - 1, read.Buffer.begin()));
  EXPECT_NE(read.Buffer[5], kMac[5]);
}

TEST_F(ReadFault, ShortDropsTheLastByte) {
  Read read = FaultyRead(FaultKind::Short, 30);
  EXPECT_NE(read.Result, 0);
  EXPECT_EQ(Bytes(read), std::vector<uint8_t>(kMac.begin(), kMac.end() - 1));
  // ReadBack fills the buffer with 0xEE, so a byte still holding 0xEE was never written.
  EXPECT_EQ(read.Buffer[5], 0xEE) << "nothing written where the byte would be";
}

TEST_F(ReadFault, OvercountClaimsMoreThanTheBufferWhileWritingOnlyTheRecord) {
  Read read = FaultyRead(FaultKind::Overcount, 30);
  EXPECT_NE(read.Result, 0);
  // The count is the capacity plus the overcount excess, yet byte 30 still holds the fill, so the
  // bytes written stay within the record.
  EXPECT_EQ(read.Count, 30 + devsim::kOvercountExcess);
  EXPECT_TRUE(std::equal(kMac.begin(), kMac.end(), read.Buffer.begin()));
  EXPECT_EQ(read.Buffer[30], 0xEE);
}

TEST_F(ReadFault, WithdrawnWithCountZeroAndRefusedForOtherOperations) {
  int id = AttachLoaderDevice();
  ASSERT_NE(Write(ITEM_WIFI_MAC, kMac), 0);
  ASSERT_TRUE(control_.SetFault(id, Operation::Read, FaultKind::Fail, 3));
  // A count of 0 withdraws the count-3 fault, so the next read succeeds.
  ASSERT_TRUE(control_.SetFault(id, Operation::Read, FaultKind::Fail, 0));
  EXPECT_NE(ReadBack(ITEM_WIFI_MAC, 30).Result, 0);
  // Corrupt applies to reads only, and the device id one above the attached one is not on the bus.
  EXPECT_FALSE(control_.SetFault(id, Operation::Write, FaultKind::Corrupt, 1));
  EXPECT_FALSE(control_.SetFault(id + 1, Operation::Read, FaultKind::Fail, 1));
}

}  // namespace
