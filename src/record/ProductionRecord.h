#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/AuditTypes.h"
#include "record/RecordTypes.h"
#include "record/Result.h"

namespace record {

// The station's production record: every job with its result and the identity values it
// wrote, kept so that no value is ever issued to two devices.
//
// A value is issued while a job holds it: a job that passed, an interrupted one (the value
// may be on a device), or one still without a result. The database itself keeps one holder
// per item and value (a table of issued values, or a locked check in the transaction that
// reserves it), so no caller and no second station can commit one value to two holding
// jobs. A failed or stopped job gives its values up, to be offered again, except values
// it wrote again on purpose (rewrite, rework), those of a job resumed after an
// interruption, and those the station retires (FinishJob's keptItems).
//
// The order a write job keeps:
//   BeginWriteJob        the job row and all its values, state reserved, in one transaction
//                        on the disk when the call returns, before the first record write;
//   MarkWritten          per item, once the value was read back equal;
//   FinishJob            the result, on the disk when the call returns, before the job
//                        reports it.
// MarkWritten and SetValueNote do not wait for the disk themselves: the next durable step
// (the result) takes them there. A crash before loses them, which leaves the job interrupted
// with those values reserved: still issued, so nothing is lost that the guarantee needs.
// A job found without a result when the record is next opened died with its process:
// MarkInterruptedJobs makes it interrupted, and its values stay issued. A result that
// cannot be committed (a full disk, a lost server) leaves the record refusing every
// writing call until MarkInterruptedJobs ran (NeedsRecovery).
//
// A call that can fail changes nothing when it fails (the transaction rolled back). The calls
// return a Result that carries the failure's kind and message (full disk, read-only file, lost
// file or server, damaged file, a value held elsewhere). A write job must stop when a call
// fails: a station never writes identities it cannot record.
//
// Threads: an object may be used from any number of threads at once (the job thread and the
// window thread); each call runs alone under the object's lock. Calls are short (one
// statement or one transaction), except MarkInterruptedJobs on a record with many dead jobs.
class CProductionRecord {
 public:
  virtual ~CProductionRecord() = default;

  // The station this record writes jobs for and counts for.
  virtual const std::string& Station() const = 0;
  // False for a record opened read-only: every writing call fails.
  virtual bool Writable() const = 0;
  // What the station should warn about, found when the record was opened, though the record
  // works: a server reached over the network without verifying it. English, one each.
  virtual std::vector<std::string> Cautions() const { return {}; }

  // --- Start-up -----------------------------------------------------------------------
  // Marks every job without a result as interrupted (on a file record, every such job: one
  // process uses a file at a time; on a shared record, this station's) and returns them,
  // oldest first, with their values; on a shared record it also gives back the pooled
  // values this station holds without a job. Call once after opening, before the first
  // job, and again (it reconnects) whenever NeedsRecovery says so: until then a shared
  // record refuses every writing call but ReturnHeldValues.
  virtual Result<std::vector<JobRow>> MarkInterruptedJobs() = 0;

  // --- A job --------------------------------------------------------------------------
  // Starts a write job holding `values` (at most one per item; MAC items must be MACs in a
  // form NormalValue accepts, else nothing is stored and the call fails). The value is the new
  // job's id. Fails, storing nothing, when a value is issued to another job; a value noted
  // as a rewrite or a rework passes to this job from a holder that has a result, never
  // from a running one.
  // `operatorId` is who works the station (UTF-8, see JobRow::Operator), stored as given;
  // empty when nobody signed in.
  virtual Result<int64_t> BeginWriteJob(const std::vector<NewValue>& values, std::string_view operatorId) = 0;
  virtual Result<int64_t> BeginReadJob(std::string_view operatorId) = 0;
  Result<int64_t> BeginWriteJob(const std::vector<NewValue>& values) { return BeginWriteJob(values, {}); }
  Result<int64_t> BeginReadJob() { return BeginReadJob(std::string_view()); }
  // The item's value is on the device (read back equal). Fails for an item the job does not hold.
  virtual Result<void> MarkWritten(int64_t job, ItemId item) = 0;
  // Notes why a value was written again (see ValueNote). Fails for an item the job does not hold.
  virtual Result<void> SetValueNote(int64_t job, ItemId item, ValueNote note) = 0;
  // Gives a running job its result (not Interrupted) with the failing step's message text,
  // empty on a pass, and counts it. A failed or stopped job gives up its values (see
  // ReleasedItems) but those of `keptItems` (ItemInfo::Bit bits), which stay issued to it
  // for good. Fails for a job that already has a result.
  virtual Result<void> FinishJob(int64_t job, JobResult result, int64_t elapsedMs, std::string_view detail,
                                 uint32_t keptItems) = 0;
  Result<void> FinishJob(int64_t job, JobResult result, int64_t elapsedMs, std::string_view detail) {
    return FinishJob(job, result, elapsedMs, detail, 0);
  }

