/*
 * Wraps a production record so that each call first goes through Reach, which runs the test's hook
 * and then looks for a fault that applies; only when none does, Pass forwards the call to the
 * wrapped record. Fail, Heal and OnCall change the fault list and hook under lock_, which also
 * guards lost_. An Unreachable failure sets lost_, so NeedsRecovery answers true until
 * MarkInterruptedJobs reaches the wrapped record and succeeds. PrintLabels and ReportTo bypass the
 * faults.
 */
#include "support/FaultyRecord.h"

#include <utility>

using namespace record;

CFaultyRecord::CFaultyRecord(std::unique_ptr<CProductionRecord> real) : real_(std::move(real)) {}

void CFaultyRecord::Fail(std::string_view call, ErrorKind kind, std::string message, int nth, bool once) {
  std::lock_guard guard(lock_);
  // Left holds nth - 1: nth = 3 lets two matching calls through and fails the third, while nth = 1
  // gives Left 0 and fails the first.
  faults_.push_back({std::string(call), kind, std::move(message), nth - 1, once});
}

void CFaultyRecord::Heal() {
  std::lock_guard guard(lock_);
  faults_.clear();
}

void CFaultyRecord::OnCall(std::function<void(std::string_view)> hook) {
  std::lock_guard guard(lock_);
  hook_ = std::move(hook);
}

bool CFaultyRecord::NeedsRecovery() const {
  std::lock_guard guard(lock_);
  // A wrapped record that needs recovery on its own still reports it, even when lost_ is false.
  return lost_ || real_->NeedsRecovery();
}

Result<void> CFaultyRecord::Reach(std::string_view call) {
  // The hook is copied under the lock and run after it is released, so a hook may call Fail, Heal
  // or OnCall without blocking on the non-recursive lock_.
  std::function<void(std::string_view)> hook;
  {
    std::lock_guard guard(lock_);
    hook = hook_;
  }
  if (hook) hook(call);
  std::lock_guard guard(lock_);
  // Faults are checked in the order they were set. A fault still counting down uses up one skip
  // and the search goes on, so a later fault can fail this same call while an earlier one only
  // counts it.
  for (auto fault = faults_.begin(); fault != faults_.end(); ++fault) {
    if (fault->Call != call && fault->Call != kEveryCall) continue;
    if (fault->Left > 0) {
      --fault->Left;
      continue;
    }
    // The error is copied out before the erase, which invalidates `fault`. A fault that is not
    // Once stays in the list with Left at 0 and so fails every later matching call.
    RecordError error{fault->Kind, fault->Message};
    if (fault->Once) faults_.erase(fault);
    if (error.Kind == ErrorKind::Unreachable) lost_ = true;
    return error;
  }
  return {};
}

template <typename Call>
auto CFaultyRecord::Pass(std::string_view name, Call call) -> decltype(call()) {
  // A fault's error becomes the call's own result type, and the lambda never runs, so the wrapped
  // record sees nothing of a failed call.
  if (auto reached = Reach(name); !reached) return reached.error();
  return call();
}

Result<std::vector<JobRow>> CFaultyRecord::MarkInterruptedJobs() {
  auto marked = Pass("MarkInterruptedJobs", [&] { return real_->MarkInterruptedJobs(); });
  // Only a MarkInterruptedJobs that passed Reach and succeeded clears lost_; a faulted one returns
  // before the wrapped record is asked and leaves lost_ set.
  if (marked) {
    std::lock_guard guard(lock_);
    lost_ = false;
  }
  return marked;
}

// Each forwarding method hands Reach its own name, the same string a test gives Fail; a call is
// only failed by faults set under that name or kEveryCall.
Result<int64_t> CFaultyRecord::BeginWriteJob(const std::vector<NewValue>& values, std::string_view operatorId) {
  return Pass("BeginWriteJob", [&] { return real_->BeginWriteJob(values, operatorId); });
}

Result<int64_t> CFaultyRecord::BeginReadJob(std::string_view operatorId) {
  return Pass("BeginReadJob", [&] { return real_->BeginReadJob(operatorId); });
}

Result<void> CFaultyRecord::MarkWritten(int64_t job, ItemId item) {
  return Pass("MarkWritten", [&] { return real_->MarkWritten(job, item); });
}

Result<void> CFaultyRecord::SetValueNote(int64_t job, ItemId item, ValueNote note) {
  return Pass("SetValueNote", [&] { return real_->SetValueNote(job, item, note); });
}

Result<void> CFaultyRecord::FinishJob(int64_t job, JobResult result, int64_t elapsedMs, std::string_view detail,
                                      uint32_t keptItems) {
  return Pass("FinishJob", [&] { return real_->FinishJob(job, result, elapsedMs, detail, keptItems); });
}

Result<std::optional<IssuedHolder>> CFaultyRecord::FindIssued(ItemId item, std::string_view value) {
  return Pass("FindIssued", [&] { return real_->FindIssued(item, value); });
}

Result<std::optional<RecoveryMatch>> CFaultyRecord::FindInterruptedMatch(const DeviceValues& device) {
  return Pass("FindInterruptedMatch", [&] { return real_->FindInterruptedMatch(device); });
}

Result<void> CFaultyRecord::CompleteRecovered(int64_t job) {
  return Pass("CompleteRecovered", [&] { return real_->CompleteRecovered(job); });
}

