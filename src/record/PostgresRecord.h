#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "record/PostgresQuery.h"
#include "record/ProductionRecord.h"

namespace record {

class CPostgresTransaction;

// The production record on a PostgreSQL server, shared by the stations of a line, with the
// line's identity pool. One connection used under the object's lock. A lost connection fails
// the call that finds it and sets NeedsRecovery; the next call reconnects, with the lock
// released while it waits for the server. A call on a thread that may not wait (see
// ServerWaits.h) never reconnects itself nor waits for a reconnection: it fails at once
// and leaves the reconnection to a thread of the record's own. Until
// MarkInterruptedJobs has run on the new connection every other writing call but
// ReturnHeldValues is refused: a job whose result may not have reached the server must
// become interrupted, never be finished twice.
class CPostgresRecord : public CProductionRecord {
 public:
  // Connects to the server named by `uri` (libpq's URI syntax; a password comes from the
  // password file); see OpenProductionRecord for the failures.
  static OpenResult Open(const std::string& uri, const std::string& station, OpenMode mode);
  ~CPostgresRecord() override;

  const std::string& Station() const override { return station_; }
  bool Writable() const override { return writable_; }
  std::vector<std::string> Cautions() const override { return cautions_; }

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
  bool HasPool() const override { return true; }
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
  CPostgresRecord(pg_conn* connection, std::string shownLocation, std::string station, bool writable);

  // The helpers below run under the lock, inside the caller's transaction where there is one,
  // and return their failure, which the call passes on.
  // Reconnects when the connection was lost; the failure when it cannot, or when the calling
  // thread may not wait for the server while it is away.
  [[nodiscard]] Result<void> Connect();
  // Waits for the server with the lock released; reconnecting_ is set by the caller and
  // keeps every other call off the connection meanwhile.
  [[nodiscard]] Result<void> Reconnect();
  // Starts a reconnection on the record's own thread and fails the call, saying so.
  [[nodiscard]] Result<void> ReconnectElsewhere();
  [[nodiscard]] Result<void> ReadyToRead() { return Connect(); }
  // Connect, after the checks of a writing call: the record is writable and, unless the call
  // is part of the recovery, recovered from a lost connection.
  [[nodiscard]] Result<void> ReadyToWrite(bool duringRecovery = false);
  // The session settings, again after every reconnection.
  [[nodiscard]] Result<void> SetUpSession();
  // Takes this station's session lock (see OpenProductionRecord), on a first connection and
  // again on every new one; a Conflict when another live station holds it.
  [[nodiscard]] Result<void> TakeStationSession();
  // Marks the jobs without a result of `station` interrupted, adding them to `marked`, and
  // gives back the values it holds without a job.
  [[nodiscard]] Result<void> RecoverStation(const std::string& station, std::vector<JobRow>& marked);
  // Recovers every other station that has running jobs or held values and no session.
  [[nodiscard]] Result<void> RecoverOrphans(std::vector<JobRow>& marked);
  // Takes the right to send the reports to `endpoint` of this station and of every station
  // without a session that has some pending, giving back first the other stations' it held
  // (see ListPendingReports). A Conflict while another station still sends this one's.
  [[nodiscard]] Result<void> ClaimReports(std::string_view endpoint);
  // The failure of the query (or of the connection when it is lost, which sets NeedsRecovery)
  // after `what`; those of a transaction and the given one, naming the server.
  [[nodiscard]] RecordError Failure(std::string_view what, const CPostgresQuery& query);
  [[nodiscard]] RecordError Failure(std::string_view what, const CPostgresTransaction& transaction);
  [[nodiscard]] RecordError Failure(ErrorKind kind, std::string_view message) const;
  // The connection is gone: sets NeedsRecovery; `what` may be empty.
  [[nodiscard]] RecordError LostFailure(std::string_view what);
  // The query ran and returned `rows` rows; else the failure, saying how many rows were
  // expected and how many came.
  [[nodiscard]] Result<void> CheckRows(std::string_view what, const CPostgresQuery& query, int rows);
  // Runs the statement; its failure after `what`.
  [[nodiscard]] Result<void> Execute(std::string_view what, std::string_view sql, const PgParams& params = {});
  // The new job's id.
  [[nodiscard]] Result<int64_t> BeginJob(JobKind kind, std::string_view operatorId);
  [[nodiscard]] Result<void> UpdateValue(int64_t job, ItemId item, std::string_view sql, std::string_view text);
  // The job with its values, or a row with Id 0 when there is no such job.
  [[nodiscard]] Result<JobRow> LoadJob(int64_t job);
  // Runs kMarkReportSql for one report; Refused when it is not pending.
  [[nodiscard]] Result<void> MarkOneReport(std::string_view endpoint, const ReportMark& report, const std::string& now);
  [[nodiscard]] Result<void> CountResult(const JobRow& row, JobResult result);
  [[nodiscard]] Result<void> SetResult(int64_t job, JobResult result, std::optional<int64_t> elapsedMs,
                                       std::string_view detail, bool finished);
  [[nodiscard]] Result<void> GiveBackHeldValues(const std::string& station);
  // The job, locked until the transaction ends; Refused unless it is an interrupted write job.
  [[nodiscard]] Result<JobRow> InterruptedJob(int64_t job);
  // A Conflict when a value of the range is issued or held.
  [[nodiscard]] Result<void> RangeIsFree(ItemId item, const std::string& start, int64_t size);
  // Adds the station's next audit row inside the caller's transaction, its head row locked
  // until that transaction ends.
  [[nodiscard]] Result<AuditEntry> ChainAudit(const AuditEvent& event);
  // A writing call that may run while a recovery is owed (it changes no job): connected and writable.
  [[nodiscard]] Result<void> ReadyToUpdate();
  // The reports a query of kReportColumnsSql returned, or its failure after `what`.
  [[nodiscard]] Result<std::vector<ReportDelivery>> ReportsFrom(std::string_view what, const CPostgresQuery& query);
  // SetPoolRange inside its transaction, once the range is checked.
  [[nodiscard]] Result<void> ReplaceRange(ItemId item, const std::string& start, const std::string& end, int64_t size);

  pg_conn* connection_;
  const std::string shownLocation_;  // the URI without a password
  const std::string station_;
  const bool writable_;
  std::vector<std::string> cautions_;  // set once by Open
  mutable std::mutex mutex_;
  bool needsRecovery_ = false;
  bool printsLabels_ = false;
  std::optional<std::string> reportTo_;
  bool hasSession_ = false;                  // the station's session lock was taken once: take it again on reconnecting
  bool sessionLost_ = false;                 // connected again, but the session lock is not taken yet
  bool reconnecting_ = false;                // the connection is being reset, without the lock
  std::condition_variable_any reconnected_;  // reconnecting_ went false
  std::thread reconnector_;                  // reconnects for threads that may not wait
};

}  // namespace record
