#include "engine/WriteJob.h"

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/AutoAdvance.h"
#include "engine/DeviceHistory.h"
#include "engine/ItemTexts.h"
#include "engine/JobContext.h"
#include "engine/JobRecording.h"
#include "engine/JobSteps.h"
#include "engine/RecordTransfer.h"
#include "engine/StationAudit.h"
#include "items/ItemAdvance.h"
#include "items/ItemTable.h"
#include "items/RangeRules.h"
#include "port/MainWindowPort.h"
#include "port/UiUpdate.h"
#include "record/RecordTypes.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"
#include "text/SafeFormat.h"
#include "text/TextCodec.h"

namespace {

bool WriteOneItem(JobContext& ctx, CJobRecording& recording, const ItemInfo& info) {
  const ItemTexts& texts = ItemTextsOf(info.Id);
  const std::u16string& value = ctx.State.Values[info.Id];
  Say(ctx, texts.WriteStart);
  AddMessageLine(ctx.Window, text::SafeFormat(info.ValueLine, {value}), LINE_NORMAL);
  recording.Attempting(info.Id);
  if (!WriteRecord(ctx, info.Id, value)) {
    LogA(ctx, 2, info.WriteFailureLog);
    Say(ctx, texts.WriteFailure, LINE_ERROR);
    return false;
  }
  Say(ctx, texts.WritePass);
  return recording.Written(info.Id);
}

// Whether the operator writes a value that `holder`'s job was issued already. Only an
// engineer may let that happen: while the station is locked the operator is told so instead.
// The answer goes into the audit trail; a Yes that the trail does not take counts as No, so
// no value reaches a second device unrecorded.
bool AskWriteIssued(JobContext& ctx, ItemId item, const std::u16string& value, const record::IssuedHolder& holder) {
  if (!ctx.MayOverride()) {
    Say(ctx, u"IDS_ERROR_OVERRIDE_LOCKED", LINE_ERROR);
    return false;
  }
  const std::u16string question = text::SafeFormat(ctx.Language.GetLocalString(u"IDS_ASK_VALUE_ISSUED"),
                                                   {value, text::FromAscii(std::to_string(holder.Job)),
                                                    text::FromUtf8(holder.Started), text::FromUtf8(holder.Station)});
  const bool yes = ctx.Window.AskYesNo(question, ctx.Language.GetLocalString(u"IDS_ERROR_CAPTION"));
  record::AuditEvent answer;
  answer.Kind = record::AuditKind::OverrideAnswer;
  answer.Field = std::string(record::ItemKey(item));
  answer.NewValue = text::ToUtf8(value);
  answer.Detail = std::string(yes ? "yes" : "no") + ", issued to job " + std::to_string(holder.Job) + " of station " +
                  holder.Station;
  return RecordAuditEvent(ctx, std::move(answer)) && yes;
}

// The device's history, read without the read job's run-log lines: one line tells what the
// device held, which to an engineer reads as a finding rather than as failed reads. The
// values of a resumed job are shown in their boxes.
DeviceHistory ReadHistory(JobContext& ctx) {
  const HistoryCalls calls{[&ctx](ItemId id) { return PeekRecord(*ctx.Device, id); },
                           [&ctx](ItemId item, const std::u16string& value, const record::IssuedHolder& holder) {
                             return AskWriteIssued(ctx, item, value, holder);
                           },
                           [&ctx](const char16_t* key, std::initializer_list<text::FormatArg> args, LineStyle style) {
                             SayFormatted(ctx, key, args, style);
                           }};
  DeviceHistory history = ReadDeviceHistory(ctx.Record.Get(), ctx.State.Values, AutoMode(ctx), calls);
  const std::string held = HeldRecordsLine(history);
  if (!held.empty()) LogA(ctx, 2, "%s", {std::string_view(held)});
  if (history.ResumedJob != 0) {
    for (const ItemInfo& info : ItemTable()) {
      if (ctx.State.Values.IsSelected(info.Id)) ctx.Window.ShowItemValue(info.Id, ctx.State.Values[info.Id]);
    }
  }
  return history;
}

enum class Outcome { Passed, Failed, Stopped, AlreadyProvisioned };

// The device work: loader, the values reserved in the record, items, restart. A stop is
// seen only between items.
Outcome ProvisionDevice(JobContext& ctx, CJobRecording& recording) {
  if (!RunLoaderStep(ctx)) return Outcome::Failed;
  const DeviceHistory history = ReadHistory(ctx);
  switch (history.Outcome) {
    case DeviceHistory::Verdict::Write: break;
    case DeviceHistory::Verdict::AlreadyProvisioned: return Outcome::AlreadyProvisioned;
    case DeviceHistory::Verdict::Refused:
    case DeviceHistory::Verdict::Failed: return Outcome::Failed;
  }
  if (!recording.BeginWrite(history)) return Outcome::Failed;
  for (const ItemInfo& info : ItemTable()) {
    if (ctx.State.Control.StopRequested()) return Outcome::Stopped;
    if (ctx.State.Values.IsSelected(info.Id) && !WriteOneItem(ctx, recording, info)) return Outcome::Failed;
  }
  return RunRebootStep(ctx) ? Outcome::Passed : Outcome::Failed;
}

// What the record keeps is what the device holds: a device whose items were all written
// passed, even when the operator stopped the job afterwards or the settings could not be
// saved, so that its values are never handed to another device.
record::JobResult RecordedResult(Outcome outcome) {
  switch (outcome) {
    case Outcome::Passed: return record::JobResult::Pass;
    case Outcome::Stopped: return record::JobResult::Aborted;
    case Outcome::Failed:
    case Outcome::AlreadyProvisioned: break;
  }
  return record::JobResult::Fail;
}

// Notes the preparation left for the job, after the list was emptied: values passed over,
// jobs found interrupted.
void ShowPreparationNotes(JobContext& ctx) {
  for (const JobValues::Note& note : ctx.State.Values.Notes) AddMessageLine(ctx.Window, note.Text, note.Style);
}

// Every write job tells which of its Auto ranges run low: fewer values left than the
// item's warning threshold (0: never). A pooled item counts what the line's pool held
// after the job's take; the station's own range plays no part in it.
void WarnOfLowRanges(JobContext& ctx) {
  std::vector<std::pair<const ItemInfo*, int64_t>> low;
  {
    const JobValues& values = ctx.State.Values;
    auto guard = ctx.Settings.Guard();
    for (const ItemInfo& info : ItemTable()) {
      const ItemSetting& item = ctx.Settings.Item(info.Id);
      const bool auto_ = values.IsSelected(info.Id) && values.SourceOf(info.Id) == ItemSource::Auto;
      const int64_t left = values.IsPooled(info.Id) ? values.PoolLeft[ItemIndex(info.Id)] : ValuesLeft(info.Id, item);
      if (auto_ && RunsLow(left, item.WarnBelow)) low.emplace_back(&info, left);
    }
  }
  for (const auto& [info, left] : low) {
    SayFormatted(ctx, u"IDS_INFO_RANGE_LOW", {info->PageName, static_cast<uint64_t>(left)}, LINE_NOTE);
  }
}

void ReportStop(JobContext& ctx) {
  Say(ctx, u"IDS_INFO_USER_ABORT", LINE_ERROR);
  ctx.Window.PostUiUpdate(UI_RESULT, RESULT_CLEAR);
}

}  // namespace

