#include "engine/DeviceHistory.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/JobContext.h"
#include "engine/JobSteps.h"
#include "engine/RecordTransfer.h"
#include "items/ItemTable.h"
#include "port/MainWindowPort.h"
#include "record/ProductionRecord.h"
#include "record/ValueForm.h"
#include "settings/IniLocalLan.h"
#include "text/SafeFormat.h"
#include "text/TextCodec.h"

namespace {

using Verdict = DeviceHistory::Verdict;

// The records that tell this device's history, in the record's normal form: those of the
// job's Input items, and in Auto mode every item of the job (a device that comes back is
// known by its whole identity). An item whose record cannot be read, or is empty, holds
// nothing.
record::DeviceValues ReadDeviceValues(JobContext& ctx) {
  const bool autoMode = AutoMode(ctx);
  const JobValues& job = ctx.State.Values;
  record::DeviceValues values;
  for (const ItemInfo& info : ItemTable()) {
    const bool tells = autoMode || job.SourceOf(info.Id) == ItemSource::Input;
    if (!job.IsSelected(info.Id) || !tells) continue;
    const std::optional<std::u16string> value = FetchRecord(ctx, info.Id);
    if (value && !value->empty()) values[ItemIndex(info.Id)] = record::NormalValue(info.Id, text::ToUtf8(*value));
  }
  return values;
}

std::u16string JobText(int64_t job) { return text::FromAscii(std::to_string(job)); }

// The steps below answer whether they settled the history. A record call that fails
// settles it as failed, with the record's problem in an error line.
bool Fail(JobContext& ctx, const std::string& problem, DeviceHistory& history) {
  SayFormatted(ctx, u"IDS_ERROR_RECORD_WRITE", {text::FromUtf8(problem)}, LINE_ERROR);
  history.Outcome = Verdict::Failed;
  return true;
}

// A device left attached across a crash holds values of a job that never ended.
bool Recover(JobContext& ctx, record::CProductionRecord& record, const record::DeviceValues& device,
             DeviceHistory& history) {
  std::optional<record::RecoveryMatch> match;
  if (!record.FindInterruptedMatch(device, match)) return Fail(ctx, record.LastError(), history);
  if (!match) return false;
  if (match->Complete) {
    if (auto completed = record.CompleteRecovered(match->Job); !completed) {
      return Fail(ctx, completed.error().Message, history);
    }
    history.Outcome = Verdict::AlreadyProvisioned;
    return true;
  }
  if (auto resumed = record.ResumeInterrupted(match->Job); !resumed) return Fail(ctx, resumed.error().Message, history);
  JobValues& values = ctx.State.Values;
  values.Selected = 0;
  for (const record::JobValue& value : match->Values) {
    values[value.Item] = text::FromUtf8(value.Value);
    values.Selected |= ItemInfoOf(value.Item).Bit;
    ctx.Window.ShowItemValue(value.Item, values[value.Item]);
  }
  history.ResumedJob = match->Job;
  return true;
}

// The device's value of every item the job holds: those of the items in `read` as they
// were read already (an unreadable one stays unread), the others read now (an item the job
// wrote that this job does not select).
record::DeviceValues ReadJobItems(JobContext& ctx, const record::JobRow& job, uint32_t read,
                                  record::DeviceValues device) {
  for (const std::optional<record::JobValue>& value : job.Values) {
    if (!value || (read & ItemInfoOf(value->Item).Bit) != 0) continue;
    const std::optional<std::u16string> held = FetchRecord(ctx, value->Item);
    if (held && !held->empty()) device[ItemIndex(value->Item)] = record::NormalValue(value->Item, text::ToUtf8(*held));
  }
  return device;
}

// Whether the device holds every value of the job, each read and equal. A record that is
// empty or could not be read holds nothing: it never stands for the job's value.
bool HoldsJob(const record::DeviceValues& device, const record::JobRow& job) {
  return std::all_of(job.Values.begin(), job.Values.end(), [&](const std::optional<record::JobValue>& value) {
    return !value || device[ItemIndex(value->Item)] == value->Value;
  });
}

// The passed job that issued `serial`, or none: the serial number is not issued, or only
// reserved by a job that never ended (Recover looks at those).
bool FindIssuer(record::CProductionRecord& record, const std::string& serial, std::optional<record::JobRow>& issuer) {
  std::optional<record::IssuedHolder> holder;
  if (!record.FindIssued(ItemId::DS, serial, holder)) return false;
  if (!holder || !holder->Passed()) return true;
  std::vector<record::JobRow> jobs;
  if (!record.SearchJobs(serial, record::JobQuery::kMaxPage, jobs)) return false;
  const auto found = std::find_if(jobs.begin(), jobs.end(), [&](const record::JobRow& job) { return job.Id == holder->Job; });
  if (found != jobs.end()) issuer = *found;
  return true;
}

// In Auto mode, the device came back after the restart this station gave it: its serial
// number was issued by a job that passed, and it holds every other value of that job too.
// A device that holds less (a failed job's values went to another device since, or a
// record is empty or unreadable) is not that device: it is written anew with this job's
// values, and the operator is told.
bool CameBack(JobContext& ctx, record::CProductionRecord& record, const record::DeviceValues& device,
              DeviceHistory& history) {
  const std::optional<std::string>& serial = device[ItemIndex(ItemId::DS)];
  if (!serial || !AutoMode(ctx)) return false;
  std::optional<record::JobRow> issuer;
  if (!FindIssuer(record, *serial, issuer)) return Fail(ctx, record.LastError(), history);
  if (!issuer) return false;
  // In Auto mode ReadDeviceValues read every item the job selects.
  if (!HoldsJob(ReadJobItems(ctx, *issuer, ctx.State.Values.Selected, device), *issuer)) {
    SayFormatted(ctx, u"IDS_INFO_IDENTITY_INCOMPLETE", {text::FromUtf8(*serial), JobText(issuer->Id)}, LINE_NOTE);
    return false;
  }
  history.Outcome = Verdict::AlreadyProvisioned;
  return true;
}

// A value the device does not hold yet, which another device may.
bool CheckNewValue(JobContext& ctx, record::CProductionRecord& record, ItemId id, DeviceHistory& history) {
  const std::u16string& value = ctx.State.Values[id];
  std::optional<record::IssuedHolder> holder;
  if (!record.FindIssued(id, text::ToUtf8(value), holder)) return Fail(ctx, record.LastError(), history);
  if (!holder) return false;
  const std::u16string question =
      text::SafeFormat(ctx.Language.GetLocalString(u"IDS_ASK_VALUE_ISSUED"),
                       {value, JobText(holder->Job), text::FromUtf8(holder->Started), text::FromUtf8(holder->Station)});
  if (ctx.Window.AskYesNo(question, ctx.Language.GetLocalString(u"IDS_ERROR_CAPTION"))) {
    history.Notes[ItemIndex(id)] = record::ValueNote::Rework;
    return false;
  }
  SayFormatted(ctx, u"IDS_ERROR_VALUE_ISSUED", {value}, LINE_ERROR);
  history.Outcome = Verdict::Refused;
  return true;
}

// Each Input value the job writes: held by the device already, or new to it. (Auto values
// issued before were passed over when the job was prepared.)
bool CheckValues(JobContext& ctx, record::CProductionRecord& record, const record::DeviceValues& device,
                 DeviceHistory& history) {
  for (const ItemInfo& info : ItemTable()) {
    if (!ctx.State.Values.IsSelected(info.Id) || ctx.State.Values.SourceOf(info.Id) != ItemSource::Input) continue;
    const std::string value = record::NormalValue(info.Id, text::ToUtf8(ctx.State.Values[info.Id]));
    if (device[ItemIndex(info.Id)] == value) {
      history.Notes[ItemIndex(info.Id)] = record::ValueNote::Rewrite;
    } else if (CheckNewValue(ctx, record, info.Id, history)) {
      return true;
    }
  }
  return false;
}

}  // namespace

DeviceHistory ReadDeviceHistory(JobContext& ctx) {
  DeviceHistory history;
  record::CProductionRecord* record = ctx.Record.Get();
  if (!record) {
    history.Outcome = Verdict::Failed;
    return history;
  }
  const record::DeviceValues device = ReadDeviceValues(ctx);
  if (!Recover(ctx, *record, device, history) && !CameBack(ctx, *record, device, history)) {
    (void)CheckValues(ctx, *record, device, history);
  }
  return history;
}
