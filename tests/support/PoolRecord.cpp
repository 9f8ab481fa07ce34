/*
 * Adds an in-memory identity pool in front of a file production record. Ranges map each item to
 * its bounds, the count of positions handed out and a queue of given-back values. TakeFromPool
 * moves values into Held, BeginWriteJob moves them from Held to JobPooled under the new job, and
 * FinishJob either drops them as used or gives them back. MarkInterruptedJobs parks a job's values
 * in Interrupted until ResumeInterrupted or CompleteRecovered. All other calls pass to the inner
 * record, and every method holds Lock for its whole run.
 */
#include "support/PoolRecord.h"

#include <algorithm>
#include <utility>

#include "items/ItemTable.h"
#include "items/RangeRules.h"
#include "record/ValueForm.h"
#include "text/TextCodec.h"

using namespace record;

std::unique_ptr<CPoolRecord> CPoolRecord::Open(const std::string& path, const std::string& station,
                                               std::string& error) {
  // The file record does the opening; this only wraps it.
  OpenResult opened = OpenProductionRecord(path, station);
  if (!opened.Record) {
    error = opened.Error;
    return nullptr;
  }
  // The constructor is private, so the pointer is built with new rather than make_unique.
  return std::unique_ptr<CPoolRecord>(new CPoolRecord(std::move(opened.Record)));
}

CPoolRecord::CPoolRecord(std::unique_ptr<CProductionRecord> inner) : Inner(std::move(inner)) {}

size_t CPoolRecord::HeldCount() {
  std::lock_guard guard(Lock);
  return Held.size();
}

// --- The jobs, with the pooled values they hold -------------------------------------------

Result<std::vector<JobRow>> CPoolRecord::MarkInterruptedJobs() {
  std::lock_guard guard(Lock);
  auto marked = Inner->MarkInterruptedJobs();
  if (!marked) return marked;
  // An interrupted job keeps its pooled values for good; values held without a job never
  // reached a device and go back.
  for (const JobRow& job : *marked) {
    auto values = JobPooled.find(job.Id);
    if (values == JobPooled.end()) continue;
    Interrupted[job.Id] = std::move(values->second);
    JobPooled.erase(values);
  }
  // The held values are given back after the jobs are marked, so they return to the front of their
  // ranges.
  for (const PooledValue& value : Held) GiveBack(value);
  Held.clear();
  return marked;
}

Result<int64_t> CPoolRecord::BeginWriteJob(const std::vector<NewValue>& values, std::string_view operatorId) {
  std::lock_guard guard(Lock);
  // Both the values and Held are copied, so a refused value or a failing inner call leaves Held as
  // it was.
  std::vector<NewValue> plain = values;
  std::vector<PooledValue> pooled;
  std::vector<PooledValue> held = Held;
  for (NewValue& value : plain) {
    if (!value.Pooled) continue;
    // Compared in normal form. Each pooled value uses up one held entry, so the same value twice
    // needs two held entries.
    const PooledValue taken{value.Item, NormalValue(value.Item, value.Value)};
    auto found = std::find_if(held.begin(), held.end(),
                              [&](const PooledValue& h) { return h.Item == taken.Item && h.Value == taken.Value; });
    if (found == held.end()) {
      return Failure(ErrorKind::Refused, "the pool's value " + taken.Value + " is not held by this station");
    }
    held.erase(found);
    pooled.push_back(taken);
    value.Pooled = false;  // the file record below keeps no pool
  }
  auto job = Inner->BeginWriteJob(plain, operatorId);
  if (!job) return job;
  // Held and JobPooled change only once the inner record has begun the job.
  Held = std::move(held);
  if (!pooled.empty()) JobPooled[*job] = std::move(pooled);
  return job;
}

