#include "engine/ReadJob.h"

#include <chrono>

#include "engine/JobContext.h"
#include "engine/JobRecording.h"
#include "engine/JobSteps.h"
#include "engine/RecordTransfer.h"
#include "items/ItemTable.h"
#include "port/MainWindowPort.h"
#include "port/UiUpdate.h"
#include "record/ProductionRecord.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"
#include "text/TextCodec.h"

namespace {

// Where a value read from the device came from, as the production record knows it. A value
// the record cannot look up (a MAC record that holds no MAC) has no line.
void ShowOrigin(JobContext& ctx, ItemId id, const std::u16string& value) {
  record::CProductionRecord* record = ctx.Record.Get();
  if (!record || value.empty()) return;
  const auto found = record->FindIssued(id, text::ToUtf8(value));
  if (!found) return;
  const std::optional<record::IssuedHolder>& holder = *found;
  if (!holder) {
    SayFormatted(ctx, u"IDS_INFO_VALUE_UNKNOWN", {value}, LINE_NOTE);
    return;
  }
  SayFormatted(ctx, u"IDS_INFO_VALUE_ORIGIN",
               {value, text::FromAscii(std::to_string(holder->Job)), text::FromUtf8(holder->Started),
                text::FromUtf8(holder->Station)},
               LINE_NOTE);
}

bool ReadOneItem(JobContext& ctx, const ItemInfo& info) {
  SayFormatted(ctx, u"IDS_READ_SS", {info.ReadWord});
  const std::optional<std::u16string> value = ReadRecord(ctx, info.Id);
  if (!value) {
    SayFormatted(ctx, u"IDS_READ_SS_FAIL", {info.ReadWord}, LINE_ERROR);
    if (info.ReadFailureLog) LogA(ctx, 2, info.ReadFailureLog);
    return false;
  }
  SayFormatted(ctx, u"IDS_READ_SS_PASS", {info.ReadWord});
  if (info.ReadSuccessLog) LogA(ctx, 0, info.ReadSuccessLog);
  ShowOrigin(ctx, info.Id, *value);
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

  // Reading writes no identity, so it goes on when the record cannot be written; the
  // operator is told that the job is not on file.
  CJobRecording recording(ctx);
  const bool recorded = ctx.Record.Open() && recording.BeginRead();
  const bool success = ReadDevice(ctx);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(ctx.Clock.Now() - start);
  if (recorded) {
    const bool stoppedNow = ctx.State.Control.StopRequested();
    const auto result = stoppedNow ? record::JobResult::Aborted
                        : success  ? record::JobResult::Pass
                                   : record::JobResult::Fail;
    (void)recording.Finish(result, elapsed);
  }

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
