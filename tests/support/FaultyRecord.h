#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "record/ProductionRecord.h"

// A production record that passes every call to the record it wraps and fails the calls a
// test names, so that the rules stay in the wrapped record and a test only chooses where
// trouble strikes. A failed call does not reach the wrapped record: it changes nothing, as a
// call that fails never does. A failure of kind Unreachable also makes the record need
// recovery (as a lost server does) until a MarkInterruptedJobs that is let through
// succeeds. Callable from any thread.
class CFaultyRecord : public record::CProductionRecord {
 public:
  // Every call name, for Fail.
  static constexpr std::string_view kEveryCall = "*";

  explicit CFaultyRecord(std::unique_ptr<record::CProductionRecord> real);

  // From now on fails the `nth` call named `call` (such as "TakeFromPool", or kEveryCall)
  // and, unless `once`, every such call after it, with `kind` and `message`. Faults add up;
  // a call fails with the first one set that applies.
  void Fail(std::string_view call, record::ErrorKind kind, std::string message, int nth = 1, bool once = false);
  // Drops every fault: calls reach the wrapped record again.
  void Heal();
  // Runs at the start of every call with the call's name, before a fault applies and outside
  // the record's lock: to note the calls, or to set a fault at a chosen step.
  void OnCall(std::function<void(std::string_view call)> hook);

  const std::string& Station() const override { return real_->Station(); }
  bool Writable() const override { return real_->Writable(); }
  bool HasPool() const override { return real_->HasPool(); }
  bool NeedsRecovery() const override;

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
  record::Result<std::vector<record::ReportDelivery>> ReportsOfJobs(const std::vector<int64_t>& jobs) override;
  record::Result<record::ReportBacklog> CountReports(std::string_view endpoint) override;

 private:
  struct Fault {
    std::string Call;
    record::ErrorKind Kind;
    std::string Message;
    int Left;  // calls to let through before the first that fails
    bool Once;
  };

  // The call's start: runs the hook, then the failure the faults give this call, if any.
  [[nodiscard]] record::Result<void> Reach(std::string_view call);
  // The fault's failure, else the wrapped record's answer.
  template <typename Call>
  auto Pass(std::string_view name, Call call) -> decltype(call());

  const std::unique_ptr<record::CProductionRecord> real_;
  mutable std::mutex lock_;
  std::function<void(std::string_view)> hook_;
  std::vector<Fault> faults_;
  bool lost_ = false;  // an Unreachable failure was given and no recovery succeeded since
};