  // --- The guarantee ------------------------------------------------------------------
  // Whether `value` (any form, see NormalValue) is issued for `item`: empty when it is not,
  // else the one job that holds it.
  virtual Result<std::optional<IssuedHolder>> FindIssued(ItemId item, std::string_view value) = 0;

  // A device left attached across a crash: finds the interrupted job whose values the device
  // holds, all of them (match->Complete) or some; a complete match wins over a partial one,
  // more held values over fewer, newer over older. Empty when no interrupted job shares a
  // value with the device.
  virtual Result<std::optional<RecoveryMatch>> FindInterruptedMatch(const DeviceValues& device) = 0;
  // The device holds all the interrupted job's values: the job passed after all. It becomes
  // pass with the recovered mark, every value written, and is counted as passed.
  virtual Result<void> CompleteRecovered(int64_t job) = 0;
  // The device holds some of the values: the interrupted job runs again under its own id, so
  // the device is written with the same values and never a new set. The job is running again
  // (no result, recovered mark set, values as they were); go on with MarkWritten and
  // FinishJob. Its values stay reserved throughout: a crash now leaves it interrupted again.
  virtual Result<void> ResumeInterrupted(int64_t job) = 0;

  // --- The main window's counters ---------------------------------------------------------
  // Kept in the record itself, so a power cut never loses them.
  virtual Result<Counters> ReadCounters(CounterScope scope) = 0;
  // Sets this station's counters to zero.
  virtual Result<void> ResetCounters() = 0;

  // --- Browsing -----------------------------------------------------------------------
  // One page of jobs with their values (see JobQuery); never more than JobQuery::kMaxPage rows.
  virtual Result<std::vector<JobRow>> ListJobs(const JobQuery& query) = 0;
  // The jobs, newest first (at most `limit`, at most JobQuery::kMaxPage), that hold `text` as
  // the value of any item: taken as written and, when it reads as a MAC, in its normal form.
  // Spaces around `text` are ignored; an empty text finds nothing.
  virtual Result<std::vector<JobRow>> SearchJobs(std::string_view text, int limit) = 0;
  virtual Result<RecordSummary> ReadSummary() = 0;

  // --- Integrity ----------------------------------------------------------------------
  // Looks for damage that would make the record answer wrongly, above all call an issued
  // value free. A file: Quick compares the indexes the guarantee reads through with their
  // tables (a fraction of a second on 100,000 jobs), Full is SQLite's integrity check of
  // everything. A server: no value held by two holding jobs unless written again on
  // purpose (a rewrite or rework note), and Full also finds pooled values held by a
  // station that has no job. The value is the problems found (English, one each), empty
  // when the record is whole; fails when the check could not run.
  virtual Result<std::vector<std::string>> CheckIntegrity(CheckDepth depth) = 0;

