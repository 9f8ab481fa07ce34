#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "record/ProductionRecord.h"

// A production record with the line's identity pool, for the engine's tests: a file
// record holds the jobs, and the pool lives in memory with the rules a shared record keeps
// (values held for this one station until a job begins with them or they are given back;
// a failed or stopped job gives its pooled values back; given-back values come first). A
// real shared record would keep these rules in one place, but a server per test program
// costs the engine's tests far more time than they take; faults come from a CFaultyRecord
// around this one. Callable from any thread.
class CPoolRecord : public record::CProductionRecord {
 public:
  // The file record at `path` (created when missing) with an empty pool; null when the file
  // does not open, with the reason in `error`.
  static std::unique_ptr<CPoolRecord> Open(const std::string& path, const std::string& station, std::string& error);

  // Values taken and held for this station without a job, in all items.
  size_t HeldCount();

  const std::string& Station() const override { return Inner->Station(); }
  bool Writable() const override { return Inner->Writable(); }

  record::Result<std::vector<record::JobRow>> MarkInterruptedJobs() override;
  record::Result<int64_t> BeginWriteJob(const std::vector<record::NewValue>& values,
                                        std::string_view operatorId) override;
  record::Result<int64_t> BeginReadJob(std::string_view operatorId) override;
  using record::CProductionRecord::BeginReadJob;
  using record::CProductionRecord::BeginWriteJob;
  record::Result<void> MarkWritten(int64_t job, ItemId item) override;
  record::Result<void> SetValueNote(int64_t job, ItemId item, record::ValueNote note) override;
  using record::CProductionRecord::FinishJob;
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
  record::Result<std::vector<std::string>> CheckIntegrity(record::CheckDepth depth) override;

  bool HasPool() const override { return true; }
  record::Result<std::vector<record::PoolRange>> ReadPool() override;
  record::Result<void> SetPoolRange(ItemId item, std::string_view start, std::string_view end) override;
  record::Result<std::vector<record::PoolValue>> TakeFromPool(const std::vector<ItemId>& items) override;
  record::Result<void> ReturnHeldValues() override;
  record::Result<record::AuditEntry> AppendAudit(const record::AuditEvent& event) override;
  record::Result<std::vector<record::AuditEntry>> ListAudit(const record::AuditQuery& query) override;
  record::Result<std::vector<std::string>> VerifyAudit(const std::optional<std::string>& station) override;
  void PrintLabels(bool on) override;
  record::Result<std::vector<record::PendingLabel>> ListPendingLabels(int limit) override;
  record::Result<void> MarkLabel(int64_t label, record::LabelState state, std::string_view detail) override;
  record::Result<std::optional<record::LabelStatus>> LabelOf(int64_t job) override;
  void ReportTo(std::optional<std::string> endpoint) override;
  record::Result<std::vector<record::PendingReport>> ListPendingReports(std::string_view endpoint, int limit) override;
  record::Result<void> MarkReport(int64_t job, std::string_view endpoint, record::DeliveryState state,
                                  std::string_view answer, std::string_view nextAttempt) override;
  record::Result<void> MarkReports(std::string_view endpoint, const std::vector<record::ReportMark>& marks) override;
  record::Result<void> RetryReport(int64_t job, const std::optional<std::string>& endpoint) override;
  record::Result<std::vector<record::ReportDelivery>> ListReports(const record::ReportQuery& query) override;
  record::Result<std::vector<record::ReportDelivery>> ReportsOf(int64_t job) override;
  record::Result<record::ReportBacklog> CountReports(std::string_view endpoint) override;
  bool NeedsRecovery() const override { return Inner->NeedsRecovery(); }

 private:
  struct Range {
    std::string Start, End;  // normal form
    int64_t Size = 0;
    int64_t Taken = 0;
    std::deque<std::string> Returned;
  };
  struct PooledValue {
    ItemId Item;
    std::string Value;
  };

  explicit CPoolRecord(std::unique_ptr<record::CProductionRecord> inner);

  // The value at the range's next position that no job holds as issued; Refused when used up.
  record::Result<std::string> NextFree(ItemId item, Range& range);
  void GiveBack(const PooledValue& value);
  std::string ValueAt(ItemId item, const Range& range, int64_t position) const;

  std::unique_ptr<record::CProductionRecord> Inner;
  mutable std::mutex Lock;
  std::map<ItemId, Range> Ranges;
  std::vector<PooledValue> Held;
  std::map<int64_t, std::vector<PooledValue>> JobPooled;    // of the running jobs
  std::map<int64_t, std::vector<PooledValue>> Interrupted;  // kept for good, unless the job runs again
};
