#include "engine/DeviceMonitor.h"

#include <chrono>

#include "engine/DevAccess.h"
#include "engine/JobContext.h"
#include "engine/JobPreparation.h"
#include "port/MainWindowPort.h"
#include "port/UiUpdate.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"

CDeviceMonitor::CDeviceMonitor(JobContext& ctx) : ctx_(ctx) {}

CDeviceMonitor::~CDeviceMonitor() {
  if (thread_.joinable()) Stop();
}

void CDeviceMonitor::Start() {
  if (thread_.joinable()) return;
  ctx_.State.MonitorStop = false;
  exited_ = false;
  thread_ = std::thread([this] { MonitorDevices(); });
}

void CDeviceMonitor::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard guard(sleepLock_);
    ctx_.State.MonitorStop = true;
  }
  sleepEnd_.notify_all();
  ctx_.Window.WaitServingEvents([this] { return exited_.load(); });
  thread_.join();
}

void CDeviceMonitor::MonitorDevices() {
  {
    std::lock_guard guard(ctx_.State.DeviceLock);
    ctx_.State.DeviceCount = 0;
    ctx_.State.DeviceStateText.clear();
  }
  ctx_.State.MscMode = 0;
  ctx_.State.AdbMode = 0;
  ctx_.State.Control.ForgetArrival();
  while (!ctx_.State.MonitorStop) {
    Poll();
    PauseBetweenCycles();
  }
  exited_ = true;
}

void CDeviceMonitor::Poll() {
  std::u16string stateText;
  const bool changed = ScanBus(stateText);
  ctx_.Window.ShowDeviceState(stateText);

  StartPendingWrite();

  if (changed) {
    ctx_.Window.PostUiUpdate(UI_RESULT, RESULT_CLEAR);
    ctx_.Window.PostUiUpdate(UI_REFRESH, 0);
  }
}

bool CDeviceMonitor::ScanBus(std::u16string& stateText) {
  std::lock_guard guard(ctx_.State.DeviceLock);
  uint32_t count = 0;
  ctx_.Device->DA_ScanDevice(&count, &ctx_.State.MscMode, &ctx_.State.AdbMode);
  stateText = ctx_.Language.GetLocalString(DeviceStateKey(count));
  ctx_.State.DeviceStateText = stateText;
  if (count == ctx_.State.DeviceCount) return false;
  ctx_.State.DeviceCount = count;
  if (count != 0) ctx_.State.Control.NoteArrival();
  return true;
}

// Also keeps the lamp's flag and forgets a downloaded loader once no device is left.
const char16_t* CDeviceMonitor::DeviceStateKey(uint32_t count) {
  SharedJobState& state = ctx_.State;
  state.NoDevice = count == 0;
  if (count == 0) {
    state.LoaderDownloaded = false;
    return u"IDS_INFO_DEVICE_ON";
  }
  if (count >= 2) return u"IDS_INFO_DEVICE_MANY";
  if (state.MscMode) return u"IDS_INFO_DEVICE_MSC";
  if (state.AdbMode) return u"IDS_INFO_DEVICE_ADB";
  int32_t info1 = 0, maskrom = 0, info3 = 0;
  ctx_.Device->DA_GetDeviceInfo(&info1, &maskrom, &info3, 1);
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
    ctx_.State.Control.ForgetArrival();
    return;
  }
  // A job that does not start has told the operator why and given its claim up.
  if (ctx_.State.Control.ClaimArrival()) (void)PrepareWriteJob(ctx_);
}

bool CDeviceMonitor::AutoStartWanted() {
  bool autoMode, readMode;
  {
    auto guard = ctx_.Settings.Guard();
    autoMode = ctx_.Settings.AutoMode;
    readMode = ctx_.Settings.ReadMode;
  }
  // A device in MSC or ADB mode runs its system (often one back from its restart):
  // writing it cannot succeed.
  const bool downloadMode = ctx_.State.MscMode == 0 && ctx_.State.AdbMode == 0;
  return !ctx_.State.NoDevice && downloadMode && autoMode && !readMode && ctx_.State.Control.IsArmed();
}

void CDeviceMonitor::PauseBetweenCycles() {
  std::unique_lock lock(sleepLock_);
  sleepEnd_.wait_for(lock, ctx_.Clock.PollPause, [this] { return ctx_.State.MonitorStop.load(); });
}