Result<void> CPoolRecord::FinishJob(int64_t job, JobResult result, int64_t elapsedMs, std::string_view detail,
                                    uint32_t keptItems) {
  std::lock_guard guard(Lock);
  if (auto finished = Inner->FinishJob(job, result, elapsedMs, detail, keptItems); !finished) return finished;
  auto values = JobPooled.find(job);
  // A job begun without pooled values finishes with nothing to do here.
  if (values == JobPooled.end()) return {};
  // Only Fail and Aborted give the values back; any other result drops them as used for good.
  if (result == JobResult::Fail || result == JobResult::Aborted) {
    for (const PooledValue& value : values->second) GiveBack(value);
  }
  JobPooled.erase(values);
  return {};
}

Result<void> CPoolRecord::CompleteRecovered(int64_t job) {
  std::lock_guard guard(Lock);
  if (auto completed = Inner->CompleteRecovered(job); !completed) return completed;
  // The parked values are dropped, not given back, so they stay used.
  Interrupted.erase(job);
  return {};
}

Result<void> CPoolRecord::ResumeInterrupted(int64_t job) {
  std::lock_guard guard(Lock);
  if (auto resumed = Inner->ResumeInterrupted(job); !resumed) return resumed;
  auto values = Interrupted.find(job);
  if (values != Interrupted.end()) {
    // Back among the running jobs, so a later failed FinishJob gives them back.
    JobPooled[job] = std::move(values->second);
    Interrupted.erase(values);
  }
  return {};
}

// --- The pool ------------------------------------------------------------------------------

std::string CPoolRecord::ValueAt(ItemId item, const Range& range, int64_t position) const {
  // Position counts from the range's Start in the item's form; an empty string comes back when the
  // form has no value there.
  const auto value = RangeValueAt(ItemInfoOf(item).Form, text::FromUtf8(range.Start), position);
  return value ? NormalValue(item, text::ToUtf8(*value)) : std::string();
}

void CPoolRecord::GiveBack(const PooledValue& value) {
  // A value whose item has no range is dropped.
  auto range = Ranges.find(value.Item);
  if (range != Ranges.end()) range->second.Returned.push_back(value.Value);
}

Result<std::string> CPoolRecord::NextFree(ItemId item, Range& range) {
  // Given-back values go out first, oldest first, before any new position.
  if (!range.Returned.empty()) {
    std::string value = range.Returned.front();
    range.Returned.pop_front();
    return value;
  }
  // Each position is used up even when it is skipped: with Taken 2 and position 2 already issued
  // elsewhere, the value at 3 comes back and Taken ends at 4.
  while (range.Taken < range.Size) {
    std::string value = ValueAt(item, range, range.Taken++);
    const auto holder = Inner->FindIssued(item, value);
    // A lookup failure ends the search; the caller's copy of the range is thrown away.
    if (!holder) return holder.error();
    if (!*holder) return value;
  }
  return Failure(ErrorKind::Refused, "the pool's range of " + std::string(ItemInfoOf(item).Key) + " is used up");
}

Result<std::vector<PoolValue>> CPoolRecord::TakeFromPool(const std::vector<ItemId>& items) {
  std::lock_guard guard(Lock);
  // NextFree changes only this copy, so a refusal for any item leaves the pool and Held unchanged.
  std::map<ItemId, Range> ranges = Ranges;  // all or none: the pool moves only when every item got one
  std::vector<PoolValue> values;
  for (ItemId item : items) {
    auto range = ranges.find(item);
    if (range == ranges.end()) {
      return Failure(ErrorKind::Refused, "the pool has no range for " + std::string(ItemInfoOf(item).Key));
    }
    auto next = NextFree(item, range->second);
    if (!next) return next.error();
    // Counted after this take. Size 10 and Taken 3 with one value still given back leaves 8.
    const int64_t left = range->second.Size - range->second.Taken + static_cast<int64_t>(range->second.Returned.size());
    values.push_back(PoolValue{item, std::move(*next), left});
  }
  Ranges = std::move(ranges);
  // The new values are held until a job begins with them or they are given back.
  for (const PoolValue& value : values) Held.push_back({value.Item, value.Value});
  return values;
}

