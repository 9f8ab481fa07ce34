#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "record/ProductionRecord.h"

struct sqlite3;

namespace record {

class CSqliteReadOnlyFile;
class CSqliteStatement;

// The production record in one SQLite file: WAL journal, synchronous=FULL (a commit is on the
// disk when it returns), a busy timeout, one connection used under the object's lock.
class CSqliteRecord : public CProductionRecord {
 public:
  // Opens or creates the file; see OpenProductionRecord for the failures.
  static OpenResult Open(const std::string& path, const std::string& station, OpenMode mode);
  ~CSqliteRecord() override;

  const std::string& Station() const override { return station_; }
  bool Writable() const override { return writable_; }

  Result<std::vector<JobRow>> MarkInterruptedJobs() override;
  Result<int64_t> BeginWriteJob(const std::vector<NewValue>& values, std::string_view operatorId) override;
  Result<int64_t> BeginReadJob(std::string_view operatorId) override;
  using CProductionRecord::BeginReadJob;
  using CProductionRecord::BeginWriteJob;
  Result<void> MarkWritten(int64_t job, ItemId item) override;
  Result<void> SetValueNote(int64_t job, ItemId item, ValueNote note) override;
  using CProductionRecord::FinishJob;
  Result<void> FinishJob(int64_t job, JobResult result, int64_t elapsedMs, std::string_view detail,
                         uint32_t keptItems) override;
  Result<std::optional<IssuedHolder>> FindIssued(ItemId item, std::string_view value) override;
  Result<std::optional<RecoveryMatch>> FindInterruptedMatch(const DeviceValues& device) override;
  Result<void> CompleteRecovered(int64_t job) override;
  Result<void> ResumeInterrupted(int64_t job) override;
  Result<Counters> ReadCounters(CounterScope scope) override;
  Result<void> ResetCounters() override;
  Result<std::vector<JobRow>> ListJobs(const JobQuery& query) override;
  Result<std::vector<JobRow>> SearchJobs(std::string_view text, int limit) override;
  Result<RecordSummary> ReadSummary() override;
  Result<std::vector<std::string>> CheckIntegrity(CheckDepth depth) override;
  bool HasPool() const override { return false; }
  Result<std::vector<PoolRange>> ReadPool() override;
  Result<void> SetPoolRange(ItemId item, std::string_view start, std::string_view end) override;
  Result<std::vector<PoolValue>> TakeFromPool(const std::vector<ItemId>& items) override;
  Result<void> ReturnHeldValues() override;
  Result<AuditEntry> AppendAudit(const AuditEvent& event) override;
  Result<std::vector<AuditEntry>> ListAudit(const AuditQuery& query) override;
  Result<std::vector<std::string>> VerifyAudit(const std::optional<std::string>& station) override;
  bool NeedsRecovery() const override;
  void PrintLabels(bool on) override;
  Result<std::vector<PendingLabel>> ListPendingLabels(int limit) override;
  Result<void> MarkLabel(int64_t label, LabelState state, std::string_view detail) override;
  Result<std::optional<LabelStatus>> LabelOf(int64_t job) override;
  void ReportTo(std::optional<std::string> endpoint) override;
  Result<std::vector<PendingReport>> ListPendingReports(std::string_view endpoint, int limit) override;
  Result<void> MarkReport(int64_t job, std::string_view endpoint, DeliveryState state, std::string_view answer,
                          std::string_view nextAttempt) override;
  Result<void> MarkReports(std::string_view endpoint, const std::vector<ReportMark>& marks) override;
  Result<void> RetryReport(int64_t job, const std::optional<std::string>& endpoint) override;
  Result<std::vector<ReportDelivery>> ListReports(const ReportQuery& query) override;
  Result<std::vector<ReportDelivery>> ReportsOf(int64_t job) override;
  Result<std::vector<ReportDelivery>> ReportsOfJobs(const std::vector<int64_t>& jobs) override;
  Result<ReportBacklog> CountReports(std::string_view endpoint) override;

 private:
  // Writable unless `readOnlyFile` (how the file was opened read-only) is given.
  CSqliteRecord(sqlite3* db, std::string path, std::string station, std::unique_ptr<CSqliteReadOnlyFile> readOnlyFile);
  // Takes the file for this process alone (see OpenProductionRecord); a message when
  // another process has it.
  std::string TakeSession();

  // The helpers below run under the lock, inside the caller's transaction where there is one.
  // Those returning a bool leave the reason in the connection, for Fail to read.
  // The connection's last error, its kind from SQLite's code, after `what`.
  [[nodiscard]] RecordError Fail(std::string_view what) const;
  [[nodiscard]] RecordError FailWith(ErrorKind kind, std::string_view message) const;
  [[nodiscard]] Result<void> CheckWritable() const;
  // CheckWritable, and no job's result is waiting for a recovery.
  [[nodiscard]] Result<void> ReadyToWrite() const;
  // Makes `value` issued to `job`, or says who holds it.
  [[nodiscard]] Result<void> Issue(int64_t job, const NewValue& value);
  [[nodiscard]] bool ReleaseValues(const JobRow& row, JobResult result, uint32_t keptItems);
  [[nodiscard]] bool BeginJob(JobKind kind, std::string_view operatorId, int64_t& job);
  [[nodiscard]] bool InsertValue(int64_t job, const NewValue& value);
  [[nodiscard]] Result<void> UpdateValue(int64_t job, ItemId item, std::string_view sql, std::string_view text);
  [[nodiscard]] bool LoadJob(int64_t job, JobRow& row);
  // Adds the jobs of a JobsWithValuesSql statement to `rows`, running it to its end.
  [[nodiscard]] bool LoadJobs(CSqliteStatement& jobs, std::vector<JobRow>& rows);
  // Counts a job's new result on the counters of the job's station (write jobs only).
  [[nodiscard]] bool CountResult(const JobRow& row, JobResult result);
  [[nodiscard]] bool SetResult(int64_t job, JobResult result, std::optional<int64_t> elapsedMs, std::string_view detail,
                               bool finished);
  // The job, when it is an interrupted write job.
  [[nodiscard]] Result<JobRow> InterruptedJob(int64_t job);
  [[nodiscard]] RecordError NoPool() const;
  // Adds `event` as the station's next audit row inside the caller's transaction.
  [[nodiscard]] Result<AuditEntry> ChainAudit(const AuditEvent& event);
  // Adds the passed write job's pending label when labels are on.
  [[nodiscard]] bool AddLabel(const JobRow& row, JobResult result);
  // Adds the job's pending report when the station reports to an endpoint; after its result.
  [[nodiscard]] bool AddReport(int64_t job);
  // Runs `mark` (kMarkReportSql) for one report; Refused when it is not pending.
  [[nodiscard]] Result<void> MarkOneReport(CSqliteStatement& mark, std::string_view endpoint, const ReportMark& report,
                                           std::string_view now);
  // The reports a statement of kReportColumnsSql yields, run to its end.
  [[nodiscard]] bool LoadReports(CSqliteStatement& reports, std::vector<ReportDelivery>& rows);

  sqlite3* db_;
  // Outlives the connection (closed in the destructor's body): it may own the copy read.
  const std::unique_ptr<CSqliteReadOnlyFile> readOnlyFile_;
  const std::string path_;
  const std::string station_;
  const bool writable_;
  int sessionFile_ = -1;  // an open descriptor of the file, flock()ed while the record is open
  mutable std::mutex mutex_;
  bool needsRecovery_ = false;
  bool printsLabels_ = false;
  std::optional<std::string> reportTo_;
};

}  // namespace record
