#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/ControlIds.h"
#include "engine/DeviceMonitor.h"
#include "engine/JobControl.h"
#include "engine/JobPreparation.h"
#include "support/FakeDevAccess.h"
#include "support/JobTestContext.h"

namespace {

using Kind = CJobControl::Kind;
using Press = CJobControl::Press;

// What the window, the monitor and a job do to the control, one step at a time.
// Refuse: silently, as Auto mode waits for a device; RefuseTold: with a reason shown.
enum class Step { Press, Arrival, Serve, Claim, Run, Refuse, RefuseTold, End, EndAuto };

struct Expect {
  bool Armed, Busy, Stop;
};

void Apply(CJobControl& control, Step step, std::vector<bool>& claims) {
  switch (step) {
    case Step::Press: claims.push_back(control.OnPress() == Press::Started); break;
    case Step::Arrival: control.NoteArrival(); break;
    case Step::Serve: control.ForgetArrival(); break;
    case Step::Claim: claims.push_back(control.ClaimArrival()); break;
    case Step::Run: control.Running(Kind::Write); break;
    case Step::Refuse: control.Abandon(CJobControl::Refusal::Silent); break;
    case Step::RefuseTold: control.Abandon(CJobControl::Refusal::Told); break;
    case Step::End: (void)control.Finish(false); break;
    case Step::EndAuto: (void)control.Finish(true); break;
  }
}

TEST(JobControl, PressesArrivalsAndEndsNeverClaimTwoJobsAtOnce) {
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
    std::vector<bool> Claims;  // the answer of each press and claim, in order
    Expect End;
  };
  const Case cases[] = {
      {"press arms and claims, a second press stops",
       {Step::Press, Step::Run, Step::Press},
       {true, false},
       {true, true, true}},
      {"press with nothing running disarms",
       {Step::Press, Step::Refuse, Step::Press},
       {true, false},
       {false, false, false}},
      // A press refused with a reason leaves the window as the press found it; the next
      // press starts again.
      {"press refused with a reason", {Step::Press, Step::RefuseTold}, {true}, {false, false, false}},
      {"press after a told refusal claims",
       {Step::Press, Step::RefuseTold, Step::Press},
       {true, true},
       {true, true, false}},
      // An arrival refused with a reason (a range used up) keeps the window armed for the next.
      {"arrival refused with a reason",
       {Step::Press, Step::Refuse, Step::Arrival, Step::Claim, Step::RefuseTold},
       {true, true},
       {true, false, false}},
      // The press's job served the device the monitor saw arrive: no second job for it.
      {"arrival served by a press",
       {Step::Arrival, Step::Press, Step::Serve, Step::Run, Step::EndAuto, Step::Claim},
       {true, false},
       {true, false, false}},
      {"arrival after a press's preparation looked",
       {Step::Press, Step::Run, Step::Arrival, Step::EndAuto, Step::Claim},
       {true, true},
       {true, true, false}},
      // Disarm-then-arm while the monitor prepares: both presses only ask for a stop.
      {"presses during the monitor's preparation",
       {Step::Press, Step::Refuse, Step::Arrival, Step::Claim, Step::Press, Step::Press, Step::Run},
       {true, true, false, false},
       {true, true, true}},
      {"a claim while a job runs waits",
       {Step::Press, Step::Run, Step::Arrival, Step::Claim},
       {true, false},
       {true, true, false}},
      {"an arrival needs the window armed", {Step::Arrival, Step::Claim}, {false}, {false, false, false}},
      // A stop that came after the job's last look is dropped at its end and disarms.
      {"late stop", {Step::Press, Step::Run, Step::Press, Step::EndAuto}, {true, false}, {false, false, false}},
      {"Auto mode stays armed after a job", {Step::Press, Step::Run, Step::EndAuto}, {true}, {true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CJobControl control;
    std::vector<bool> claims;
    for (Step step : c.Steps) Apply(control, step, claims);
    EXPECT_EQ(claims, c.Claims);
    EXPECT_EQ(control.IsArmed(), c.End.Armed);
    EXPECT_EQ(control.IsBusy(), c.End.Busy);
    EXPECT_EQ(control.StopRequested(), c.End.Stop);
  }
}

TEST(JobControl, ExactlyOneOfManyThreadsClaims) {
  for (int round = 0; round < 200; ++round) {
    CJobControl control;
    control.SetArmed(true);
    control.NoteArrival();
    std::atomic<int> claims{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&, i] {
        const bool won = i % 2 ? control.ClaimArrival() : control.TryStart(Kind::Write);
        if (won) ++claims;
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(claims, 1) << "round " << round;
  }
}

// A device arrives while disarmed; the operator presses Write while the monitor is inside
// its call that shows the new state. The press's job writes the device, and the monitor's
// own Auto start finds that arrival served: one job, not two.
TEST(JobControl, APressBetweenTheScanAndTheStateLineGivesOneJobForOneArrival) {
  JobTestContext test;
  FakeDevAccess device;
  test.Ctx.Device = &device;
  device.SetMaskrom(false);
  test.SetFlag(&CIniSettingBase::AutoMode, true);
  test.SelectInput(ItemId::DS, IDC_SN_BOX, u"SN0001");
  CDeviceMonitor monitor(test.Ctx);

  std::atomic<bool> pressed{false};
  test.Window.OnSetControlText([&](int id) {
    if (id != IDC_DEVICE_STATE || device.ScanCount() == 0 || pressed.exchange(true)) return;
    if (test.Ctx.State.Control.OnPress() == Press::Started) (void)PrepareWriteJob(test.Ctx);
  });
  monitor.Start();
  device.SetScan({1, 0, 0});
  ASSERT_TRUE(WaitUntil([&] { return pressed.load(); }));
  test.WaitForJob();
  const int target = device.ScanCount() + 3;
  ASSERT_TRUE(WaitUntil([&] { return device.ScanCount() >= target; }));
  test.WaitForJob();
  monitor.Stop();

  EXPECT_EQ(CountLines(test.Window.Lines(), u"IDS_INFO_START_WRITE"), 1);
  EXPECT_EQ(device.WrittenItems(), (std::vector<int32_t>{1}));
}

}  // namespace
