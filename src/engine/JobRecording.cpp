/*
 * Ties one job to its entry in the production record. BeginWrite or BeginRead keeps the record's
 * job id in job_, Written marks items against that id, and Finish commits the result with the last
 * error line as its detail. Each failing record call ends in Failed, which reports it through
 * ReportRecordProblem and returns false. GiveBackPooledValues hands back pool values held by a
 * preparation that started no job.
 */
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

// Lists only the selected items, in ItemTable order. Each pairs the UTF-8 value with its source,
// the history's note for that item and whether it came from the pool.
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

CJobRecording::CJobRecording(JobContext& ctx) : ctx_(ctx) {}

bool CJobRecording::BeginWrite(const DeviceHistory& history) {
  // A resumed job takes the interrupted job's id and reserves nothing new, so Finish commits to
  // that earlier entry.
  if (history.ResumedJob != 0) {
    job_ = history.ResumedJob;
    resumes_ = true;
    return true;
  }
  record::CProductionRecord* record = ctx_.Record.Get();
  if (!record) return Failed(ctx_.Record.Problem());
  return Began(record->BeginWriteJob(JobItems(ctx_, history), ctx_.State.Values.Operator));
}

bool CJobRecording::BeginRead() {
  record::CProductionRecord* record = ctx_.Record.Get();
  if (!record) return Failed(ctx_.Record.Problem());
  return Began(record->BeginReadJob(ctx_.State.Values.Operator));
}

bool CJobRecording::Began(const record::Result<int64_t>& job) {
  if (!job) return Failed(job.error().Message);
  job_ = *job;
  return true;
}

void CJobRecording::Attempting(ItemId item) { attemptedItems_ |= ItemInfoOf(item).Bit; }

bool CJobRecording::Written(ItemId item) { return Done(ctx_.Record.Get()->MarkWritten(job_, item)); }

bool CJobRecording::Finish(record::JobResult result, std::chrono::milliseconds elapsed) {
  // job_ stays 0 when no Begin call succeeded, so there is nothing to commit and the end counts as
  // done.
  if (job_ == 0) return true;
  std::string detail;
  {
    std::lock_guard guard(ctx_.State.LastErrorLock);
    detail = text::ToUtf8(ctx_.State.LastErrorLine);
  }
  bool retire = false;
  {
    auto guard = ctx_.Settings.Guard();
    retire = ctx_.Settings.RetiresFailedValues();
  }
  // The attempted items' bits are passed only when failed values are retired; otherwise 0 passes
  // none.
  return Done(ctx_.Record.Get()->FinishJob(job_, result, elapsed.count(), detail, retire ? attemptedItems_ : 0));
}

bool CJobRecording::Done(const record::Result<void>& step) { return step || Failed(step.error().Message); }

bool CJobRecording::Failed(const std::string& problem) {
  ReportRecordProblem(ctx_, RecordStep::Write, problem);
  return false;
}

void GiveBackPooledValues(JobContext& ctx) {
  if (!ctx.State.Values.AnyPooled()) return;
  record::CProductionRecord* record = ctx.Record.Get();
  if (!record) return ReportRecordProblem(ctx, RecordStep::Write, ctx.Record.Problem());
  if (auto given = record->ReturnHeldValues(); !given)
    ReportRecordProblem(ctx, RecordStep::Write, given.error().Message);
}