bool RunWriteJob(JobContext& ctx) {
  const auto start = ctx.Clock.Now();
  ClearMessageList(ctx);
  Say(ctx, u"IDS_INFO_START_WRITE");
  ShowPreparationNotes(ctx);

  CJobRecording recording(ctx);
  Outcome outcome = ProvisionDevice(ctx, recording);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(ctx.Clock.Now() - start);
  if (!recording.Finish(RecordedResult(outcome), elapsed)) outcome = Outcome::Failed;
  // A pass (this one, or an interrupted job found complete) may have left a label to print.
  if (ctx.Labels) ctx.Labels->Wake();
  // Every result on record has a report to send.
  if (ctx.Reports) ctx.Reports->Wake();
  const bool success = outcome == Outcome::Passed;
  // Pooled values the job never began with go back to the line; those it began with
  // went back with its result or stay with it.
  GiveBackPooledValues(ctx);

  // A stop seen before the advance leaves the settings as they were, unsaved; so does a
  // job that wrote an interrupted job's values, which left the prepared ones unused. Values
  // from the line's pool never move the station's own ranges. An advance
  // that could not be saved is no success: after a restart the same values would be
  // handed out again, so the line stops there.
  if (outcome == Outcome::AlreadyProvisioned) {
    // The device is complete and on file: no range moves and nothing is written.
    Say(ctx, u"IDS_INFO_ALREADY_PROVISIONED", LINE_SUCCESS);
    ctx.Window.PostUiUpdate(UI_RESULT, RESULT_SUCCESS);
  } else if (outcome == Outcome::Stopped || ctx.State.Control.StopRequested()) {
    ReportStop(ctx);
  } else if (!AdvanceAutoValues(ctx.Settings, success && !recording.Resumed(), ctx.State.Values.OwnItems())) {
    ReportSaveFailure(ctx);
    ctx.Window.PostUiUpdate(UI_RESULT, RESULT_FAIL);
  } else if (ctx.State.Control.StopRequested()) {
    ReportStop(ctx);
  } else {
    ctx.Window.PostUiUpdate(UI_RESULT, success ? RESULT_SUCCESS : RESULT_FAIL);
  }

  WarnOfLowRanges(ctx);
  ReportElapsed(ctx, start);
  FinishJob(ctx, AutoMode(ctx));
  return success;
}
