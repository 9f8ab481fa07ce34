/*
 * Holds the steps that the write and read jobs share: message lines, run-log writes, the loader
 * download, the optional reboot, the elapsed-time line and the job's end. Every message goes
 * through SayText, which also keeps the last error line under LastErrorLock; CJobRecording::Finish
 * uses that line as its detail, and ClearMessageList empties both. The loader and reboot steps
 * call the device library through ctx.Device and treat a return of 0 as failure.
 */
#include "engine/JobSteps.h"

#include "engine/DevAccess.h"
#include "engine/JobContext.h"
#include "log/RunLog.h"
#include "port/MainWindowPort.h"
#include "port/UiUpdate.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"
#include "text/TextCodec.h"

namespace {

constexpr auto kRebootWait = std::chrono::milliseconds(1000);

// The loader is always downloaded on behalf of the serial number's word.
constexpr const char16_t* kLoaderFailureArgument = u"SN";

}  // namespace

// Writes nothing when there is no run log.
void LogA(JobContext& ctx, int32_t level, std::string_view format, std::initializer_list<text::FormatArgA> args) {
  if (ctx.RunLog) ctx.RunLog->WriteA(level, format, args);
}

namespace {

void SayText(JobContext& ctx, const std::u16string& text, LineStyle style) {
  if (style == LINE_ERROR) {
    std::lock_guard guard(ctx.State.LastErrorLock);
    ctx.State.LastErrorLine = text;
  }
  AddMessageLine(ctx.Window, text, style);
}

}  // namespace

void Say(JobContext& ctx, const char16_t* key, LineStyle style) {
  SayText(ctx, ctx.Language.GetLocalString(key), style);
}

void SayFormatted(JobContext& ctx, const char16_t* key, std::initializer_list<text::FormatArg> args, LineStyle style) {
  SayText(ctx, text::SafeFormat(ctx.Language.GetLocalString(key), args), style);
}

void ReportRecordProblem(JobContext& ctx, RecordStep step, std::string_view problem) {
  const char16_t* key = step == RecordStep::Open ? u"IDS_ERROR_RECORD_OPEN" : u"IDS_ERROR_RECORD_WRITE";
  SayFormatted(ctx, key, {text::FromUtf8(problem)}, LINE_ERROR);
  LogA(ctx, 0,
       step == RecordStep::Open ? "Production record cannot be opened: %s" : "Production record cannot be written: %s",
       {problem});
}

void ClearMessageList(JobContext& ctx) {
  {
    std::lock_guard guard(ctx.State.LastErrorLock);
    ctx.State.LastErrorLine.clear();
  }
  // Posts a clear only when the window shows lines, so an empty list costs no UI update.
  if (ctx.Window.MessageLineCount() > 0) ctx.Window.PostUiUpdate(UI_LIST, LIST_CLEAR);
}

bool RunLoaderStep(JobContext& ctx) {
  SharedJobState& state = ctx.State;
  // Skipped when the device already runs its loader or this state already downloaded one.
  // LoaderDownloaded is set only after both library calls succeed, so a failed download is tried
  // again on the next call.
  if (state.LoaderRunning || state.LoaderDownloaded) return true;

  Say(ctx, u"IDS_SET_LOADER");
  if (ctx.Device->DA_SetFirmwareW(state.Values.LoaderPath.c_str(), 0) == 0) {
    SayFormatted(ctx, u"IDS_SET_LOADER_FAIL", {kLoaderFailureArgument}, LINE_ERROR);
    LogA(ctx, 2, "Error:DA_SetFirmware failed.");
    return false;
  }
  Say(ctx, u"IDS_SET_LOADER_SUCCESS");

  Say(ctx, u"IDS_DOWN_BOOT");
  if (ctx.Device->DA_DownloadBoot(0) == 0) {
    SayFormatted(ctx, u"IDS_DOWN_BOOT_FAIL", {kLoaderFailureArgument}, LINE_ERROR);
    LogA(ctx, 2, "Error:DA_DownloadBoot failed.");
    return false;
  }
  state.LoaderDownloaded = true;
  Say(ctx, u"IDS_DOWN_BOOT_SUCCESS");
  return true;
}

bool RunRebootStep(JobContext& ctx) {
  bool reboot;
  {
    auto guard = ctx.Settings.Guard();
    reboot = ctx.Settings.Reboot;
  }
  if (!reboot) return true;

  Say(ctx, u"IDS_INFO_DEVICE_REBOOT");
  if (ctx.Device->DA_ResetDevice(0) == 0) {
    Say(ctx, u"IDS_INFO_DEVICE_REBOOT_FAIL", LINE_ERROR);
    return false;
  }
  // Waits through ctx.Clock, so tests can replace the one-second pause.
  ctx.Clock.Sleep(kRebootWait);
  Say(ctx, u"IDS_INFO_DEVICE_REBOOT_PASS");
  return true;
}

ElapsedParts SplitElapsed(std::chrono::milliseconds elapsed) {
  // A negative duration counts as 0. For example, 2345 ms splits into 2 seconds and 345
  // milliseconds.
  const uint64_t total = elapsed.count() < 0 ? 0 : static_cast<uint64_t>(elapsed.count());
  return {total / 1000, total % 1000};
}

void ReportElapsed(JobContext& ctx, std::chrono::steady_clock::time_point start) {
  // One reading for both parts, so that the seconds and the milliseconds belong to the
  // same moment.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(ctx.Clock.Now() - start);
  const ElapsedParts parts = SplitElapsed(elapsed);
  SayFormatted(ctx, u"IDS_INFO_TIME_ELAPSE", {parts.Seconds, parts.Milliseconds}, LINE_NOTE);
}

void FinishJob(JobContext& ctx, bool keepArmed) {
  // When Finish keeps the window armed (Auto mode after a write, no stop asked), no UI_JOB_DONE is
  // posted; the window hears of the end only when the job ends disarmed.
  if (ctx.State.Control.Finish(keepArmed)) return;
  ctx.Window.PostUiUpdate(UI_JOB_DONE, 0);
}

void ReportSaveFailure(JobContext& ctx) {
  Say(ctx, u"IDS_ERROR_SAVE_CONFIG", LINE_ERROR);
  LogA(ctx, 0, "Saving config.ini failed.");
  // Disarming makes the running job end disarmed, and ClaimArrival claims no new arrival until the
  // window is armed again.
  ctx.State.Control.SetArmed(false);
}

bool AutoMode(JobContext& ctx) {
  auto guard = ctx.Settings.Guard();
  return ctx.Settings.AutoMode;
}
