#include "engine/ReadJob.h"

#include <chrono>

#include "engine/JobContext.h"
#include "engine/JobSteps.h"
#include "engine/RecordTransfer.h"
#include "items/ItemTable.h"
#include "port/MainWindowPort.h"
#include "port/UiUpdate.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"

namespace {

bool ReadOneItem(JobContext& ctx, const ItemInfo& info) {
  SayFormatted(ctx, u"IDS_READ_SS", {info.ReadWord});
  if (!ReadRecord(ctx, info.Id)) {
    SayFormatted(ctx, u"IDS_READ_SS_FAIL", {info.ReadWord}, LINE_ERROR);
    if (info.ReadFailureLog) LogA(ctx, 2, info.ReadFailureLog);
    return false;
  }
  SayFormatted(ctx, u"IDS_READ_SS_PASS", {info.ReadWord});
  if (info.ReadSuccessLog) LogA(ctx, 0, info.ReadSuccessLog);
  return true;
}

// The device work: loader, items, restart. A stop does not interrupt the reading.
bool ReadDevice(JobContext& ctx) {
  if (!RunLoaderStep(ctx)) return false;
  for (const ItemInfo& info : ItemTable()) {
    if (ctx.State.Values.IsSelected(info.Id) && !ReadOneItem(ctx, info)) return false;
  }
  return RunRebootStep(ctx);
}

}  // namespace

bool RunReadJob(JobContext& ctx) {
  const auto start = ctx.Clock.Now();
  ClearMessageList(ctx);
  Say(ctx, u"IDS_READ_START");

  const bool success = ReadDevice(ctx);

  const bool stopped = ctx.State.Control.StopRequested();
  if (stopped) Say(ctx, u"IDS_INFO_USER_ABORT", LINE_ERROR);
  ctx.Window.SetWriteCaption(ctx.Language.GetLocalString(u"IDS_TEXT_READ_BUTTON"));
  ctx.Window.PostUiUpdate(UI_RESULT, stopped ? RESULT_CLEAR : success ? RESULT_SUCCESS : RESULT_FAIL);

  ReportElapsed(ctx, start);
  // The read job always disarms and has set the idle caption itself; in Auto mode, unless
  // stopped, it does not post the job's end either, as stations have always done.
  const bool quietEnd = AutoMode(ctx) && !stopped;
  (void)ctx.State.Control.Finish(false);
  if (!quietEnd) ctx.Window.PostUiUpdate(UI_JOB_DONE, 0);
  return success;
}
