/*
 * Runs three users of one bus at the same time and then checks that none of them saw a broken
 * state. A monitor thread scans in a loop, a job thread writes the serial item and reads it back,
 * and the main thread runs the devsim command to attach and detach device 9 ten times. A second
 * test lists bad command lines with the exit status each must give, and a third drives the bus
 * through devsim commands and checks that each change shows through the library calls.
 */
#include <atomic>
#include <thread>

#include "BusFixture.h"
#include "DevsimRun.h"
#include "bus/BusText.h"

namespace {

class BusConcurrency : public BusFixture {};

// A monitor thread scans, a job thread writes and reads back, and the devsim command
// attaches and detaches a second device, all at once. Without the bus lock a
// command's save would drop a record written in between, or a scan would see a
// half-written state.
TEST_F(BusConcurrency, MonitorJobAndCommandShareTheBus) {
  const int id = AttachLoaderDevice();
  std::atomic<bool> commandsDone{false};
  std::atomic<int> badScans{0};
  std::thread monitor([&] {
    while (!commandsDone) {
      Scan scan = ScanBus();
      // Device 9 comes and goes, so one or two devices are right and any other count is a bad
      // scan, as is a scan that answers 0.
      if (scan.Result == 0 || scan.Count < 1 || scan.Count > 2) ++badScans;
    }
  });
  int jobFailures = 0, rounds = 0;
  std::vector<uint8_t> last;
  std::thread job([&] {
    // At least 20 rounds run, and more until the commands are done, so the writes keep overlapping
    // attaches and detaches.
    for (; rounds < 20 || !commandsDone; ++rounds) {
      // The two low bytes of the round number make each payload differ, so a read that returns an
      // older write is caught; round 258, for example, gives 2, 1, 'x', 0.
      last = {static_cast<uint8_t>(rounds), static_cast<uint8_t>(rounds >> 8), 'x', 0};
      if (Write(ITEM_SN, last) == 0 || Bytes(ReadBack(ITEM_SN, 512)) != last) ++jobFailures;
    }
  });
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(RunDevsim("attach --mode adb --id 9").Status, 0);
    EXPECT_EQ(RunDevsim("detach 9").Status, 0);
  }
  commandsDone = true;
  job.join();
  monitor.join();

  EXPECT_EQ(badScans, 0);
  EXPECT_EQ(jobFailures, 0) << "of " << rounds << " rounds";
  // The last payload must still be in the device's stored records, so no command's save wrote back
  // a state from before that write.
  CommandRun records = RunDevsim("records " + std::to_string(id) + " --json");
  EXPECT_EQ(records.Status, 0);
  EXPECT_NE(records.Output.find("\"hex\":\"" + devsim::ToHex(last) + "\""), std::string::npos) << records.Output;
}

TEST_F(BusConcurrency, CommandReportsBadUseAndUnknownDevices) {
  struct Case {
    const char* Arguments;
    int Status;
  };
  // Status 2 is for command lines that cannot be used, and 1 is for well-formed commands naming
  // device 42, which is not on the bus, or asking for a change that is refused.
  const Case cases[] = {
      {"frobnicate", 2},     {"attach --mode sideways", 2},
      {"attach --id", 2},    {"fail 1 read --kind odd", 2},
      {"detach 42", 1},      {"records 42", 1},
      {"mode 42 loader", 1}, {"fail 1 write --kind corrupt", 1},
  };
  AttachLoaderDevice();
  for (const Case& c : cases) {
    CommandRun run = RunDevsim(c.Arguments);
    EXPECT_EQ(run.Status, c.Status) << c.Arguments << ": " << run.Errors;
    EXPECT_FALSE(run.Errors.empty()) << c.Arguments;
  }
}

TEST_F(BusConcurrency, CommandChangesWhatTheLibrarySees) {
  EXPECT_EQ(RunDevsim("clear").Status, 0);
  CommandRun attached = RunDevsim("attach --mode loader --json");
  ASSERT_EQ(attached.Status, 0);
  EXPECT_NE(attached.Output.find("\"mode\":\"loader\""), std::string::npos) << attached.Output;
  // Item 1 of device 1 is what ITEM_SN reads back through the library; the --text value arrives
  // with a zero byte added.
  ASSERT_EQ(RunDevsim("record 1 1 --text Q42").Status, 0);
  Read sn = ReadBack(ITEM_SN, 512);
  EXPECT_EQ(Bytes(sn), (std::vector<uint8_t>{'Q', '4', '2', 0}));

  ASSERT_EQ(RunDevsim("fail 1 read --kind short --count 1").Status, 0);
  // The short fault drops the last of the four bytes, so the count is 3.
  EXPECT_EQ(ReadBack(ITEM_SN, 512).Count, 3);
  ASSERT_EQ(RunDevsim("mode 1 maskrom").Status, 0);
  EXPECT_EQ(MaskromInfo(), 1);
  ASSERT_EQ(RunDevsim("detach --all").Status, 0);
  EXPECT_EQ(ScanBus().Count, 0u);

  CommandRun list = RunDevsim("list --json");
  EXPECT_EQ(list.Status, 0);
  EXPECT_NE(list.Output.find("\"attached\":0"), std::string::npos) << list.Output;
}

}  // namespace
