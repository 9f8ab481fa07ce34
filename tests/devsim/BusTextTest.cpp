/*
 * Checks the text form of a bus state. A full state must format, parse and format again to the
 * same text, the counters read from a file are raised above the ids and sequence numbers in use,
 * and damaged or out-of-range text is refused as a whole.
 */
#include <gtest/gtest.h>

#include "bus/BusText.h"

namespace {

using namespace devsim;

TEST(BusText, FullStateSurvivesTheRoundTrip) {
  BusState bus;
  bus.NextId = 5;
  bus.NextSeq = 8;
  bus.LatencyMs[static_cast<int>(Operation::Boot)] = 2000;
  SimDevice device;
  device.Id = 4;
  device.Mode = DeviceMode::Loader;
  device.State = Presence::Restarting;
  device.AttachSeq = 7;
  device.ReturnAtMs = 1234567;
  device.ModeAfterReset.reset();
  device.ResetDelayMs = 0;
  device.Records[1] = std::vector<uint8_t>{0x00, 0xff, 0x10};
  device.Faults.push_back({Operation::Read, FaultKind::Overcount, 3});
  bus.Devices.push_back(device);

  auto parsed = ParseBusState(FormatBusState(bus));
  ASSERT_TRUE(parsed);
  // The two states are compared through their formatted text, so what the text form leaves out is
  // not compared.
  EXPECT_EQ(FormatBusState(*parsed), FormatBusState(bus));
}

TEST(BusText, CountersStayAheadOfTheDevices) {
  // The file says next-id 1 and next-seq 1, but device 4 has seq 9, so parsing lifts them to 5 and
  // 10.
  auto parsed = ParseBusState("devsim-bus 1\nnext-id 1\nnext-seq 1\ndevice 4\nseq 9\nend\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->NextId, 5) << "an id in use is never handed out again";
  EXPECT_EQ(parsed->NextSeq, 10u);
}

TEST(BusText, DamagedTextIsRefused) {
  const std::string good = "devsim-bus 1\ndevice 1\nstate attached\nmode loader\nrecord 1 4100\nend\n";
  ASSERT_TRUE(ParseBusState(good));
  // Refused, in order: empty text, an unknown header version, a last line without its newline, a
  // device with no end, item 6, an odd number of hex digits, digits that are not hex, a fault with
  // count 0, the same device twice, a negative latency and an unknown key.
  const char* damaged[] = {
      "",
      "devsim-bus 2\n",
      "devsim-bus 1\ndevice 1\nstate attached\nmode loader\nrecord 1 4100\nend",  // cut-off line
      "devsim-bus 1\ndevice 1\nmode loader\n",                                    // no end
      "devsim-bus 1\ndevice 1\nrecord 6 41\nend\n",
      "devsim-bus 1\ndevice 1\nrecord 1 4\nend\n",
      "devsim-bus 1\ndevice 1\nrecord 1 zz\nend\n",
      "devsim-bus 1\ndevice 1\nfault write fail 0\nend\n",
      "devsim-bus 1\ndevice 1\nend\ndevice 1\nend\n",
      "devsim-bus 1\nlatency boot -5\n",
      "devsim-bus 1\ncolour blue\n",
  };
  for (const char* text : damaged) EXPECT_FALSE(ParseBusState(text)) << text;
  // 1026 hex digits stand for 513 bytes.
  std::string tooLong = "devsim-bus 1\ndevice 1\nrecord 1 " + std::string(1026, 'a') + "\nend\n";
  EXPECT_FALSE(ParseBusState(tooLong));
}

}  // namespace
