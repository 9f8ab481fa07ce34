/*
 * Forwards every record call to the owned real record through Next, which crosses one boundary
 * before handing the record out. FinishJob crosses a second boundary after its call returns.
 * PrintLabels and ReportTo reach the real record directly and cross nothing. Reads, writes and
 * recovery calls count alike, so any such record call shifts where a counted stop falls.
 */
#include "crash/StoppingRecord.h"

using namespace record;

// The crossing comes first and the record is returned only afterwards, so a stop at this boundary
// falls before the call it belongs to starts. Each forwarding method calls Next exactly once.
CProductionRecord& CStoppingRecord::Next() {
  boundaries_.Cross();
  return *real_;
}

// Recovery's first call crosses like any other, so a stop can fall before any interrupted job is
// marked.
Result<std::vector<JobRow>> CStoppingRecord::MarkInterruptedJobs() { return Next().MarkInterruptedJobs(); }

Result<int64_t> CStoppingRecord::BeginWriteJob(const std::vector<NewValue>& values, std::string_view operatorId) {
  return Next().BeginWriteJob(values, operatorId);
}

Result<int64_t> CStoppingRecord::BeginReadJob(std::string_view operatorId) { return Next().BeginReadJob(operatorId); }

Result<void> CStoppingRecord::MarkWritten(int64_t job, ItemId item) { return Next().MarkWritten(job, item); }

Result<void> CStoppingRecord::SetValueNote(int64_t job, ItemId item, ValueNote note) {
  return Next().SetValueNote(job, item, note);
}

// Crosses before and after the real call. For example, BeginWriteJob, two MarkWritten calls and
// then FinishJob cross 1 + 2 + 2 = 5 boundaries, and the fifth falls between the stored result and
// the caller seeing it.
Result<void> CStoppingRecord::FinishJob(int64_t job, JobResult result, int64_t elapsedMs, std::string_view detail,
                                        uint32_t keptItems) {
  auto finished = Next().FinishJob(job, result, elapsedMs, detail, keptItems);
  // Crossed whether or not the real call succeeded, so the count never depends on the outcome; the
  // result is returned unchanged afterwards.
  boundaries_.Cross();
  return finished;
}

Result<std::optional<IssuedHolder>> CStoppingRecord::FindIssued(ItemId item, std::string_view value) {
  return Next().FindIssued(item, value);
}

Result<std::optional<RecoveryMatch>> CStoppingRecord::FindInterruptedMatch(const DeviceValues& device) {
  return Next().FindInterruptedMatch(device);
}

Result<void> CStoppingRecord::CompleteRecovered(int64_t job) { return Next().CompleteRecovered(job); }

Result<void> CStoppingRecord::ResumeInterrupted(int64_t job) { return Next().ResumeInterrupted(job); }

Result<Counters> CStoppingRecord::ReadCounters(CounterScope scope) { return Next().ReadCounters(scope); }

Result<void> CStoppingRecord::ResetCounters() { return Next().ResetCounters(); }

Result<std::vector<JobRow>> CStoppingRecord::ListJobs(const JobQuery& query) { return Next().ListJobs(query); }

Result<std::vector<JobRow>> CStoppingRecord::SearchJobs(std::string_view text, int limit) {
  return Next().SearchJobs(text, limit);
}

Result<RecordSummary> CStoppingRecord::ReadSummary() { return Next().ReadSummary(); }

Result<std::vector<std::string>> CStoppingRecord::CheckIntegrity(CheckDepth depth) {
  return Next().CheckIntegrity(depth);
}

Result<std::vector<PoolRange>> CStoppingRecord::ReadPool() { return Next().ReadPool(); }

Result<void> CStoppingRecord::SetPoolRange(ItemId item, std::string_view start, std::string_view end) {
  return Next().SetPoolRange(item, start, end);
}

Result<std::vector<PoolValue>> CStoppingRecord::TakeFromPool(const std::vector<ItemId>& items) {
  return Next().TakeFromPool(items);
}

Result<void> CStoppingRecord::ReturnHeldValues() { return Next().ReturnHeldValues(); }

Result<AuditEntry> CStoppingRecord::AppendAudit(const AuditEvent& event) { return Next().AppendAudit(event); }

Result<std::vector<AuditEntry>> CStoppingRecord::ListAudit(const AuditQuery& query) { return Next().ListAudit(query); }

Result<std::vector<std::string>> CStoppingRecord::VerifyAudit(const std::optional<std::string>& station) {
  return Next().VerifyAudit(station);
}
// Passed to the real record with no boundary, so it never takes a place in the count.
void CStoppingRecord::PrintLabels(bool on) { real_->PrintLabels(on); }

Result<std::vector<PendingLabel>> CStoppingRecord::ListPendingLabels(int limit) {
  return Next().ListPendingLabels(limit);
}

Result<void> CStoppingRecord::MarkLabel(int64_t label, LabelState state, std::string_view detail) {
  return Next().MarkLabel(label, state, detail);
}

Result<std::optional<LabelStatus>> CStoppingRecord::LabelOf(int64_t job) { return Next().LabelOf(job); }

// Like PrintLabels, this crosses no boundary; the endpoint is moved into the real call.
void CStoppingRecord::ReportTo(std::optional<std::string> endpoint) { real_->ReportTo(std::move(endpoint)); }

Result<std::vector<PendingReport>> CStoppingRecord::ListPendingReports(std::string_view endpoint, int limit) {
  return Next().ListPendingReports(endpoint, limit);
}

Result<void> CStoppingRecord::MarkReport(int64_t job, std::string_view endpoint, DeliveryState state,
                                         std::string_view answer, std::string_view nextAttempt) {
  return Next().MarkReport(job, endpoint, state, answer, nextAttempt);
}

Result<void> CStoppingRecord::MarkReports(std::string_view endpoint, const std::vector<ReportMark>& marks) {
  return Next().MarkReports(endpoint, marks);
}

Result<void> CStoppingRecord::RetryReport(int64_t job, const std::optional<std::string>& endpoint) {
  return Next().RetryReport(job, endpoint);
}

Result<std::vector<ReportDelivery>> CStoppingRecord::ListReports(const ReportQuery& query) {
  return Next().ListReports(query);
}

Result<std::vector<ReportDelivery>> CStoppingRecord::ReportsOf(int64_t job) { return Next().ReportsOf(job); }

Result<std::vector<ReportDelivery>> CStoppingRecord::ReportsOfJobs(const std::vector<int64_t>& jobs) {
  return Next().ReportsOfJobs(jobs);
}

// Counting the backlog crosses too, so each such poll takes one place in the count, just as a mark
// does.
Result<ReportBacklog> CStoppingRecord::CountReports(std::string_view endpoint) { return Next().CountReports(endpoint); }
