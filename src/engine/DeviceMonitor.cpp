#include "engine/DeviceMonitor.h"

#include <chrono>

#include "engine/DevAccess.h"
#include "engine/JobContext.h"
#include "engine/JobPreparation.h"
#include "port/MainWindowPort.h"
#include "port/UiUpdate.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"

CDeviceMonitor::CDeviceMonitor(JobContext& ctx) : Ctx(ctx) {}

CDeviceMonitor::~CDeviceMonitor() {
  if (Thread.joinable()) Stop();
}

void CDeviceMonitor::Start() {
  if (Thread.joinable()) return;
  Ctx.State.MonitorStop = false;
  Exited = false;
  Thread = std::thread([this] { MonitorDevices(); });
}

void CDeviceMonitor::Stop() {
  if (!Thread.joinable()) return;
  {
    std::lock_guard guard(SleepLock);
    Ctx.State.MonitorStop = true;
  }
  SleepEnd.notify_all();
  Ctx.Window.WaitServingEvents([this] { return Exited.load(); });
  Thread.join();
}

void CDeviceMonitor::MonitorDevices() {
  {
    std::lock_guard guard(Ctx.State.DeviceLock);
    Ctx.State.DeviceCount = 0;
    Ctx.State.DeviceStateText.clear();
  }
  Ctx.State.MscMode = 0;
  Ctx.State.AdbMode = 0;
  Ctx.State.Control.ForgetArrival();
  while (!Ctx.State.MonitorStop) {
    Poll();
    PauseBetweenCycles();
  }
  Exited = true;
}

void CDeviceMonitor::Poll() {
  std::u16string stateText;
  const bool changed = ScanBus(stateText);
  Ctx.Window.ShowDeviceState(stateText);

  StartPendingWrite();

  if (changed) {
    Ctx.Window.PostUiUpdate(UI_RESULT, RESULT_CLEAR);
    Ctx.Window.PostUiUpdate(UI_REFRESH, 0);
  }
}

bool CDeviceMonitor::ScanBus(std::u16string& stateText) {
  std::lock_guard guard(Ctx.State.DeviceLock);
  uint32_t count = 0;
  Ctx.Device->DA_ScanDevice(&count, &Ctx.State.MscMode, &Ctx.State.AdbMode);
  stateText = Ctx.Language.GetLocalString(DeviceStateKey(count));
  Ctx.State.DeviceStateText = stateText;
  if (count == Ctx.State.DeviceCount) return false;
  Ctx.State.DeviceCount = count;
  if (count != 0) Ctx.State.Control.NoteArrival();
  return true;
}

// Also keeps the lamp's flag and forgets a downloaded loader once no device is left.
const char16_t* CDeviceMonitor::DeviceStateKey(uint32_t count) {
  SharedJobState& state = Ctx.State;
  state.NoDevice = count == 0;
  if (count == 0) {
    state.LoaderDownloaded = false;
    return u"IDS_INFO_DEVICE_ON";
  }
  if (count >= 2) return u"IDS_INFO_DEVICE_MANY";
  if (state.MscMode) return u"IDS_INFO_DEVICE_MSC";
  if (state.AdbMode) return u"IDS_INFO_DEVICE_ADB";
  int32_t info1 = 0, maskrom = 0, info3 = 0;
  Ctx.Device->DA_GetDeviceInfo(&info1, &maskrom, &info3, 1);
  return maskrom == 1 ? u"IDS_INFO_DEVICE_MASKROM" : u"IDS_INFO_DEVICE_LOADER";
}

// An arrival is written at once, or, when a job is still being prepared or runs, as soon
// as it ended: jobs share the job values and the settings, so they never overlap. The
// claim is one step of the job control, so neither a Write press nor a job's end can slip
// in between; a job that served the device already (a press) took the arrival with it.
// An arrival that is no longer wanted (the device went, the window was disarmed, Auto
// mode or Read mode changed) is dropped.
void CDeviceMonitor::StartPendingWrite() {
  if (!AutoStartWanted()) {
    Ctx.State.Control.ForgetArrival();
    return;
  }
  // A job that does not start has told the operator why and given its claim up.
  if (Ctx.State.Control.ClaimArrival()) (void)PrepareWriteJob(Ctx);
}

bool CDeviceMonitor::AutoStartWanted() {
  bool autoMode, readMode;
  {
    auto guard = Ctx.Settings.Guard();
    autoMode = Ctx.Settings.AutoMode;
    readMode = Ctx.Settings.ReadMode;
  }
  // A device in MSC or ADB mode runs its system (often one back from its restart):
  // writing it cannot succeed.
  const bool downloadMode = Ctx.State.MscMode == 0 && Ctx.State.AdbMode == 0;
  return !Ctx.State.NoDevice && downloadMode && autoMode && !readMode && Ctx.State.Control.IsArmed();
}

void CDeviceMonitor::PauseBetweenCycles() {
  std::unique_lock lock(SleepLock);
  SleepEnd.wait_for(lock, Ctx.Clock.PollPause, [this] { return Ctx.State.MonitorStop.load(); });
}