Result<void> CPoolRecord::ReturnHeldValues() {
  std::lock_guard guard(Lock);
  // The given-back values join the back of each range's queue, behind any given back earlier.
  for (const PooledValue& value : Held) GiveBack(value);
  Held.clear();
  return {};
}

Result<std::vector<PoolRange>> CPoolRecord::ReadPool() {
  std::lock_guard guard(Lock);
  std::vector<PoolRange> ranges;
  for (const auto& [item, range] : Ranges) {
    // As a shared record has it: the next new position, whatever was given back.
    const std::string next = range.Taken < range.Size ? ValueAt(item, range, range.Taken) : std::string();
    ranges.push_back(
        {item, range.Start, range.End, next, range.Size, range.Taken, static_cast<int64_t>(range.Returned.size())});
  }
  return ranges;
}

Result<void> CPoolRecord::SetPoolRange(ItemId item, std::string_view start, std::string_view end) {
  std::lock_guard guard(Lock);
  const ItemForm form = ItemInfoOf(item).Form;
  // Both bounds in normal form, with Taken starting over at 0.
  Range range{NormalValue(item, start), NormalValue(item, end), 0, 0, {}};
  const std::u16string first = text::FromUtf8(range.Start);
  // End's offset from Start gives the last position: an End three positions past Start gives 3, so
  // Size is 4.
  const auto last = RangeOffset(form, first, text::FromUtf8(range.End));
  if (!last) {
    return Failure(ErrorKind::Refused,
                   "the range " + range.Start + " to " + range.End + " is malformed or runs backwards");
  }
  range.Size = *last + 1;
  // A value belongs to the new range when it is of this item and has an offset from Start no
  // greater than the last position.
  auto inRange = [&](const PooledValue& value) {
    const auto offset = RangeOffset(form, first, text::FromUtf8(value.Value));
    return value.Item == item && offset && *offset <= *last;
  };
  if (std::any_of(Held.begin(), Held.end(), inRange))
    return Failure(ErrorKind::Conflict, "a value of the range is held");
  // Small test ranges only: every position is asked.
  for (int64_t position = 0; position < range.Size; ++position) {
    const auto holder = Inner->FindIssued(item, ValueAt(item, range, position));
    if (!holder) return holder.error();
    if (*holder) return Failure(ErrorKind::Conflict, "a value of the range is issued");
  }
  // Given-back values of the old range survive only when they fall inside the new range.
  if (auto old = Ranges.find(item); old != Ranges.end()) {
    for (const std::string& value : old->second.Returned) {
      if (inRange({item, value})) range.Returned.push_back(value);
    }
  }
  Ranges[item] = std::move(range);
  return {};
}

// --- Everything else goes to the file record as it is -----------------------------------------

Result<int64_t> CPoolRecord::BeginReadJob(std::string_view operatorId) {
  // Every pass-through also takes Lock, so these calls never interleave with a change to the pool.
  std::lock_guard guard(Lock);
  return Inner->BeginReadJob(operatorId);
}

Result<void> CPoolRecord::MarkWritten(int64_t job, ItemId item) {
  std::lock_guard guard(Lock);
  return Inner->MarkWritten(job, item);
}

Result<void> CPoolRecord::SetValueNote(int64_t job, ItemId item, ValueNote note) {
  std::lock_guard guard(Lock);
  return Inner->SetValueNote(job, item, note);
}

Result<std::optional<IssuedHolder>> CPoolRecord::FindIssued(ItemId item, std::string_view value) {
  std::lock_guard guard(Lock);
  return Inner->FindIssued(item, value);
}

Result<std::optional<RecoveryMatch>> CPoolRecord::FindInterruptedMatch(const DeviceValues& device) {
  std::lock_guard guard(Lock);
  return Inner->FindInterruptedMatch(device);
}