  // --- The line's identity pool -------------------------------------------------------
  // Only a shared record (on a server) has one: on a file record every pool call fails
  // and says so. A value taken is held for this station until a write job begins with it
  // (BeginWriteJob with Pooled set, which fails for a value this station does not hold)
  // or ReturnHeldValues gives it back. A write job that fails or is stopped gives its
  // pooled values back with its result; a passed or interrupted one keeps them for good.
  // Given-back values are handed out before new positions.
  virtual bool HasPool() const = 0;
  // The ranges set, in item order.
  virtual Result<std::vector<PoolRange>> ReadPool() = 0;
  // Sets an item's range from `start` to `end` (any form NormalValue accepts), starting at
  // its first position. Refused when a value is malformed (ValueProblem) or counting up from
  // start never reaches end (RangeCount), a Conflict when any value of the range is issued or
  // held; given-back values outside the new range are dropped (they were never on a device
  // that passed). The change's audit row (old and new range) is written in the same
  // transaction: no range changes unrecorded.
  virtual Result<void> SetPoolRange(ItemId item, std::string_view start, std::string_view end) = 0;
  // Takes one value for every item of `items`, all or none, in one short transaction: no
  // two stations can take the same value. Passes over values the record holds as issued.
  // Refused when an item has no range set or its range is used up. The values, in the order
  // of `items`, are what the devices get: a range set with 15-digit IMEIs hands out each
  // with its check digit.
  virtual Result<std::vector<PoolValue>> TakeFromPool(const std::vector<ItemId>& items) = 0;
  // Gives back every value this station holds without a job.
  virtual Result<void> ReturnHeldValues() = 0;

  // --- The audit trail ------------------------------------------------------------------
  // Who did what at a station, one row per event, in a hash chain per station (see
  // AuditChain.h for what the chain shows and what it cannot).
  // Adds `event` as this station's next row, stamped now: the sequence and the chain are
  // taken from the station's head row inside one transaction (on a server under the head's
  // row lock, so two connections of one station never fork the chain). The value is the row
  // as stored. Fails on a record open for reading only; a recovery still owed does not stop
  // it (an engineer's unlock is worth recording all the same).
  virtual Result<AuditEntry> AppendAudit(const AuditEvent& event) = 0;
  // One page of the trail, newest first (see AuditQuery); never more than AuditQuery::kMaxPage.
  virtual Result<std::vector<AuditEntry>> ListAudit(const AuditQuery& query) = 0;
  // Checks the chains of every station, or of `station` alone: the problems found (English,
  // one each, see VerifyAuditChain), empty when the trail is whole; fails when it cannot
  // be read.
  virtual Result<std::vector<std::string>> VerifyAudit(const std::optional<std::string>& station) = 0;
  // --- Labels -------------------------------------------------------------------------
  // Whether this station prints a label for each unit that passed: while on, a write job's
  // pass (FinishJob, CompleteRecovered) adds the job's label, pending, in the transaction
  // that commits the result, so that a crash right after leaves the label to print after
  // the restart. Off when the record is opened.
  virtual void PrintLabels(bool on) = 0;
  // This station's pending labels, oldest first, at most `limit` (at most
  // JobQuery::kMaxPage), each with its job.
  virtual Result<std::vector<PendingLabel>> ListPendingLabels(int limit) = 0;
  // A label's new state after an attempt: Printed; Pending with the printer's answer (the
  // attempt is counted); Failed with why it cannot print; Reprinted once a label that
  // printed was printed again on request, with what the reprint said. Refused for a move
  // MayMarkLabel (RecordRules.h) does not allow.
  virtual Result<void> MarkLabel(int64_t label, LabelState state, std::string_view detail) = 0;
  // The job's label; empty when the job has none.
  virtual Result<std::optional<LabelStatus>> LabelOf(int64_t job) = 0;

