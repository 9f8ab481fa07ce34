#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

#include "app/ControlIds.h"
#include "engine/DeviceMonitor.h"
#include "engine/JobPreparation.h"
#include "port/UiUpdate.h"
#include "support/FakeDevAccess.h"
#include "support/JobTestContext.h"
#include "text/TextCodec.h"

namespace {

using Scan = FakeDevAccess::Scan;

class DeviceMonitor : public ::testing::Test {
 protected:
  DeviceMonitor() {
    Test.Ctx.Device = &Device;
    Device.SetMaskrom(false);  // a device in LOADER mode: no loader file needed
  }
  ~DeviceMonitor() override {
    ReleaseWrites();
    Monitor.Stop();
  }

  // Two scans: the cycle of the first one has been completed when the second starts.
  void Settle() {
    const int target = Device.ScanCount() + 2;
    ASSERT_TRUE(WaitUntil([&] { return Device.ScanCount() >= target; }));
  }
  void Attach(uint32_t count) {
    Device.SetScan({count, 0, 0});
    Settle();
  }
  void ArmAutoWrites() {
    Test.SetFlag(&CIniSettingBase::AutoMode, true);
    Test.Ctx.State.Control.SetArmed(true);
    // From a range, as Auto stations do: a number typed once would be issued after the first
    // device, and the next one would ask the operator before writing it again.
    Test.SelectAuto(ItemId::DS, u"SN0001", 10);
  }
  int JobsStarted() { return CountLines(Test.Window.Lines(), u"IDS_INFO_START_WRITE"); }
  void WaitForJobs() {
    Test.WaitForJob();
    Settle();
  }

  // Holds every device write until ReleaseWrites, and counts writes in progress.
  void HoldWrites() {
    Device.OnWrite([this](int32_t) {
      const int running = ++WritesRunning;
      MostWritesAtOnce = std::max(MostWritesAtOnce.load(), running);
      std::unique_lock lock(HoldLock);
      HoldEnd.wait(lock, [this] { return !Holding; });
      --WritesRunning;
    });
    Holding = true;
  }
  // Armed in Auto mode, a device arrives and its write job is held inside its first write.
  void StartAHeldAutoWrite() {
    ArmAutoWrites();
    HoldWrites();
    Monitor.Start();
    Attach(1);
    ASSERT_TRUE(WaitUntil([&] { return WritesRunning == 1; }));
  }
  void ReleaseWrites() {
    {
      std::lock_guard guard(HoldLock);
      Holding = false;
    }
    HoldEnd.notify_all();
  }