Result<Counters> CPoolRecord::ReadCounters(CounterScope scope) {
  std::lock_guard guard(Lock);
  return Inner->ReadCounters(scope);
}

Result<void> CPoolRecord::ResetCounters() {
  std::lock_guard guard(Lock);
  return Inner->ResetCounters();
}

Result<std::vector<JobRow>> CPoolRecord::ListJobs(const JobQuery& query) {
  std::lock_guard guard(Lock);
  return Inner->ListJobs(query);
}

Result<std::vector<JobRow>> CPoolRecord::SearchJobs(std::string_view text, int limit) {
  std::lock_guard guard(Lock);
  return Inner->SearchJobs(text, limit);
}

Result<RecordSummary> CPoolRecord::ReadSummary() {
  std::lock_guard guard(Lock);
  return Inner->ReadSummary();
}

Result<std::vector<std::string>> CPoolRecord::CheckIntegrity(record::CheckDepth depth) {
  std::lock_guard guard(Lock);
  return Inner->CheckIntegrity(depth);
}

Result<AuditEntry> CPoolRecord::AppendAudit(const AuditEvent& event) {
  std::lock_guard guard(Lock);
  return Inner->AppendAudit(event);
}

Result<std::vector<AuditEntry>> CPoolRecord::ListAudit(const AuditQuery& query) {
  std::lock_guard guard(Lock);
  return Inner->ListAudit(query);
}

Result<std::vector<std::string>> CPoolRecord::VerifyAudit(const std::optional<std::string>& station) {
  std::lock_guard guard(Lock);
  return Inner->VerifyAudit(station);
}

void CPoolRecord::PrintLabels(bool on) {
  std::lock_guard guard(Lock);
  Inner->PrintLabels(on);
}

Result<std::vector<PendingLabel>> CPoolRecord::ListPendingLabels(int limit) {
  std::lock_guard guard(Lock);
  return Inner->ListPendingLabels(limit);
}

Result<void> CPoolRecord::MarkLabel(int64_t label, LabelState state, std::string_view detail) {
  std::lock_guard guard(Lock);
  return Inner->MarkLabel(label, state, detail);
}

Result<std::optional<LabelStatus>> CPoolRecord::LabelOf(int64_t job) {
  std::lock_guard guard(Lock);
  return Inner->LabelOf(job);
}

void CPoolRecord::ReportTo(std::optional<std::string> endpoint) {
  std::lock_guard guard(Lock);
  Inner->ReportTo(std::move(endpoint));
}

Result<std::vector<PendingReport>> CPoolRecord::ListPendingReports(std::string_view endpoint, int limit) {
  std::lock_guard guard(Lock);
  return Inner->ListPendingReports(endpoint, limit);
}

Result<void> CPoolRecord::MarkReport(int64_t job, std::string_view endpoint, DeliveryState state,
                                     std::string_view answer, std::string_view nextAttempt) {
  std::lock_guard guard(Lock);
  return Inner->MarkReport(job, endpoint, state, answer, nextAttempt);
}

Result<void> CPoolRecord::MarkReports(std::string_view endpoint, const std::vector<ReportMark>& marks) {
  std::lock_guard guard(Lock);
  return Inner->MarkReports(endpoint, marks);
}

Result<void> CPoolRecord::RetryReport(int64_t job, const std::optional<std::string>& endpoint) {
  std::lock_guard guard(Lock);
  return Inner->RetryReport(job, endpoint);
}

Result<std::vector<ReportDelivery>> CPoolRecord::ListReports(const ReportQuery& query) {
  std::lock_guard guard(Lock);
  return Inner->ListReports(query);
}

Result<std::vector<ReportDelivery>> CPoolRecord::ReportsOf(int64_t job) {
  std::lock_guard guard(Lock);
  return Inner->ReportsOf(job);
}

Result<ReportBacklog> CPoolRecord::CountReports(std::string_view endpoint) {
  std::lock_guard guard(Lock);
  return Inner->CountReports(endpoint);
}
