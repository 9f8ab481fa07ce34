/*
 * Wraps an owned production record so that each call it forwards first crosses a boundary on a
 * borrowed CCallBoundaries, turning the record's call sequence into countable stopping points. The
 * const accessors, PrintLabels and ReportTo forward straight to the real record and never cross.
 * Only FinishJob crosses both before and after its call. Beyond the owned record and the borrowed
 * boundaries the wrapper holds no state, so its behaviour is the real record's plus the crossings.
 */
#pragma once

#include <memory>

#include "crash/CallBoundaries.h"
#include "record/ProductionRecord.h"

// A production record with a boundary before every call that reaches the database,
// forwarding each call to the real record it owns: where the crash test stops a job dead.
// A job's result has a boundary after it too, the job's last durable step: what follows it
// (the settings' save) is no call of either kind. Threads as the real record.
class CStoppingRecord : public record::CProductionRecord {
 public:
  // Takes ownership of real, which must not be null because Next and the accessors dereference it
  // with no check. The boundaries are borrowed and must outlive this object.
  CStoppingRecord(std::unique_ptr<record::CProductionRecord> real, CCallBoundaries& boundaries)
      : real_(std::move(real)), boundaries_(boundaries) {}

  // The const accessors forward directly and cross no boundary, so querying them never shifts a
  // stop.
  const std::string& Station() const override { return real_->Station(); }
  bool Writable() const override { return real_->Writable(); }
  bool HasPool() const override { return real_->HasPool(); }
  bool NeedsRecovery() const override { return real_->NeedsRecovery(); }

  record::Result<std::vector<record::JobRow>> MarkInterruptedJobs() override;
  record::Result<int64_t> BeginWriteJob(const std::vector<record::NewValue>& values,
                                        std::string_view operatorId) override;
  // The using declarations that follow keep the base class's other BeginReadJob and BeginWriteJob
  // overloads visible; overriding one signature would otherwise hide them.
  record::Result<int64_t> BeginReadJob(std::string_view operatorId) override;
  using record::CProductionRecord::BeginReadJob;
  using record::CProductionRecord::BeginWriteJob;
  record::Result<void> MarkWritten(int64_t job, ItemId item) override;
  record::Result<void> SetValueNote(int64_t job, ItemId item, record::ValueNote note) override;
  using CProductionRecord::FinishJob;
  // The using declaration just above does the same for FinishJob. This override is the only one
  // that crosses twice.
  record::Result<void> FinishJob(int64_t job, record::JobResult result, int64_t elapsedMs, std::string_view detail,
                                 uint32_t keptItems) override;
  record::Result<std::optional<record::IssuedHolder>> FindIssued(ItemId item, std::string_view value) override;
  record::Result<std::optional<record::RecoveryMatch>> FindInterruptedMatch(
      const record::DeviceValues& device) override;
  record::Result<void> CompleteRecovered(int64_t job) override;
  record::Result<void> ResumeInterrupted(int64_t job) override;
  record::Result<record::Counters> ReadCounters(record::CounterScope scope) override;
  record::Result<void> ResetCounters() override;
  record::Result<std::vector<record::JobRow>> ListJobs(const record::JobQuery& query) override;
  record::Result<std::vector<record::JobRow>> SearchJobs(std::string_view text, int limit) override;
  record::Result<record::RecordSummary> ReadSummary() override;
  record::Result<std::vector<record::PoolRange>> ReadPool() override;
  record::Result<void> SetPoolRange(ItemId item, std::string_view start, std::string_view end) override;
  record::Result<std::vector<record::PoolValue>> TakeFromPool(const std::vector<ItemId>& items) override;
  record::Result<void> ReturnHeldValues() override;
  record::Result<std::vector<std::string>> CheckIntegrity(record::CheckDepth depth) override;
  record::Result<record::AuditEntry> AppendAudit(const record::AuditEvent& event) override;
  record::Result<std::vector<record::AuditEntry>> ListAudit(const record::AuditQuery& query) override;
  record::Result<std::vector<std::string>> VerifyAudit(const std::optional<std::string>& station) override;
  // PrintLabels and ReportTo forward with no boundary, unlike every other call here that reaches
  // the record.
  void PrintLabels(bool on) override;
  record::Result<std::vector<record::PendingLabel>> ListPendingLabels(int limit) override;
  record::Result<void> MarkLabel(int64_t label, record::LabelState state, std::string_view detail) override;
  record::Result<std::optional<record::LabelStatus>> LabelOf(int64_t job) override;
  void ReportTo(std::optional<std::string> endpoint) override;
  // Each reporting call crosses one boundary through Next, whether it lists, marks or counts.
  record::Result<std::vector<record::PendingReport>> ListPendingReports(std::string_view endpoint, int limit) override;
  record::Result<void> MarkReport(int64_t job, std::string_view endpoint, record::DeliveryState state,
                                  std::string_view answer, std::string_view nextAttempt) override;
  record::Result<void> MarkReports(std::string_view endpoint, const std::vector<record::ReportMark>& marks) override;
  record::Result<void> RetryReport(int64_t job, const std::optional<std::string>& endpoint) override;
  record::Result<std::vector<record::ReportDelivery>> ListReports(const record::ReportQuery& query) override;
  record::Result<std::vector<record::ReportDelivery>> ReportsOf(int64_t job) override;
  record::Result<std::vector<record::ReportDelivery>> ReportsOfJobs(const std::vector<int64_t>& jobs) override;
  record::Result<record::ReportBacklog> CountReports(std::string_view endpoint) override;

 private:
  // The real record, after the boundary before the call.
  record::CProductionRecord& Next();

  // Owned by the wrapper and destroyed with it.
  std::unique_ptr<record::CProductionRecord> real_;
  // A reference, so it cannot be reseated; whoever owns the boundaries must keep them alive for
  // the wrapper's whole lifetime.
  CCallBoundaries& boundaries_;
};
