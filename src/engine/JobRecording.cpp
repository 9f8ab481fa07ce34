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

std::vector<record::NewValue> JobItems(JobContext& ctx) {
  std::vector<record::NewValue> values;
  auto guard = ctx.Settings.Guard();
  for (const ItemInfo& info : ItemTable()) {
    if (!ctx.State.Values.IsSelected(info.Id)) continue;
    values.push_back({info.Id, text::ToUtf8(ctx.State.Values[info.Id]), ctx.Settings.Item(info.Id).Source()});
  }
  return values;
}

}  // namespace

CJobRecording::CJobRecording(JobContext& ctx) : Ctx(ctx) {}

bool CJobRecording::BeginWrite() {
  record::CProductionRecord* record = Ctx.Record.Get();
  return (record && record->BeginWriteJob(JobItems(Ctx), Job)) || Failed();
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
