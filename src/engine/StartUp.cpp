#include "engine/StartUp.h"

#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <mutex>
#include <system_error>

#include "engine/DevAccess.h"
#include "engine/DevAccessLibrary.h"
#include "engine/DeviceMonitor.h"
#include "engine/JobContext.h"
#include "engine/JobSteps.h"
#include "engine/LabelStation.h"
#include "engine/ReportStation.h"
#include "log/RunLog.h"
#include "port/MessageLine.h"
#include "record/RecordLocation.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"
#include "sys/Paths.h"
#include "text/SafeFormat.h"
#include "text/TextCodec.h"

namespace {

constexpr int32_t kRunLogOff = 4;

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "station";
  return name;
}

int32_t RunLogThreshold(int32_t logLevel) {
  switch (logLevel) {
    case 0: return -1;
    case 1: return 0;
    default: return 2;
  }
}

// What the operator is told for each reason the device library is not used: the path,
// and for a library the loader refused, the loader's own reason.
struct LibraryCause {
  CDevAccessLibrary::Failure Failure;
  const char16_t* Key;
  bool WithReason;
};

constexpr LibraryCause kLibraryCauses[] = {
    {CDevAccessLibrary::Failure::NotChosen, u"IDS_ERROR_LIBRARY_NONE", false},
    {CDevAccessLibrary::Failure::NotFound, u"IDS_ERROR_LIBRARY_MISSING", false},
    {CDevAccessLibrary::Failure::NotLoadable, u"IDS_ERROR_LIBRARY_UNLOADABLE", true},
    // Loaded, so only its own start can have refused.
    {CDevAccessLibrary::Failure::None, u"IDS_ERROR_LIBRARY_REFUSED", false},
};

const LibraryCause& CauseOf(const CDevAccessLibrary* library) {
  const auto failure = library ? library->LoadFailure() : CDevAccessLibrary::Failure::None;
  for (const LibraryCause& cause : kLibraryCauses) {
    if (cause.Failure == failure) return cause;
  }
  return kLibraryCauses[std::size(kLibraryCauses) - 1];
}

}  // namespace

void SettleLogFolder(JobContext& ctx) {
  {
    auto guard = ctx.Settings.Guard();
    if (ctx.Settings.LogPath.empty()) ctx.Settings.LogPath = ctx.State.ModuleDir + u"Log/";
    ctx.State.LogDir = paths::Normalised(ctx.Settings.LogPath);
  }
  const std::filesystem::path folder(paths::NativePath(ctx.State.LogDir));
  std::error_code ignored;
  if (!std::filesystem::exists(folder, ignored)) std::filesystem::create_directory(folder, ignored);
}

bool InitializeDeviceLibrary(JobContext& ctx, CDevAccess* device) {
  const DA_InitBlock block{{0, 0, 0, 30, 30, 0}};
  const bool ready = device && device->DA_InitializeW(block, 1, ctx.State.LogDir.c_str(), 0, 0) != 0;
  ctx.State.LibraryReady = ready;
  ctx.Device = ready ? device : nullptr;
  return ready;
}

std::u16string ReportDeviceLibraryFailure(JobContext& ctx, const CDevAccessLibrary* library) {
  const LibraryCause& cause = CauseOf(library);
  const std::u16string path = library ? text::FromUtf8(library->Path()) : std::u16string(u"-");
  const std::u16string format = ctx.Language.GetLocalString(cause.Key);
  const std::u16string why = cause.WithReason ? text::SafeFormat(format, {path, text::FromUtf8(library->LoadError())})
                                              : text::SafeFormat(format, {path});
  const std::u16string failed = ctx.Language.GetLocalString(u"IDS_ERROR_LIBRARY_FAILED");
  AddMessageLine(ctx.Window, failed + u" " + why, LINE_ERROR);
  if (ctx.RunLog) ctx.RunLog->Write(0, u"%s %s", {failed, why});
  return failed + u"\n" + why;
}

void CreateRunLog(JobContext& ctx, const std::u16string& caption) {
  int32_t logLevel;
  {
    auto guard = ctx.Settings.Guard();
    logLevel = ctx.Settings.LogLevel;
  }
  if (logLevel == kRunLogOff) return;
  ctx.RunLog = std::make_unique<CRunLog>(ctx.State.LogDir + CRunLog::MakeLogFileName(), RunLogThreshold(logLevel));
  ctx.RunLog->Write(0, u"%s start run", {caption});
}

void OpenStationRecord(JobContext& ctx) {
  std::u16string database, station;
  {
    auto guard = ctx.Settings.Guard();
    database = ctx.Settings.Database;
    station = ctx.Settings.Station;
  }
  const std::string folder = record::StationFolder(text::ToUtf8(ctx.State.ModuleDir));
  ctx.Record.Configure(record::RecordPath(folder, database), station.empty() ? HostName() : text::ToUtf8(station));
  (void)ctx.Record.Open();  // a record that cannot be opened is reported once the run log exists
}

void ReportStationRecord(JobContext& ctx) {
  if (!ctx.Record.Get()) {
    ReportRecordProblem(ctx, RecordStep::Open, ctx.Record.Problem());
    return;
  }
  (void)ctx.Record.ReportCautions(ctx.Language, ctx.Window, ctx.RunLog.get());
  (void)ctx.Record.ReportInterrupted(ctx.Language, ctx.Window, ctx.RunLog.get());
}

// Not as a press would: a press prepares the job on the window's thread, and right after an
// arrival it can read the device-state line before the monitor has set it, taking a device
// in LOADER mode for one without a loader. The monitor prepares a job only after it showed
// the state it scanned.
bool StartArmed(JobContext& ctx) {
  bool autoMode, readMode;
  {
    auto guard = ctx.Settings.Guard();
    autoMode = ctx.Settings.AutoMode;
    readMode = ctx.Settings.ReadMode;
  }
  if (!autoMode || readMode) {
    Say(ctx, u"IDS_ERROR_ARM_REFUSED", LINE_ERROR);
    LogA(ctx, 0, "--arm refused: it needs Auto mode on and Read mode off; the window stays disarmed.");
    return false;
  }
  ctx.State.Control.SetArmed(true);
  {
    std::lock_guard guard(ctx.State.DeviceLock);
    if (ctx.State.DeviceCount != 0) ctx.State.Control.NoteArrival();
  }
  LogA(ctx, 0, "Started armed (--arm): each device is written as it arrives.");
  return true;
}

void ShutDown(JobContext& ctx, CDeviceMonitor* monitor) {
  if (monitor) monitor->Stop();
  ctx.JobThread.StopAndWait(ctx);
  StopLabels(ctx);  // last: a job wakes the senders when it ends
  StopReports(ctx);
}
