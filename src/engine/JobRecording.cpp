#include "engine/JobRecording.h"

#include <mutex>
#include <string>
#include <vector>

#include "engine/JobContext.h"
#include "engine/JobSteps.h"
#include "items/ItemTable.h"
#include "record/ProductionRecord.h"
#include "text/TextCodec.h"

namespace {

std::vector<record::NewValue> JobItems(JobContext& ctx, const DeviceHistory& history) {
  std::vector<record::NewValue> values;
  const JobValues& job = ctx.State.Values;
  for (const ItemInfo& info : ItemTable()) {
    if (!job.IsSelected(info.Id)) continue;
    values.push_back({info.Id, text::ToUtf8(job[info.Id]), job.SourceOf(info.Id), history.Notes[ItemIndex(info.Id)]});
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

bool CJobRecording::Written(ItemId item) { return Ctx.Record.Get()->MarkWritten(Job, item) || Failed(); }

bool CJobRecording::Finish(record::JobResult result, std::chrono::milliseconds elapsed) {
  if (Job == 0) return true;
  std::string detail;
  {
    std::lock_guard guard(Ctx.State.LastErrorLock);
    detail = text::ToUtf8(Ctx.State.LastErrorLine);
  }
  return Ctx.Record.Get()->FinishJob(Job, result, elapsed.count(), detail) || Failed();
}

bool CJobRecording::Failed() {
  record::CProductionRecord* record = Ctx.Record.Get();
  const std::string problem = record ? record->LastError() : Ctx.Record.Problem();
  SayFormatted(Ctx, u"IDS_ERROR_RECORD_WRITE", {text::FromUtf8(problem)}, LINE_ERROR);
  LogA(Ctx, 0, "Production record cannot be written: %s", {std::string_view(problem)});
  return false;
}