  // --- Reports to the factory's systems (the outbox) -----------------------------------
  // While an endpoint is set, a write job's final result (FinishJob of any result,
  // CompleteRecovered) adds the job's report to that endpoint, pending, in the transaction
  // that commits the result: a job on record is a job that will be reported. None when
  // opened. Any thread.
  virtual void ReportTo(std::optional<std::string> endpoint) = 0;
  // This station's pending reports to `endpoint`, oldest job first, at most `limit` (at most
  // JobQuery::kMaxPage), whether due or not (the sender keeps the order and waits for the
  // first one's NextAttempt), each with its job. On a server shared by a line they include
  // those of stations without a session that this station took up (adopted): one station at
  // a time sends a station's reports, holding that right from this call until its next one,
  // and a station that comes back gets a Conflict until the one that took its reports up
  // lists again and hands them back.
  virtual Result<std::vector<PendingReport>> ListPendingReports(std::string_view endpoint, int limit) = 0;
  // The outcome of one try: Delivered with the answer; Pending with the error and the next
  // attempt (the try is counted; `nextAttempt` empty or a UTC text, see UtcTime.h); Failed
  // with the error (counted too: it did not deliver). Refused for a report not pending.
  virtual Result<void> MarkReport(int64_t job, std::string_view endpoint, DeliveryState state, std::string_view answer,
                                  std::string_view nextAttempt) = 0;
  // The outcomes of several tries to `endpoint`, each as MarkReport takes it, committed
  // together: all of them, or none when any is refused (a report not pending) or the record
  // fails. One durable commit for the lot, so that a sender draining a backlog does not wait
  // for the disk at every report.
  virtual Result<void> MarkReports(std::string_view endpoint, const std::vector<ReportMark>& marks) = 0;
  // An engineer's retry: a failed report of `job` (to every endpoint, or to `endpoint`)
  // becomes pending, due now; its attempts and last error stay. Refused when the job has no
  // failed report (to `endpoint`).
  virtual Result<void> RetryReport(int64_t job, const std::optional<std::string>& endpoint) = 0;
  // Reports for listing, newest job first (see ReportQuery), of every station unless the
  // query names one.
  virtual Result<std::vector<ReportDelivery>> ListReports(const ReportQuery& query) = 0;
  // Every report of `job` (one per endpoint, by endpoint name); empty when it has none.
  virtual Result<std::vector<ReportDelivery>> ReportsOf(int64_t job) = 0;
  // Every report of each of `jobs` in one read (a page of the record window), by job and then
  // endpoint; empty for none. Refused for more than JobQuery::kMaxPage jobs.
  virtual Result<std::vector<ReportDelivery>> ReportsOfJobs(const std::vector<int64_t>& jobs) = 0;
  // This station's pending and failed reports to `endpoint`.
  virtual Result<ReportBacklog> CountReports(std::string_view endpoint) = 0;

  // --- Recovery -------------------------------------------------------------------------
  // True once a job's result could not be committed (a full disk, a lost server
  // connection), until MarkInterruptedJobs ran again (on a new connection): the job may
  // have ended without its result reaching the record, and a station may still hold
  // pooled values. Every writing call but MarkInterruptedJobs and ReturnHeldValues fails
  // meanwhile.
  virtual bool NeedsRecovery() const = 0;

  // Every job the query selects, page by page (its Limit is the page size), until `visit`
  // returns false. Fails when a page cannot be read; rows visited before stay visited.
  Result<void> ForEachJob(JobQuery query, const std::function<bool(const JobRow&)>& visit);
};

enum class OpenMode {
  // Creates the file when missing, brings an older schema up to date.
  ReadWrite,
  // Never changes the file, nor creates one beside it where none is open: for reading tools.
  // The file must exist and be at this program's schema version.
  ReadOnly,
};

struct OpenResult {
  std::unique_ptr<CProductionRecord> Record;  // null when the record cannot be used
  std::string Error;                          // why, in English, naming the file
};

// Whether `location` names a PostgreSQL server (a postgresql:// or postgres:// URI)
// rather than a file.
bool IsServerLocation(std::string_view location);

// Opens the production record at `location`: a file name (UTF-8) or a PostgreSQL server's
// URI (libpq's syntax; a password comes from libpq's password file, and messages never show
// one). Any thread; the record is then usable from any thread. Failures: the folder is
// missing, the file cannot be created or written, it is not a production record or is
// damaged, the server cannot be reached or refuses, or a newer program wrote it (its
// schema version is above this program's). The first station to reach a new database
// creates the schema there, in one transaction.
// A record opened ReadWrite holds the station's session until it is destroyed: a file
// serves one station process at a time, and on a server one live connection per station
// name. A second one is refused with a message that says who holds it. A server's
// recovery (MarkInterruptedJobs) also recovers the jobs and held values of every station
// without a session (one renamed or gone), which JobRow::Station then names.
[[nodiscard]] OpenResult OpenProductionRecord(const std::string& location, const std::string& station,
                                              OpenMode mode = OpenMode::ReadWrite);

}  // namespace record