Result<void> CFaultyRecord::ResumeInterrupted(int64_t job) {
  return Pass("ResumeInterrupted", [&] { return real_->ResumeInterrupted(job); });
}

Result<Counters> CFaultyRecord::ReadCounters(CounterScope scope) {
  return Pass("ReadCounters", [&] { return real_->ReadCounters(scope); });
}

Result<void> CFaultyRecord::ResetCounters() {
  return Pass("ResetCounters", [&] { return real_->ResetCounters(); });
}

Result<std::vector<JobRow>> CFaultyRecord::ListJobs(const JobQuery& query) {
  return Pass("ListJobs", [&] { return real_->ListJobs(query); });
}

Result<std::vector<JobRow>> CFaultyRecord::SearchJobs(std::string_view text, int limit) {
  return Pass("SearchJobs", [&] { return real_->SearchJobs(text, limit); });
}

Result<RecordSummary> CFaultyRecord::ReadSummary() {
  return Pass("ReadSummary", [&] { return real_->ReadSummary(); });
}

Result<std::vector<std::string>> CFaultyRecord::CheckIntegrity(CheckDepth depth) {
  return Pass("CheckIntegrity", [&] { return real_->CheckIntegrity(depth); });
}

Result<std::vector<PoolRange>> CFaultyRecord::ReadPool() {
  return Pass("ReadPool", [&] { return real_->ReadPool(); });
}

Result<void> CFaultyRecord::SetPoolRange(ItemId item, std::string_view start, std::string_view end) {
  return Pass("SetPoolRange", [&] { return real_->SetPoolRange(item, start, end); });
}

Result<std::vector<PoolValue>> CFaultyRecord::TakeFromPool(const std::vector<ItemId>& items) {
  return Pass("TakeFromPool", [&] { return real_->TakeFromPool(items); });
}

Result<void> CFaultyRecord::ReturnHeldValues() {
  return Pass("ReturnHeldValues", [&] { return real_->ReturnHeldValues(); });
}

Result<AuditEntry> CFaultyRecord::AppendAudit(const AuditEvent& event) {
  return Pass("AppendAudit", [&] { return real_->AppendAudit(event); });
}

Result<std::vector<AuditEntry>> CFaultyRecord::ListAudit(const AuditQuery& query) {
  return Pass("ListAudit", [&] { return real_->ListAudit(query); });
}

Result<std::vector<std::string>> CFaultyRecord::VerifyAudit(const std::optional<std::string>& station) {
  return Pass("VerifyAudit", [&] { return real_->VerifyAudit(station); });
}
// PrintLabels and ReportTo go straight to the wrapped record: no hook runs and no fault can stop
// them.
void CFaultyRecord::PrintLabels(bool on) { real_->PrintLabels(on); }

Result<std::vector<PendingLabel>> CFaultyRecord::ListPendingLabels(int limit) {
  return Pass("ListPendingLabels", [&] { return real_->ListPendingLabels(limit); });
}

Result<void> CFaultyRecord::MarkLabel(int64_t label, LabelState state, std::string_view detail) {
  return Pass("MarkLabel", [&] { return real_->MarkLabel(label, state, detail); });
}

Result<std::optional<LabelStatus>> CFaultyRecord::LabelOf(int64_t job) {
  return Pass("LabelOf", [&] { return real_->LabelOf(job); });
}

void CFaultyRecord::ReportTo(std::optional<std::string> endpoint) { real_->ReportTo(std::move(endpoint)); }

Result<std::vector<PendingReport>> CFaultyRecord::ListPendingReports(std::string_view endpoint, int limit) {
  return Pass("ListPendingReports", [&] { return real_->ListPendingReports(endpoint, limit); });
}

Result<void> CFaultyRecord::MarkReport(int64_t job, std::string_view endpoint, DeliveryState state,
                                       std::string_view answer, std::string_view nextAttempt) {
  return Pass("MarkReport", [&] { return real_->MarkReport(job, endpoint, state, answer, nextAttempt); });
}

Result<void> CFaultyRecord::MarkReports(std::string_view endpoint, const std::vector<ReportMark>& marks) {
  return Pass("MarkReports", [&] { return real_->MarkReports(endpoint, marks); });
}

Result<void> CFaultyRecord::RetryReport(int64_t job, const std::optional<std::string>& endpoint) {
  return Pass("RetryReport", [&] { return real_->RetryReport(job, endpoint); });
}

Result<std::vector<ReportDelivery>> CFaultyRecord::ListReports(const ReportQuery& query) {
  return Pass("ListReports", [&] { return real_->ListReports(query); });
}

Result<std::vector<ReportDelivery>> CFaultyRecord::ReportsOf(int64_t job) {
  return Pass("ReportsOf", [&] { return real_->ReportsOf(job); });
}

Result<std::vector<ReportDelivery>> CFaultyRecord::ReportsOfJobs(const std::vector<int64_t>& jobs) {
  return Pass("ReportsOfJobs", [&] { return real_->ReportsOfJobs(jobs); });
}

Result<ReportBacklog> CFaultyRecord::CountReports(std::string_view endpoint) {
  return Pass("CountReports", [&] { return real_->CountReports(endpoint); });
}
