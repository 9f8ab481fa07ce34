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
  if (!record) return Failed(Ctx.Record.Problem());
  return Began(record->BeginWriteJob(JobItems(Ctx, history), Ctx.State.Values.Operator));
}

bool CJobRecording::BeginRead() {
  record::CProductionRecord* record = Ctx.Record.Get();
  if (!record) return Failed(Ctx.Record.Problem());
  return Began(record->BeginReadJob(Ctx.State.Values.Operator));
}

bool CJobRecording::Began(const record::Result<int64_t>& job) {
  if (!job) return Failed(job.error().Message);
  Job = *job;
  return true;
}

void CJobRecording::Attempting(ItemId item) { AttemptedItems |= ItemInfoOf(item).Bit; }

bool CJobRecording::Written(ItemId item) { return Done(Ctx.Record.Get()->MarkWritten(Job, item)); }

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
  return Done(Ctx.Record.Get()->FinishJob(Job, result, elapsed.count(), detail, retire ? AttemptedItems : 0));
}

bool CJobRecording::Done(const record::Result<void>& step) { return step || Failed(step.error().Message); }

bool CJobRecording::Failed(const std::string& problem) {
  ReportRecordProblem(Ctx, RecordStep::Write, problem);
  return false;
}

void GiveBackPooledValues(JobContext& ctx) {
  if (!ctx.State.Values.AnyPooled()) return;
  record::CProductionRecord* record = ctx.Record.Get();
  if (!record) return ReportRecordProblem(ctx, RecordStep::Write, ctx.Record.Problem());
  if (auto given = record->ReturnHeldValues(); !given)
    ReportRecordProblem(ctx, RecordStep::Write, given.error().Message);
}
