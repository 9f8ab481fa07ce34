#include "engine/JobRecording.h"

#include <mutex>
#include <string>
#include <vector>

#include "engine/JobContext.h"
#include "engine/JobSteps.h"
#include "items/ItemTable.h"
#include "record/ProductionRecord.h"
#include "settings/IniSettingBase.h"
#include "text/TextCodec.h"

namespace {

std::vector<record::NewValue> JobItems(JobContext& ctx, const DeviceHistory& history) {
  std::vector<record::NewValue> values;
  const JobValues& job = ctx.State.Values;
  for (const ItemInfo& info : ItemTable()) {
    if (!job.IsSelected(info.Id)) continue;
    values.push_back({info.Id, text::ToUtf8(job[info.Id]), job.SourceOf(info.Id), history.Notes[ItemIndex(info.Id)],
                      job.IsPooled(info.Id)});
  }
  return values;
}

}  // namespace

CJobRecording::CJobRecording(JobContext& ctx) : Ctx(ctx) {}

bool CJobRecording::BeginWrite(const DeviceHistory& history) {
  if (history.ResumedJob != 0) {
    Job = history.ResumedJob;
    Resumes = true;
    return true;
  }
  record::CProductionRecord* record = Ctx.Record.Get();
  return (record && record->BeginWriteJob(JobItems(Ctx, history), Job)) || Failed();
}

bool CJobRecording::BeginRead() {
  record::CProductionRecord* record = Ctx.Record.Get();
  return (record && record->BeginReadJob(Job)) || Failed();
}

void CJobRecording::Attempting(ItemId item) { AttemptedItems |= ItemInfoOf(item).Bit; }

bool CJobRecording::Written(ItemId item) { return Ctx.Record.Get()->MarkWritten(Job, item) || Failed(); }

bool CJobRecording::Finish(record::JobResult result, std::chrono::milliseconds elapsed) {
  if (Job == 0) return true;
  std::string detail;
  {
    std::lock_guard guard(Ctx.State.LastErrorLock);
    detail = text::ToUtf8(Ctx.State.LastErrorLine);
  }
  bool retire = false;
  {
    auto guard = Ctx.Settings.Guard();
    retire = Ctx.Settings.RetiresFailedValues();
  }
  return Ctx.Record.Get()->FinishJob(Job, result, elapsed.count(), detail, retire ? AttemptedItems : 0) || Failed();
}

bool CJobRecording::Failed() {
  record::CProductionRecord* record = Ctx.Record.Get();
  ReportRecordProblem(Ctx, RecordStep::Write, record ? record->LastError() : Ctx.Record.Problem());
  return false;
}

void GiveBackPooledValues(JobContext& ctx) {
  if (!ctx.State.Values.AnyPooled()) return;
  record::CProductionRecord* record = ctx.Record.Get();
  if (record && record->ReturnHeldValues()) return;
  ReportRecordProblem(ctx, RecordStep::Write, record ? record->LastError() : ctx.Record.Problem());
}
