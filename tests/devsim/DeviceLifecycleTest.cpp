/*
 * Walks simulated devices through their modes using the library on the fixture's bus, and uses the
 * bus control to set the scene. Tests cover a maskrom device that takes a loader, is written, is
 * reset into MSC and keeps its records across a detach, a re-attach and a new library start.
 * Others cover returns after reset, which device counts when two are attached, checks on the
 * loader file, bad arguments, and a bus file that cannot grow or cannot be read.
 */
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "BusFixture.h"
#include "bus/BusStore.h"

namespace {

using devsim::DeviceMode;

class DeviceLifecycle : public BusFixture {};

TEST_F(DeviceLifecycle, MaskromDeviceTakesLoaderKeepsRecordsAndRestartsInMsc) {
  EXPECT_EQ(ScanBus().Count, 0u);
  auto device = control_.Attach(DeviceMode::Maskrom);
  ASSERT_TRUE(device);
  // After a reset the device is to come back in MSC mode with no delay.
  ASSERT_TRUE(control_.SetAfterReset(device->Id, DeviceMode::Msc, 0));

  Scan scan = ScanBus();
  EXPECT_NE(scan.Result, 0);
  EXPECT_EQ(scan.Count, 1u);
  EXPECT_EQ(scan.Msc, 0);
  EXPECT_EQ(scan.Adb, 0);
  // A maskrom device counts as one device but neither as MSC nor as ADB; only the info call tells
  // its mode.
  EXPECT_EQ(MaskromInfo(), 1);

  EXPECT_EQ(Write(ITEM_SN, {'A', 0}), 0) << "records wait for the loader";
  EXPECT_EQ(lib_.DA_DownloadBoot(0), 0) << "no loader file accepted yet";
  ASSERT_NE(SetLoader(loader_.File("loader.bin")), 0);
  // With a loader file accepted, the boot download succeeds and the device leaves maskrom.
  ASSERT_NE(lib_.DA_DownloadBoot(0), 0);
  EXPECT_EQ(MaskromInfo(), 0);
  EXPECT_NE(lib_.DA_DownloadBoot(0), 0) << "a device running its loader accepts it again";

  const std::vector<uint8_t> serial = {'Q', '0', '0', '1', 0};
  ASSERT_NE(Write(ITEM_SN, serial), 0);
  ASSERT_NE(Write(ITEM_WIFI_MAC, kMac), 0);
  Read sn = ReadBack(ITEM_SN, 512);
  EXPECT_NE(sn.Result, 0);
  EXPECT_EQ(Bytes(sn), serial);
  Read mac = ReadBack(ITEM_WIFI_MAC, 30);
  EXPECT_EQ(Bytes(mac), kMac);
  // An item never written still reads successfully, with a count of 0.
  Read never = ReadBack(ITEM_IMEI, 512);
  EXPECT_NE(never.Result, 0);
  EXPECT_EQ(never.Count, 0);

  ASSERT_NE(lib_.DA_ResetDevice(0), 0);
  // The return is due at once; the next scan brings the device back in MSC mode.
  scan = ScanBus();
  EXPECT_EQ(scan.Count, 1u);
  EXPECT_EQ(scan.Msc, 1);
  // In MSC mode the device runs its system and refuses record writes.
  EXPECT_EQ(Write(ITEM_SN, serial), 0);

  // Records outlive a detach, a new attach and a new library start.
  ASSERT_TRUE(control_.Detach(device->Id));
  EXPECT_EQ(ScanBus().Count, 0u);
  ASSERT_TRUE(control_.Attach(DeviceMode::Loader, device->Id));
  // A second library instance, initialised with a default block, must read the serial written
  // through the first one.
  CDevAccessLibrary again(text::FromUtf8(testpaths::BinDir()));
  ASSERT_NE(again.DA_InitializeW(DA_InitBlock{}, 1, u"/tmp/", 0, 0), 0);
  Read kept = ReadBack(ITEM_SN, 512);
  EXPECT_EQ(Bytes(kept), serial);
}

TEST_F(DeviceLifecycle, DeviceWithoutReturnStaysAwayAfterReset) {
  int id = AttachLoaderDevice();
  // An empty mode with no delay makes the device stay away after a reset.
  ASSERT_TRUE(control_.SetAfterReset(id, std::nullopt, 0));
  ASSERT_NE(lib_.DA_ResetDevice(0), 0);
  EXPECT_EQ(ScanBus().Count, 0u);
  EXPECT_EQ(lib_.DA_ResetDevice(0), 0) << "no device left to reset";
}

TEST_F(DeviceLifecycle, RestartingDeviceIsAwayUntilItsReturnIsDue) {
  int id = AttachLoaderDevice();
  // The device is to return in ADB mode 60000 ms after the reset, so the scan right after finds
  // nothing.
  ASSERT_TRUE(control_.SetAfterReset(id, DeviceMode::Adb, 60000));
  ASSERT_NE(lib_.DA_ResetDevice(0), 0);
  EXPECT_EQ(ScanBus().Count, 0u);

  auto bus = control_.Snapshot();
  ASSERT_TRUE(bus);
  const int64_t due = bus->Devices[0].ReturnAtMs;
  // ApplyDueReturns works on the snapshot in memory: one millisecond before the due time nothing
  // returns, and at the due time the device is back in ADB mode.
  devsim::ApplyDueReturns(*bus, due - 1);
  EXPECT_EQ(devsim::AttachedCount(*bus), 0);
  devsim::ApplyDueReturns(*bus, due);
  ASSERT_EQ(devsim::AttachedCount(*bus), 1);
  EXPECT_EQ(devsim::CurrentDevice(*bus)->Mode, DeviceMode::Adb);
}

TEST_F(DeviceLifecycle, RestartingDeviceToldToStayAwayDoesNotComeBack) {
  int id = AttachLoaderDevice();
  ASSERT_TRUE(control_.SetAfterReset(id, DeviceMode::Msc, 60000));
  ASSERT_NE(lib_.DA_ResetDevice(0), 0);
  // Telling the device to stay away after its reset has started overrides the return that was
  // already pending.
  ASSERT_TRUE(control_.SetAfterReset(id, std::nullopt, 0));

  auto bus = control_.Snapshot();
  ASSERT_TRUE(bus);
  devsim::ApplyDueReturns(*bus, bus->Devices[0].ReturnAtMs);
  EXPECT_EQ(devsim::AttachedCount(*bus), 0);
  EXPECT_EQ(bus->Devices[0].State, devsim::Presence::Detached);
}

TEST_F(DeviceLifecycle, FirstAttachedDeviceIsTheDevice) {
  ASSERT_TRUE(control_.Attach(DeviceMode::Adb));
  ASSERT_TRUE(control_.Attach(DeviceMode::Msc));
  Scan scan = ScanBus();
  // The MSC and ADB flags describe only the first attached device, here the ADB one.
  EXPECT_EQ(scan.Count, 2u);
  EXPECT_EQ(scan.Adb, 1);
  EXPECT_EQ(scan.Msc, 0);
}

TEST_F(DeviceLifecycle, LoaderFileMustBeANonEmptyReadableRegularFile) {
  loader_.Write("empty.bin", "");
  // Refused: no path, a folder, a missing file and an empty file.
  EXPECT_EQ(lib_.DA_SetFirmwareW(nullptr, 0), 0);
  EXPECT_EQ(SetLoader(loader_.Path()), 0) << "a folder";
  EXPECT_EQ(SetLoader(loader_.File("missing.bin")), 0);
  EXPECT_EQ(SetLoader(loader_.File("empty.bin")), 0);
  EXPECT_NE(SetLoader(loader_.File("loader.bin")), 0);
  // A refused file withdraws the one accepted before.
  EXPECT_EQ(SetLoader(loader_.File("missing.bin")), 0);
  ASSERT_TRUE(control_.Attach(DeviceMode::Maskrom));
  // The refused file withdrew the accepted one, so a maskrom device has no loader to download.
  EXPECT_EQ(lib_.DA_DownloadBoot(0), 0);
}

TEST_F(DeviceLifecycle, DownloadBootNeedsAMaskromOrLoaderDevice) {
  ASSERT_NE(SetLoader(loader_.File("loader.bin")), 0);
  EXPECT_EQ(lib_.DA_DownloadBoot(0), 0) << "no device";
  ASSERT_TRUE(control_.Attach(DeviceMode::Msc));
  EXPECT_EQ(lib_.DA_DownloadBoot(0), 0) << "a device running its system";
}

TEST_F(DeviceLifecycle, BadRecordArgumentsAnswerZero) {
  AttachLoaderDevice();
  // Writes are refused for a null buffer, items 0 and 6, a length of 0 and 513 bytes, while 512
  // bytes are taken; reads are refused for a null buffer or count, a capacity of 0 or below, and
  // item 9; null out-pointers make the scan and info calls answer 0.
  std::vector<uint8_t> big(513, 1), buffer(16);
  int32_t count = 16, zero = 0, negative = -4;
  EXPECT_EQ(lib_.DA_WriteProvisioningData(ITEM_SN, nullptr, 4, 0), 0);
  EXPECT_EQ(lib_.DA_WriteProvisioningData(0, kMac.data(), 6, 0), 0);
  EXPECT_EQ(lib_.DA_WriteProvisioningData(6, kMac.data(), 6, 0), 0);
  EXPECT_EQ(lib_.DA_WriteProvisioningData(ITEM_SN, kMac.data(), 0, 0), 0);
  EXPECT_EQ(lib_.DA_WriteProvisioningData(ITEM_SN, big.data(), 513, 0), 0);
  EXPECT_NE(lib_.DA_WriteProvisioningData(ITEM_SN, big.data(), 512, 0), 0);
  EXPECT_EQ(lib_.DA_ReadProvisioningData(ITEM_SN, nullptr, &count, 0), 0);
  EXPECT_EQ(lib_.DA_ReadProvisioningData(ITEM_SN, buffer.data(), nullptr, 0), 0);
  EXPECT_EQ(lib_.DA_ReadProvisioningData(ITEM_SN, buffer.data(), &zero, 0), 0);
  EXPECT_EQ(lib_.DA_ReadProvisioningData(ITEM_SN, buffer.data(), &negative, 0), 0);
  EXPECT_EQ(lib_.DA_ReadProvisioningData(9, buffer.data(), &count, 0), 0);
  EXPECT_EQ(lib_.DA_ScanDevice(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lib_.DA_GetDeviceInfo(nullptr, nullptr, nullptr, 1), 0);
  // A record longer than the capacity offered is cut to it.
  Read cut = ReadBack(ITEM_SN, 16);
  EXPECT_EQ(cut.Count, 16);
  EXPECT_EQ(cut.Buffer[16], 0xEE);
}

TEST_F(DeviceLifecycle, WriteThatCannotBeSavedIsNotReportedAsStored) {
  AttachLoaderDevice();
  // No file may grow past the present state's size, so the state with the record in it
  // cannot be written, even by root.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit oldLimit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
  rlimit small = oldLimit;
  // The limit is the present size of bus.txt, so the state with the MAC added cannot be saved.
  small.rlim_cur = std::filesystem::file_size(busDir_.File("bus.txt"));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int32_t written = Write(ITEM_WIFI_MAC, kMac);
  // The old limit and handler come back before the checks, so a failed check cannot leave later
  // tests limited.
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(ReadBack(ITEM_WIFI_MAC, 30).Count, 0) << "nothing was stored";
}

TEST_F(DeviceLifecycle, DamagedBusStateMakesEveryOperationAnswerZero) {
  AttachLoaderDevice();
  // An unknown mode makes the whole bus file unreadable.
  busDir_.Write("bus.txt", "devsim-bus 1\ndevice 1\nmode sideways\nend\n");
  uint32_t count = 7;
  int32_t msc = 0, adb = 0;
  EXPECT_EQ(lib_.DA_ScanDevice(&count, &msc, &adb), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Write(ITEM_SN, kMac), 0);
  EXPECT_EQ(ReadBack(ITEM_SN, 30).Result, 0);
  EXPECT_EQ(lib_.DA_InitializeW(DA_InitBlock{}, 1, u"/tmp/", 0, 0), 0);
  EXPECT_FALSE(control_.Snapshot());
  // Clear replaces the damaged state, after which initialising works again.
  EXPECT_TRUE(control_.Clear()) << control_.Error();
  EXPECT_NE(lib_.DA_InitializeW(DA_InitBlock{}, 1, u"/tmp/", 0, 0), 0);
}

}  // namespace