  JobTestContext Test;
  FakeDevAccess Device;
  CDeviceMonitor Monitor{Test.Ctx};
  std::mutex HoldLock;
  std::condition_variable HoldEnd;
  bool Holding = false;
  std::atomic<int> WritesRunning{0};
  std::atomic<int> MostWritesAtOnce{0};
};

TEST_F(DeviceMonitor, ShowsTheStateOfEachScan) {
  struct Case {
    Scan Bus;
    bool Maskrom;
    std::u16string Key;
  } cases[] = {
      {{0, 0, 0}, false, u"IDS_INFO_DEVICE_ON"},     {{1, 1, 1}, false, u"IDS_INFO_DEVICE_MSC"},
      {{1, 0, 1}, false, u"IDS_INFO_DEVICE_ADB"},    {{1, 0, 0}, true, u"IDS_INFO_DEVICE_MASKROM"},
      {{1, 0, 0}, false, u"IDS_INFO_DEVICE_LOADER"}, {{2, 0, 0}, true, u"IDS_INFO_DEVICE_MANY"},
      {{0, 1, 0}, false, u"IDS_INFO_DEVICE_ON"},
  };
  Monitor.Start();
  for (const Case& c : cases) {
    Device.SetMaskrom(c.Maskrom);
    Device.SetScan(c.Bus);
    Settle();
    EXPECT_EQ(Test.Window.ControlText(IDC_DEVICE_STATE), c.Key);
    EXPECT_EQ(Test.Ctx.State.NoDevice, c.Bus.Count == 0) << text::ToUtf8(c.Key);
  }
}

TEST_F(DeviceMonitor, RewritesTheStateLineEveryCycle) {
  Monitor.Start();
  Attach(1);
  const size_t before = Test.Window.ControlHistory(IDC_DEVICE_STATE).size();
  Settle();
  EXPECT_GT(Test.Window.ControlHistory(IDC_DEVICE_STATE).size(), before);
}

TEST_F(DeviceMonitor, ForgetsTheDownloadedLoaderOnlyWhenNoDeviceIsLeft) {
  Monitor.Start();
  Attach(1);
  Test.Ctx.State.LoaderDownloaded = true;
  Attach(2);
  EXPECT_TRUE(Test.Ctx.State.LoaderDownloaded);
  Attach(0);
  EXPECT_FALSE(Test.Ctx.State.LoaderDownloaded);
}

TEST_F(DeviceMonitor, PostsClearAndRefreshOnEveryChangeOfTheCount) {
  Monitor.Start();
  Settle();
  for (uint32_t count : {1u, 1u, 2u, 1u, 0u}) Attach(count);

  std::vector<int> kinds;
  for (const auto& update : Test.Window.Updates()) {
    if (update.Kind == UI_RESULT) {
      EXPECT_EQ(update.Argument, RESULT_CLEAR);
    }
    if (update.Kind == UI_RESULT || update.Kind == UI_REFRESH) kinds.push_back(update.Kind);
  }
  const std::vector<int> fourChanges = {UI_RESULT, UI_REFRESH, UI_RESULT, UI_REFRESH,
                                        UI_RESULT, UI_REFRESH, UI_RESULT, UI_REFRESH};
  EXPECT_EQ(kinds, fourChanges);
}

TEST_F(DeviceMonitor, StartsExactlyOneWritePerArrivalWhenArmedInAutoMode) {
  ArmAutoWrites();
  Monitor.Start();
  Attach(1);
  WaitForJobs();
  Settle();
  EXPECT_EQ(JobsStarted(), 1);
  EXPECT_EQ(Device.WrittenItems(), (std::vector<int32_t>{1}));
  EXPECT_TRUE(Test.Ctx.State.Control.IsArmed());  // Auto mode stays armed

  Attach(0);
  Attach(1);
  WaitForJobs();
  EXPECT_EQ(JobsStarted(), 2);
}

// A device in MSC or ADB mode runs its system: writing it cannot succeed, and it is most
// often one that came back from its restart.
TEST_F(DeviceMonitor, StartsNothingUnlessArmedInAutoModeForWritingADeviceInItsDownloadMode) {
  struct Case {
    const char* Name;
    bool Auto, Armed, Read;
    int32_t Msc = 0, Adb = 0;
  } cases[] = {
      {"not armed", true, false, false},     {"read mode", true, true, true},       {"Auto off", false, true, false},
      {"MSC mode", true, true, false, 1, 0}, {"ADB mode", true, true, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    JobTestContext test;
    FakeDevAccess device;
    test.Ctx.Device = &device;
    device.SetMaskrom(false);
    test.SelectInput(ItemId::DS, IDC_SN_BOX, u"SN0001");
    test.SetFlag(&CIniSettingBase::AutoMode, c.Auto);
    test.SetFlag(&CIniSettingBase::ReadMode, c.Read);
    test.Ctx.State.Control.SetArmed(c.Armed);
    CDeviceMonitor monitor(test.Ctx);
    monitor.Start();
    device.SetScan({1, c.Msc, c.Adb});
    const int target = device.ScanCount() + 3;
    ASSERT_TRUE(WaitUntil([&] { return device.ScanCount() >= target; }));
    monitor.Stop();
    EXPECT_TRUE(device.Calls().empty());
    EXPECT_TRUE(test.Window.MessageBoxes().empty());
  }
}

// A device swapped in while the previous job still runs is written once that job has
// ended, and the two jobs never overlap.
TEST_F(DeviceMonitor, AnArrivalDuringAJobIsWrittenAfterIt) {
  ASSERT_NO_FATAL_FAILURE(StartAHeldAutoWrite());
  // The one fake device stands for a second, blank one once the first job has its result;
  // a device still holding the first job's serial number would be that device come back.
  Test.Window.OnPost([this](int kind, std::intptr_t) {
    if (kind == UI_RESULT) Device.SetRecord(ITEM_SN, {});
  });
  Attach(0);
  Attach(1);
  Settle();
  EXPECT_EQ(JobsStarted(), 1);

  ReleaseWrites();
  ASSERT_TRUE(WaitUntil([&] { return JobsStarted() == 2; }));
  WaitForJobs();
  Settle();
  EXPECT_EQ(JobsStarted(), 2);
  EXPECT_EQ(MostWritesAtOnce, 1);
  EXPECT_EQ(Device.WrittenItems(), (std::vector<int32_t>{1, 1}));
}

TEST_F(DeviceMonitor, AnArrivalDuringAJobTheOperatorStopsIsNotWritten) {
  ASSERT_NO_FATAL_FAILURE(StartAHeldAutoWrite());
  Attach(0);
  Attach(1);  // pending
  Test.Ctx.State.Control.RequestStop();

  ReleaseWrites();
  WaitForJobs();
  Settle();
  EXPECT_EQ(JobsStarted(), 1);
  EXPECT_FALSE(Test.Ctx.State.Control.IsArmed());
}

TEST_F(DeviceMonitor, APendingArrivalIsDroppedWhenTheDeviceLeavesOrTheWindowDisarms) {
  ASSERT_NO_FATAL_FAILURE(StartAHeldAutoWrite());
  Attach(2);  // pending
  Attach(0);  // gone again

  Attach(1);  // pending
  Test.Ctx.State.Control.SetArmed(false);
  Settle();
  Test.Ctx.State.Control.SetArmed(true);  // armed again, but that arrival was dropped

  ReleaseWrites();
  WaitForJobs();
  Settle();
  EXPECT_EQ(JobsStarted(), 1);
}

TEST_F(DeviceMonitor, StopEndsThePollingPromptly) {
  Monitor.Start();
  Settle();
  Monitor.Stop();
  const int scans = Device.ScanCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Device.ScanCount(), scans);
}

// The monitor may be inside a call into the window when the window stops it; that call
// completes only while the window serves events, so Stop has to serve them while it waits.
TEST_F(DeviceMonitor, StopServesTheWindowWhileTheMonitorIsInsideACall) {
  std::atomic<bool> callServed{false};
  std::atomic<bool> blocking{false};
  Test.Window.OnSetControlText([&](int id) {
    if (id != IDC_DEVICE_STATE || !blocking) return;
    blocking = false;
    callServed = WaitUntil([&] { return Test.Window.IsServingEvents(); }, std::chrono::seconds(5));
  });
  Monitor.Start();
  Settle();
  blocking = true;
  ASSERT_TRUE(WaitUntil([&] { return !blocking; }));
  Monitor.Stop();
  EXPECT_TRUE(callServed);
}

// The operator presses Write just as a device arrives, while the monitor is about to show
// its state: the window still shows the line from before the device. The preparation goes by
// the state the monitor found with the count, so a device in MASKROM mode without a loader
// file is refused rather than written as if it ran its loader.
TEST_F(DeviceMonitor, APressBeforeTheStateLineIsShownSeesTheArrivedDevicesState) {
  Device.SetMaskrom(true);
  Test.SelectInput(ItemId::DS, IDC_SN_BOX, u"SN0001");
  std::atomic<bool> pressed{false};
  std::u16string shownAtPress;
  Test.Window.OnSetControlText([&](int id) {
    if (id != IDC_DEVICE_STATE || Test.Ctx.State.NoDevice || pressed.exchange(true)) return;
    shownAtPress = Test.Window.ControlText(IDC_DEVICE_STATE);
    if (Test.Ctx.State.Control.OnPress() == CJobControl::Press::Started) (void)PrepareWriteJob(Test.Ctx);
  });
  Monitor.Start();
  Settle();
  Attach(1);
  ASSERT_TRUE(pressed);
  Test.WaitForJob();

  EXPECT_EQ(shownAtPress, u"IDS_INFO_DEVICE_ON") << "the press came before the state line changed";
  EXPECT_EQ(JobsStarted(), 0);
  const auto boxes = Test.Window.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front().Text, u"IDS_ERROR_INVALID_LOADER");
  EXPECT_TRUE(Device.WrittenItems().empty());
}

}  // namespace
