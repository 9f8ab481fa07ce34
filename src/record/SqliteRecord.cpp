/*
 * Keeps a station's production record in one SQLite file. Open checks the path, the file's
 * identity and its version; a reader then stops, reading through a CSqliteReadOnlyFile. A writer
 * goes on to take the station lock, switch to WAL mode with full syncs and foreign keys, and
 * migrate the file. Entry points lock mutex_ and use helpers such as BeginJob, SetResult and
 * LoadJob, which do not lock. A result that fails to record sets needsRecovery_, which refuses
 * further writes until MarkInterruptedJobs has made unfinished jobs interrupted.
 */
#include "record/SqliteRecord.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>

#include "record/AuditChain.h"
#include "record/NewFile.h"
#include "record/RecordRules.h"
#include "record/SqliteCheck.h"
#include "record/SqliteReadOnlyFile.h"
#include "record/SqliteSchema.h"
#include "record/SqliteStatement.h"
#include "record/SqliteTransaction.h"
#include "record/StationLock.h"
#include "record/StoredAudit.h"
#include "record/StoredJob.h"
#include "record/StoredReport.h"
#include "record/UtcTime.h"
#include "record/ValueForm.h"

namespace record {
namespace {

// A job may wait this long for another connection (a reading tool) to let go of the file.
constexpr int kBusyTimeoutMs = 5000;

// The jobs `jobs` yields with their values (see JobsWithValuesSql): a file record has no
// pool, so no value of it is pooled.
std::string JobsWithValues(std::string_view jobs) { return JobsWithValuesSql(jobs, "0"); }

// Why a file cannot be opened before SQLite is asked; empty when nothing is in the way.
std::string PathProblem(const std::string& path, OpenMode mode) {
  // Each check yields one sentence for the operator, and the first that applies wins; an empty
  // string lets SQLite be asked.
  if (path.empty()) return "no production record file is named";
  std::error_code error;
  const auto folder = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent, meaning the working folder, which is not checked.
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    return "the folder of the production record " + path + " does not exist";
  }
  if (std::filesystem::is_directory(path, error)) return "the production record " + path + " is a folder";
  // Only a reader needs the file to exist; for a writer Open creates a missing one.
  if (mode == OpenMode::ReadOnly && !std::filesystem::exists(path, error)) {
    return "there is no production record " + path;
  }
  return {};
}

// The station makes a missing record itself rather than leave it to SQLite (see
// CreateNewFile); one made meanwhile by another process is as good.
std::string CreateMissingFile(const std::string& path) {
  std::string error;
  bool exists = false;
  // A file that exists counts as success even when this call did not create it; otherwise
  // CreateNewFile's reason is returned.
  return CreateNewFile(path, error, exists) || exists ? std::string() : error;
}

// The kind of failure SQLite's result code stands for.
ErrorKind KindOf(int code) {
  // Only the primary code in the low byte is compared, so SQLITE_IOERR_WRITE maps like
  // SQLITE_IOERR; any code not listed, such as SQLITE_CORRUPT, counts as damage.
  static constexpr std::pair<int, ErrorKind> kKinds[] = {
      {SQLITE_READONLY, ErrorKind::ReadOnly},    {SQLITE_PERM, ErrorKind::ReadOnly},
      {SQLITE_FULL, ErrorKind::Unreachable},     {SQLITE_IOERR, ErrorKind::Unreachable},
      {SQLITE_CANTOPEN, ErrorKind::Unreachable}, {SQLITE_BUSY, ErrorKind::Unreachable},
      {SQLITE_LOCKED, ErrorKind::Unreachable},   {SQLITE_CONSTRAINT, ErrorKind::Conflict},
  };
  for (const auto& [primary, kind] : kKinds) {
    if ((code & 0xff) == primary) return kind;
  }
  return ErrorKind::Damaged;
}

bool RunPragma(sqlite3* db, const char* sql, std::string_view expected = {}) {
  CSqliteStatement pragma(db, sql);
  if (expected.empty()) return pragma.Run();
  return pragma.Next() && pragma.Text(0) == expected;
}

}  // namespace

OpenResult CSqliteRecord::Open(const std::string& path, const std::string& station, OpenMode mode) {
  if (auto problem = PathProblem(path, mode); !problem.empty()) return {nullptr, problem};
  const bool readOnly = mode == OpenMode::ReadOnly;
  // Only a reader gets a CSqliteReadOnlyFile; it is moved into the record, so a private copy lasts
  // as long as the connection.
  auto readOnlyFile = readOnly ? std::make_unique<CSqliteReadOnlyFile>() : nullptr;
  if (std::string error; readOnlyFile && !readOnlyFile->Prepare(path, error)) return {nullptr, error};
  // A writer makes a missing file itself first (see CreateMissingFile); a reader never creates
  // anything.
  if (auto error = readOnly ? std::string() : CreateMissingFile(path); !error.empty()) return {nullptr, error};
  sqlite3* db = nullptr;
  const int flags = readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (sqlite3_open_v2(readOnly ? readOnlyFile->Uri().c_str() : path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can return a handle even when it fails; that handle carries the message and
    // must still be closed, while a null handle means no memory.
    std::string error = "cannot open the production record " + path + ": " + (db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_close(db);
    return {nullptr, error};
  }
  // From here on the record owns db. Any early return below destroys it, which checkpoints a
  // writable file, closes the connection and then the lock descriptor.
  std::unique_ptr<CSqliteRecord> record(new CSqliteRecord(db, path, station, std::move(readOnlyFile)));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // A file that SQLite could open only for reading, because of its permissions for instance, is
  // refused now rather than at the first job.
  if (!readOnly && sqlite3_db_readonly(db, "main") == 1) {
    return {nullptr, "the production record " + path + " cannot be written (read-only file)"};
  }
  sqliteschema::FileIdentity identity;
  if (!sqliteschema::ReadIdentity(db, identity)) {
    return {nullptr, path + " is not a production record or is damaged: " + sqlite3_errmsg(db)};
  }
  // A writer accepts an empty file and one from an older version, which Migrate brings up to date
  // below; a reader accepts neither, since it may change nothing.
  const sqliteschema::Accepting accepting{.Empty = !readOnly, .Older = !readOnly};
  if (auto problem = sqliteschema::IdentityProblem(identity, path, accepting); !problem.empty()) {
    return {nullptr, problem};
  }
  if (readOnly) return {std::move(record), {}};
  // The station lock is taken before the journal mode changes or migration runs, so a second
  // station on the same file is refused before it alters anything.
  if (auto problem = record->TakeSession(); !problem.empty()) return {nullptr, problem};

  // WAL lets reading tools read while the station writes, synchronous FULL syncs the log at each
  // commit, and foreign keys must be switched on for each connection.
  if (!RunPragma(db, "PRAGMA journal_mode = WAL", "wal") || !RunPragma(db, "PRAGMA synchronous = FULL") ||
      !RunPragma(db, "PRAGMA foreign_keys = ON")) {
    return {nullptr, "cannot set up the production record " + path + ": " + sqlite3_errmsg(db)};
  }
  std::string error;
  if (!sqliteschema::Migrate(db, identity.Version, error)) {
    return {nullptr, "cannot bring the production record " + path + " up to date: " + error};
  }
  return {std::move(record), {}};
}

// The record is writable exactly when no CSqliteReadOnlyFile is given.
CSqliteRecord::CSqliteRecord(sqlite3* db, std::string path, std::string station,
                             std::unique_ptr<CSqliteReadOnlyFile> readOnlyFile)
    : db_(db),
      readOnlyFile_(std::move(readOnlyFile)),
      path_(std::move(path)),
      station_(std::move(station)),
      writable_(!readOnlyFile_) {}

CSqliteRecord::~CSqliteRecord() {
  // Everything into the .db and the log emptied, so that the .db alone holds the whole
  // record: SQLite does this at close only when no other connection (a reading tool) has
  // the file open, and it leaves a log it cannot delete (another operator's, in a sticky
  // folder) as it stands. Closing goes on whatever this says.
  if (writable_) RunPragma(db_, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db_);
  // Only now: closing any descriptor of the file drops the POSIX locks SQLite holds on it.
  if (sessionFile_ >= 0) close(sessionFile_);
}

// sessionFile_ keeps the lock's descriptor even when another process holds the lock, so the
// destructor closes it either way; an empty result means this record holds the lock.
std::string CSqliteRecord::TakeSession() {
  const auto lock = TryStationLock(path_);
  if (!lock) return lock.error().Message;
  sessionFile_ = lock->File;
  if (lock->Locked) return {};
  // The reason first: a message line too long for the window still shows it.
  return "another Quendrix on this computer uses the production record " + path_ +
         ": a record file serves one station at a time";
}

// A locked read of the flag, whereas ReadyToWrite reads it relying on its caller's lock.
bool CSqliteRecord::NeedsRecovery() const {
  std::lock_guard lock(mutex_);
  return needsRecovery_;
}

// The extended code picks the kind and SQLite's latest message is appended, so this must be called
// right after the failing step, before anything else runs on db_.
RecordError CSqliteRecord::Fail(std::string_view what) const {
  return FailWith(KindOf(sqlite3_extended_errcode(db_)), std::string(what) + ": " + sqlite3_errmsg(db_));
}

// Every message ends with the record's path in parentheses, for example "there is no job 7
// (/data/production.db)".
RecordError CSqliteRecord::FailWith(ErrorKind kind, std::string_view message) const {
  return {kind, std::string(message) + " (" + path_ + ")"};
}

Result<void> CSqliteRecord::CheckWritable() const {
  if (writable_) return {};
  return FailWith(ErrorKind::ReadOnly, "the production record is open for reading only");
}

// A write needs a writable record and no job left without its recorded result; needsRecovery_ is
// read without locking, and every caller here holds mutex_.
Result<void> CSqliteRecord::ReadyToWrite() const {
  if (auto writable = CheckWritable(); !writable) return writable;
  if (!needsRecovery_) return {};
  return FailWith(ErrorKind::Refused,
                  "a job's result could not be recorded; its interrupted job must be recovered before the station "
                  "records anything else");
}

// --- Start-up -------------------------------------------------------------------------

Result<std::vector<JobRow>> CSqliteRecord::MarkInterruptedJobs() {
  // Every job whose result is NULL is made interrupted and counted, all in one transaction;
  // needsRecovery_ is cleared only once that commits.
  std::lock_guard lock(mutex_);
  if (auto writable = CheckWritable(); !writable) return writable.error();
  CSqliteTransaction transaction(db_);
  if (!transaction.Begun()) return Fail("cannot mark interrupted jobs");
  CSqliteStatement unfinished(db_, JobsWithValues("jobs") + "WHERE j.result IS NULL ORDER BY j.id");
  std::vector<JobRow> rows;
  if (!LoadJobs(unfinished, rows)) return Fail("cannot read the jobs without a result");
  for (auto& row : rows) {
    // finished=false leaves the finish time NULL. An interrupted write job still adds to total,
    // but to neither passed nor failed.
    if (!SetResult(row.Id, JobResult::Interrupted, std::nullopt, "", false) ||
        !CountResult(row, JobResult::Interrupted)) {
      return Fail("cannot mark job " + std::to_string(row.Id) + " interrupted");
    }
    // The returned rows carry the new result, since LoadJobs read them while it was still NULL.
    row.Result = JobResult::Interrupted;
  }
  if (!transaction.Commit()) return Fail("cannot mark interrupted jobs");
  needsRecovery_ = false;
  return rows;
}

// --- A job ----------------------------------------------------------------------------

bool CSqliteRecord::BeginJob(JobKind kind, std::string_view operatorId, int64_t& job) {
  // The start time is now, as UTC ISO text; the job's id is the rowid SQLite gave the new row.
  CSqliteStatement insert(db_, "INSERT INTO jobs(station, kind, started, operator) VALUES(?1, ?2, ?3, ?4)");
  insert.Bind(1, station_).Bind(2, KindName(kind)).Bind(3, utctime::FormatIso(utctime::NowMs())).Bind(4, operatorId);
  if (!insert.Run()) return false;
  job = sqlite3_last_insert_rowid(db_);
  return true;
}

// Each value is first stored as the job's own, in the Reserved state; Issue then claims it in the
// issued table.
bool CSqliteRecord::InsertValue(int64_t job, const NewValue& value) {
  CSqliteStatement insert(
      db_, "INSERT INTO job_values(job, item, value, source, state, note) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  insert.Bind(1, job)
      .Bind(2, ItemKey(value.Item))
      .Bind(3, NormalValue(value.Item, value.Value))
      .Bind(4, SourceName(value.Source))
      .Bind(5, StateName(ValueState::Reserved))
      .Bind(6, NoteName(value.Note));
  return insert.Run();
}

Result<void> CSqliteRecord::Issue(int64_t job, const NewValue& value) {
  // The issued table is keyed on the normalized value, so both the claim and the holder lookup
  // below use this form.
  const std::string normal = NormalValue(value.Item, value.Value);
  const bool takesOver = value.Note != ValueNote::None;
  // A rewrite or a rework takes the value over from a holder with a result; a running
  // holder keeps it whatever the note says.
  CSqliteStatement issue(
      db_,
      "INSERT INTO issued(item, value, job) VALUES(?1, ?2, ?3) ON CONFLICT(item, value) DO UPDATE "
      "SET job = excluded.job WHERE ?4 AND (SELECT result FROM jobs WHERE id = issued.job) IS NOT NULL");
  // ?4 is 1 only for a value carrying a note. On a conflict without a note, or with a holder still
  // without a result, the DO UPDATE's WHERE is false and no row changes.
  issue.Bind(1, ItemKey(value.Item)).Bind(2, normal).Bind(3, job).Bind(4, int64_t{takesOver});
  if (!issue.Run()) return Fail("cannot reserve the job's " + std::string(ItemKey(value.Item)) + " value");
  // One changed row means a fresh claim or a takeover. Zero means another job keeps the value: if
  // job 12 still runs holding a value, job 13's claim of it ends in Conflict.
  if (sqlite3_changes(db_) == 1) return {};
  CSqliteStatement holder(db_, kIssuedHolderSql);
  holder.Bind(1, normal).Bind(2, ItemKey(value.Item));
  // When the holder cannot be read, the message names "another job" instead.
  const std::string who = holder.Next() ? "job " + std::to_string(holder.Int(0)) + " of station " + holder.Text(1)
                                        : std::string("another job");
  return FailWith(ErrorKind::Conflict, "the " + std::string(ItemKey(value.Item)) + " value " + normal +
                                           " is issued to " + who + ": one value is never written to two devices");
}

// ReleasedItems works out, from the result and keptItems, which items the job gives up; each one's
// issued row for this job is then deleted.
bool CSqliteRecord::ReleaseValues(const JobRow& row, JobResult result, uint32_t keptItems) {
  for (ItemId item : ReleasedItems(row, result, keptItems)) {
    CSqliteStatement release(db_, "DELETE FROM issued WHERE job = ?1 AND item = ?2");
    if (!release.Bind(1, row.Id).Bind(2, ItemKey(item)).Run()) return false;
  }
  return true;
}

Result<int64_t> CSqliteRecord::BeginWriteJob(const std::vector<NewValue>& values, std::string_view operatorId) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready.error();
  if (auto problem = ValuesProblem(values); !problem.empty()) return FailWith(ErrorKind::Refused, problem);
  // Pooled values need a server's pool, and a file record has none (see NoPool).
  if (std::any_of(values.begin(), values.end(), [](const NewValue& value) { return value.Pooled; })) return NoPool();
  CSqliteTransaction transaction(db_);
  int64_t id = 0;
  // The job row, its values and their claims share one transaction, and any early return below
  // skips Commit.
  if (!transaction.Begun() || !BeginJob(JobKind::Write, operatorId, id)) return Fail("cannot record the write job");
  for (const auto& value : values) {
    if (!InsertValue(id, value)) return Fail("cannot reserve the job's " + std::string(ItemKey(value.Item)) + " value");
    if (auto issued = Issue(id, value); !issued) return issued.error();
  }
  if (!transaction.Commit()) return Fail("cannot record the write job");
  return id;
}

Result<int64_t> CSqliteRecord::BeginReadJob(std::string_view operatorId) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready.error();
  int64_t job = 0;
  // A read job holds no values, so its single insert runs without a transaction.
  if (!BeginJob(JobKind::Read, operatorId, job)) return Fail("cannot record the read job");
  return job;
}

// Shared by MarkWritten and SetValueNote: `sql` binds ?1 to the job, ?2 to the item and ?3 to the
// new text, and exactly one row must change.
Result<void> CSqliteRecord::UpdateValue(int64_t job, ItemId item, std::string_view sql, std::string_view text) {
  if (auto ready = ReadyToWrite(); !ready) return ready;
  CSqliteStatement update(db_, sql);
  update.Bind(1, job).Bind(2, ItemKey(item)).Bind(3, text);
  const std::string what = "job " + std::to_string(job) + "'s " + std::string(ItemKey(item)) + " value";
  // Not worth a disk flush of its own: the job's result flushes it with the rest of the log.
  RunPragma(db_, "PRAGMA synchronous = NORMAL");
  std::optional<RecordError> failed;
  if (!update.Run()) failed = Fail("cannot record " + what);
  // FULL is restored whether the update worked or not, and a failure to restore it is reported
  // instead of the update's own outcome.
  if (!RunPragma(db_, "PRAGMA synchronous = FULL")) return Fail("cannot set up the production record");
  if (failed) return *failed;
  if (sqlite3_changes(db_) != 1) return FailWith(ErrorKind::Refused, "there is no " + what);
  return {};
}

Result<void> CSqliteRecord::MarkWritten(int64_t job, ItemId item) {
  std::lock_guard lock(mutex_);
  return UpdateValue(job, item, kSetValueStateSql, StateName(ValueState::Written));
}

Result<void> CSqliteRecord::SetValueNote(int64_t job, ItemId item, ValueNote note) {
  std::lock_guard lock(mutex_);
  return UpdateValue(job, item, kSetValueNoteSql, NoteName(note));
}

// finished=true stamps ?5 with the current time; false stores NULL there, as for an interrupted
// job.
bool CSqliteRecord::SetResult(int64_t job, JobResult result, std::optional<int64_t> elapsedMs, std::string_view detail,
                              bool finished) {
  CSqliteStatement update(db_, kSetResultSql);
  update.Bind(1, job).Bind(2, ResultName(result)).Bind(3, elapsedMs).Bind(4, detail);
  if (finished) {
    update.Bind(5, utctime::FormatIso(utctime::NowMs()));
  } else {
    update.BindNull(5);
  }
  return update.Run();
}

bool CSqliteRecord::CountResult(const JobRow& row, JobResult result) {
  // Only write jobs are counted; the station's counter row is created on first use.
  if (row.Kind != JobKind::Write) return true;
  CSqliteStatement ensure(db_, "INSERT INTO counters(station) VALUES(?1) ON CONFLICT DO NOTHING");
  if (!ensure.Bind(1, row.Station).Run()) return false;
  // Counted already in this period (an interrupted job completed or resumed later): its
  // result moves from interrupted to passed or failed, the total stays.
  CSqliteStatement period(db_,
                          "SELECT j.counted AND j.id > c.reset_after FROM jobs j, counters c "
                          "WHERE j.id = ?1 AND c.station = ?2");
  // This yields 1 when the job was counted already and comes after the last reset. If job 40 was
  // counted as interrupted and reset_after is 30, finishing it later raises passed or failed but
  // leaves total as it is.
  if (!period.Bind(1, row.Id).Bind(2, row.Station).Next()) return false;
  const bool countedInPeriod = period.Int(0) != 0;
  CSqliteStatement update(db_,
                          "UPDATE counters SET total = total + ?2, passed = passed + ?3, failed = failed + ?4 "
                          "WHERE station = ?1");
  update.Bind(1, row.Station)
      .Bind(2, int64_t{countedInPeriod ? 0 : 1})
      .Bind(3, int64_t{result == JobResult::Pass})
      .Bind(4, int64_t{result == JobResult::Fail});
  // counted is set on each call, so a job whose result changes later is not added to total a
  // second time in the same period.
  CSqliteStatement mark(db_, "UPDATE jobs SET counted = 1 WHERE id = ?1");
  return update.Run() && mark.Bind(1, row.Id).Run();
}

Result<void> CSqliteRecord::FinishJob(int64_t job, JobResult result, int64_t elapsedMs, std::string_view detail,
                                      uint32_t keptItems) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready;
  // In this file only MarkInterruptedJobs gives the Interrupted result.
  if (result == JobResult::Interrupted) {
    return FailWith(ErrorKind::Refused, "a running job cannot be finished as interrupted");
  }
  const std::string what = "job " + std::to_string(job);
  CSqliteTransaction transaction(db_);
  JobRow row;
  if (!transaction.Begun() || !LoadJob(job, row)) return Fail("cannot read " + what);
  // LoadJob leaves Id at 0 for a missing job, so a mismatch means no such job.
  if (row.Id != job) return FailWith(ErrorKind::Refused, "there is no " + what);
  if (row.Result) return FailWith(ErrorKind::Refused, what + " already has a result");
  // The result, the count, the release of values, the label, the report and the commit run in that
  // order and stop at the first failure.
  if (!SetResult(job, result, elapsedMs, detail, true) || !CountResult(row, result) ||
      !ReleaseValues(row, result, keptItems) || !AddLabel(row, result) || !AddReport(job) || !transaction.Commit()) {
    // The job may be on a device with its values reserved: it stays without a result until
    // the recovery makes it interrupted, and nothing else is recorded before.
    needsRecovery_ = true;
    return Fail("cannot record the result of " + what);
  }
  return {};
}

bool CSqliteRecord::AddLabel(const JobRow& row, JobResult result) {
  // A label is queued only while printing is on, and only for a passed write job.
  if (!printsLabels_ || row.Kind != JobKind::Write || result != JobResult::Pass) return true;
  CSqliteStatement add(db_, kAddLabelSql);
  return add.Bind(1, row.Id).Bind(2, utctime::FormatIso(utctime::NowMs())).Run();
}

// --- Labels ---------------------------------------------------------------------------

void CSqliteRecord::PrintLabels(bool on) {
  std::lock_guard lock(mutex_);
  printsLabels_ = on;
}

Result<std::vector<PendingLabel>> CSqliteRecord::ListPendingLabels(int limit) {
  std::lock_guard lock(mutex_);
  CSqliteStatement list(db_, std::string(kLabelColumnsSql) +
                                 "JOIN jobs j ON j.id = l.job WHERE l.state = 'pending' AND j.station = ?1 "
                                 "ORDER BY l.id LIMIT ?2");
  // The page is capped at JobQuery::kMaxPage whatever `limit` asks, and only this station's labels
  // are listed.
  list.Bind(1, station_).Bind(2, int64_t{std::min(limit, JobQuery::kMaxPage)});
  std::vector<PendingLabel> pending;
  while (list.Next()) pending.push_back({ReadLabelRow(list), {}});
  if (list.Failed()) return Fail("cannot list the pending labels");
  // Each label's job is loaded with a query of its own once the list is read.
  for (PendingLabel& label : pending) {
    if (!LoadJob(label.Label.Job, label.Job)) return Fail("cannot read job " + std::to_string(label.Label.Job));
  }
  return pending;
}

Result<void> CSqliteRecord::MarkLabel(int64_t label, LabelState state, std::string_view detail) {
  std::lock_guard lock(mutex_);
  if (auto writable = CheckWritable(); !writable) return writable;
  // The state may change only from the states LabelStatesBeforeSql gives for the new one, and each
  // return to pending adds an attempt; no changed row means no such label or a move that is not
  // allowed.
  CSqliteStatement mark(db_,
                        "UPDATE labels SET state = ?2, detail = ?3, changed = ?4, "
                        "attempts = attempts + (?2 = 'pending') WHERE id = ?1 AND state IN " +
                            LabelStatesBeforeSql(state));
  mark.Bind(1, label).Bind(2, LabelStateName(state)).Bind(3, detail).Bind(4, utctime::FormatIso(utctime::NowMs()));
  const std::string what = "label " + std::to_string(label);
  if (!mark.Run()) return Fail("cannot mark " + what);
  if (sqlite3_changes(db_) != 1) return FailWith(ErrorKind::Refused, what + " " + LabelRefusal(state));
  return {};
}

Result<std::optional<LabelStatus>> CSqliteRecord::LabelOf(int64_t job) {
  std::lock_guard lock(mutex_);
  CSqliteStatement find(db_, std::string(kLabelColumnsSql) + "WHERE l.job = ?1");
  std::optional<LabelStatus> label;
  // Only the first matching row is read; with none, the result is an empty optional rather than an
  // error.
  if (find.Bind(1, job).Next()) label = ReadLabelRow(find);
  if (find.Failed()) return Fail("cannot read the label of job " + std::to_string(job));
  return label;
}

// --- Reports ------------------------------------------------------------------------

bool CSqliteRecord::AddReport(int64_t job) {
  // No report is queued while no endpoint is set; ReportTo with nullopt clears it.
  if (!reportTo_) return true;
  CSqliteStatement add(db_, kAddReportSql);
  return add.Bind(1, job).Bind(2, *reportTo_).Bind(3, utctime::FormatIso(utctime::NowMs())).Run();
}

bool CSqliteRecord::LoadReports(CSqliteStatement& reports, std::vector<ReportDelivery>& rows) {
  while (reports.Next()) rows.push_back(ReadReportRow(reports));
  return !reports.Failed();
}

void CSqliteRecord::ReportTo(std::optional<std::string> endpoint) {
  std::lock_guard lock(mutex_);
  reportTo_ = std::move(endpoint);
}

Result<std::vector<PendingReport>> CSqliteRecord::ListPendingReports(std::string_view endpoint, int limit) {
  std::lock_guard lock(mutex_);
  std::vector<PendingReport> pending;
  // A non-positive limit returns an empty list without reading.
  if (limit <= 0) return pending;
  CSqliteStatement list(db_, PendingReportsSql());
  list.Bind(1, endpoint).Bind(2, station_).Bind(3, int64_t{std::min(limit, JobQuery::kMaxPage)});
  while (list.Next()) pending.push_back({ReadReportRow(list), {}});
  if (list.Failed()) return Fail("cannot list the pending reports");
  for (PendingReport& report : pending) {
    const int64_t job = report.Delivery.Job;
    if (!LoadJob(job, report.Job)) return Fail("cannot read job " + std::to_string(job));
  }
  return pending;
}

Result<void> CSqliteRecord::MarkReport(int64_t job, std::string_view endpoint, DeliveryState state,
                                       std::string_view answer, std::string_view nextAttempt) {
  // A single mark goes through MarkReports, so it runs in a transaction like a batch.
  return MarkReports(endpoint, {{job, state, std::string(answer), std::string(nextAttempt)}});
}

Result<void> CSqliteRecord::MarkReports(std::string_view endpoint, const std::vector<ReportMark>& marks) {
  std::lock_guard lock(mutex_);
  if (auto writable = CheckWritable(); !writable) return writable;
  const std::string what = "the reports to " + std::string(endpoint);
  CSqliteTransaction transaction(db_);
  if (!transaction.Begun()) return Fail("cannot mark " + what);
  // One timestamp serves the whole batch, and the first refused or failed mark returns before
  // Commit.
  const std::string now = utctime::FormatIso(utctime::NowMs());
  CSqliteStatement mark(db_, kMarkReportSql);
  for (const ReportMark& report : marks) {
    if (auto marked = MarkOneReport(mark, endpoint, report, now); !marked) return marked;
  }
  if (!transaction.Commit()) return Fail("cannot mark " + what);
  return {};
}

Result<void> CSqliteRecord::MarkOneReport(CSqliteStatement& mark, std::string_view endpoint, const ReportMark& report,
                                          std::string_view now) {
  // ReportOutcomeOf checks the state against the next attempt and gives how many attempts to add;
  // its refusal keeps its own kind.
  const auto outcome = ReportOutcomeOf(report.State, report.NextAttempt);
  if (!outcome) return FailWith(outcome.error().Kind, outcome.error().Message);
  // The one statement prepared in MarkReports is reset before each mark, so it can be bound and
  // run again.
  mark.Reset();
  mark.Bind(1, report.Job)
      .Bind(2, endpoint)
      .Bind(3, DeliveryStateName(report.State))
      .Bind(4, report.Answer)
      .Bind(5, outcome->NextAttempt)
      .Bind(6, now)
      .Bind(7, outcome->AddedAttempts);
  const std::string what = "the report of job " + std::to_string(report.Job) + " to " + std::string(endpoint);
  if (!mark.Run()) return Fail("cannot mark " + what);
  if (sqlite3_changes(db_) != 1) return FailWith(ErrorKind::Refused, what + " is not pending");
  return {};
}

Result<void> CSqliteRecord::RetryReport(int64_t job, const std::optional<std::string>& endpoint) {
  std::lock_guard lock(mutex_);
  if (auto writable = CheckWritable(); !writable) return writable;
  const std::string what = "job " + std::to_string(job);
  CSqliteTransaction transaction(db_);
  if (!transaction.Begun()) return Fail("cannot retry the reports of " + what);
  CSqliteStatement retry(db_, kRetryReportSql);
  // Without an endpoint ?2 stays unbound, which SQLite reads as NULL; kRetryReportSql decides what
  // that selects.
  retry.Bind(1, job).Bind(3, utctime::FormatIso(utctime::NowMs()));
  if (endpoint) retry.Bind(2, *endpoint);
  if (!retry.Run()) return Fail("cannot retry the reports of " + what);
  if (sqlite3_changes(db_) == 0) {
    return FailWith(ErrorKind::Refused, what + " has no failed report" + (endpoint ? " to " + *endpoint : ""));
  }
  // No retry goes unrecorded: its audit row commits with it.
  if (auto audited = ChainAudit(ReportRetryEvent(job, endpoint)); !audited) return audited.error();
  if (!transaction.Commit()) return Fail("cannot retry the reports of " + what);
  return {};
}

Result<std::vector<ReportDelivery>> CSqliteRecord::ListReports(const ReportQuery& query) {
  std::lock_guard lock(mutex_);
  std::vector<ReportDelivery> reports;
  if (query.Limit <= 0) return reports;
  const ReportListStatement statement = ReportListSql(query);
  CSqliteStatement list(db_, statement.Sql);
  // Parameters are bound from ?1 on, in the order ReportListSql lists them.
  for (size_t i = 0; i < statement.Params.size(); ++i) list.Bind(static_cast<int>(i) + 1, statement.Params[i]);
  if (!LoadReports(list, reports)) return Fail("cannot list the reports");
  return reports;
}

Result<std::vector<ReportDelivery>> CSqliteRecord::ReportsOf(int64_t job) {
  std::lock_guard lock(mutex_);
  CSqliteStatement find(db_, ReportsOfJobsSql(1));
  find.Bind(1, job);
  std::vector<ReportDelivery> reports;
  if (!LoadReports(find, reports)) return Fail("cannot read the reports of job " + std::to_string(job));
  return reports;
}

Result<std::vector<ReportDelivery>> CSqliteRecord::ReportsOfJobs(const std::vector<int64_t>& jobs) {
  std::lock_guard lock(mutex_);
  std::vector<ReportDelivery> reports;
  if (jobs.empty()) return reports;
  // ReportJobsProblem may refuse the number of jobs; each id is then bound in turn as ?1, ?2 and
  // so on.
  if (auto problem = ReportJobsProblem(jobs.size()); !problem.empty()) return FailWith(ErrorKind::Refused, problem);
  CSqliteStatement find(db_, ReportsOfJobsSql(jobs.size()));
  for (size_t i = 0; i < jobs.size(); ++i) find.Bind(static_cast<int>(i) + 1, jobs[i]);
  if (!LoadReports(find, reports)) return Fail("cannot read the reports of " + std::to_string(jobs.size()) + " jobs");
  return reports;
}

Result<ReportBacklog> CSqliteRecord::CountReports(std::string_view endpoint) {
  std::lock_guard lock(mutex_);
  CSqliteStatement count(db_, kCountReportsSql);
  count.Bind(1, endpoint).Bind(2, station_);
  if (!count.Next()) return Fail("cannot count the reports to " + std::string(endpoint));
  return ReportBacklog{count.Int(0), count.Int(1)};
}

// --- The guarantee --------------------------------------------------------------------

Result<std::optional<IssuedHolder>> CSqliteRecord::FindIssued(ItemId item, std::string_view value) {
  std::lock_guard lock(mutex_);
  CSqliteStatement find(db_, kIssuedHolderSql);
  find.Bind(1, NormalValue(item, value)).Bind(2, ItemKey(item));
  std::optional<IssuedHolder> holder;
  if (find.Next()) {
    holder = IssuedHolder{find.Int(0), find.Text(1), find.Text(2), ParseResult(find.Text(3))};
  }
  if (find.Failed()) return Fail("cannot look up " + std::string(ItemKey(item)) + " " + std::string(value));
  return holder;
}

Result<std::optional<RecoveryMatch>> CSqliteRecord::FindInterruptedMatch(const DeviceValues& device) {
  std::lock_guard lock(mutex_);
  // A set, so a job matching several values is loaded only once, and in id order.
  std::set<int64_t> candidates;
  // device is indexed by ItemId, and an empty entry means the device gave no value for that item.
  for (size_t i = 0; i < device.size(); ++i) {
    if (!device[i]) continue;
    const auto item = static_cast<ItemId>(i);
    CSqliteStatement find(db_, kInterruptedHoldingSql);
    find.Bind(1, NormalValue(item, *device[i])).Bind(2, ItemKey(item));
    while (find.Next()) candidates.insert(find.Int(0));
    if (find.Failed()) return Fail("cannot look up interrupted jobs");
  }
  std::optional<RecoveryMatch> match;
  // Newest first, so that of equal matches the newer job wins.
  for (auto id = candidates.rbegin(); id != candidates.rend(); ++id) {
    JobRow row;
    if (!LoadJob(*id, row)) return Fail("cannot read job " + std::to_string(*id));
    RecoveryMatch candidate = MatchInterrupted(row, device);
    if (IsBetterMatch(candidate, match)) match = std::move(candidate);
  }
  return match;
}

// Runs with mutex_ held, inside its caller's transaction; only an existing write job with the
// Interrupted result passes.
Result<JobRow> CSqliteRecord::InterruptedJob(int64_t job) {
  JobRow row;
  if (!LoadJob(job, row)) return Fail("cannot read job " + std::to_string(job));
  if (row.Id == job && row.Kind == JobKind::Write && row.Result == JobResult::Interrupted) return row;
  return FailWith(ErrorKind::Refused, "job " + std::to_string(job) + " is not an interrupted write job");
}

Result<void> CSqliteRecord::CompleteRecovered(int64_t job) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready;
  CSqliteTransaction transaction(db_);
  if (!transaction.Begun()) return Fail("cannot complete job " + std::to_string(job));
  const auto row = InterruptedJob(job);
  if (!row) return row.error();
  CSqliteStatement pass(db_, kRecoveredPassSql);
  CSqliteStatement written(db_, kRecoveredValuesSql);
  // A recovered job becomes a pass with its values written. It is counted as a pass, so total is
  // unchanged when the job was counted as interrupted in this period, and it gets a label and a
  // report as any pass does.
  if (!pass.Bind(1, job).Bind(2, utctime::FormatIso(utctime::NowMs())).Run() || !written.Bind(1, job).Run() ||
      !CountResult(*row, JobResult::Pass) || !AddLabel(*row, JobResult::Pass) || !AddReport(job) ||
      !transaction.Commit()) {
    return Fail("cannot complete job " + std::to_string(job));
  }
  return {};
}

Result<void> CSqliteRecord::ResumeInterrupted(int64_t job) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready;
  CSqliteTransaction transaction(db_);
  if (!transaction.Begun()) return Fail("cannot resume job " + std::to_string(job));
  if (auto row = InterruptedJob(job); !row) return row.error();
  CSqliteStatement resume(db_, kResumeJobSql);
  // No counter changes here; the counts move when the resumed job's result is recorded.
  if (!resume.Bind(1, job).Run() || !transaction.Commit()) return Fail("cannot resume job " + std::to_string(job));
  return {};
}

// --- Counters -------------------------------------------------------------------------

Result<Counters> CSqliteRecord::ReadCounters(CounterScope scope) {
  std::lock_guard lock(mutex_);
  // Station scope reads this station's row; otherwise every station's rows are summed, with
  // coalesce giving 0 on an empty table.
  CSqliteStatement read(db_, scope == CounterScope::Station
                                 ? "SELECT passed, failed, total FROM counters WHERE station = ?1"
                                 : "SELECT coalesce(sum(passed), 0), coalesce(sum(failed), 0), coalesce(sum(total), 0) "
                                   "FROM counters");
  if (scope == CounterScope::Station) read.Bind(1, station_);
  Counters counters;
  // When the station has no counter row yet, counters keeps its default values.
  if (read.Next()) counters = {read.Int(0), read.Int(1), read.Int(2)};
  if (read.Failed()) return Fail("cannot read the counters");
  return counters;
}

Result<void> CSqliteRecord::ResetCounters() {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready;
  CSqliteStatement reset(db_, kResetCountersSql);
  if (!reset.Bind(1, station_).Run()) return Fail("cannot reset the counters");
  return {};
}

// --- Browsing -------------------------------------------------------------------------

// Leaves `row` untouched (Id 0) when there is no such job.
bool CSqliteRecord::LoadJob(int64_t job, JobRow& row) {
  CSqliteStatement read(db_, JobsWithValues("jobs") + "WHERE j.id = ?1");
  read.Bind(1, job);
  std::vector<JobRow> rows;
  if (!LoadJobs(read, rows)) return false;
  // Only the first row is kept; with no rows, `row` stays as it came.
  if (!rows.empty()) row = std::move(rows.front());
  return true;
}

bool CSqliteRecord::LoadJobs(CSqliteStatement& jobs, std::vector<JobRow>& rows) {
  while (jobs.Next()) TakeJobRow(jobs, rows);
  return !jobs.Failed();
}

Result<std::vector<JobRow>> CSqliteRecord::ListJobs(const JobQuery& query) {
  std::lock_guard lock(mutex_);
  std::vector<JobRow> rows;
  const int limit = std::min(query.Limit, JobQuery::kMaxPage);
  if (limit <= 0) return rows;
  // The page is chosen among the jobs alone, then joined with its values in the same statement.
  std::string jobs = std::string("(SELECT * FROM jobs ") + (query.OldestFirst ? "WHERE id > ?1" : "WHERE id < ?1");
  // ?2, ?3 and ?5 appear in the SQL only when their filter is set, and are bound only then.
  if (query.From) jobs += " AND started >= ?2";
  if (query.Before) jobs += " AND started < ?3";
  if (query.Station) jobs += " AND station = ?5";
  const std::string direction = query.OldestFirst ? "" : " DESC";
  jobs += " ORDER BY id" + direction + " LIMIT ?4)";
  CSqliteStatement page(db_, JobsWithValues(jobs) + "ORDER BY j.id" + direction);
  // After 0, newest first, means starting from the top: the cursor becomes the largest int64, so
  // "id < ?1" takes the newest jobs, while oldest first with After 0 takes every id above 0.
  const bool fromNewest = !query.OldestFirst && query.After == 0;
  page.Bind(1, fromNewest ? std::numeric_limits<int64_t>::max() : query.After).Bind(4, int64_t{limit});
  if (query.From) page.Bind(2, *query.From);
  if (query.Before) page.Bind(3, *query.Before);
  if (query.Station) page.Bind(5, *query.Station);
  if (!LoadJobs(page, rows)) return Fail("cannot read the jobs");
  return rows;
}

Result<std::vector<JobRow>> CSqliteRecord::SearchJobs(std::string_view text, int limit) {
  std::lock_guard lock(mutex_);
  std::vector<JobRow> rows;
  // Blanks at both ends are trimmed; blank text or a non-positive limit gives an empty list.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || limit <= 0) return rows;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  const std::string normal = SearchNormalForm(text);
  // A value matches as typed or in its search normal form; the newest jobs come first, and each is
  // then loaded in full.
  CSqliteStatement find(db_, "SELECT DISTINCT job FROM job_values WHERE value IN (?1, ?2) ORDER BY job DESC LIMIT ?3");
  find.Bind(1, text).Bind(2, normal).Bind(3, int64_t{std::min(limit, JobQuery::kMaxPage)});
  std::vector<int64_t> ids;
  while (find.Next()) ids.push_back(find.Int(0));
  if (find.Failed()) return Fail("cannot search the record");
  for (int64_t id : ids) {
    JobRow row;
    if (!LoadJob(id, row)) return Fail("cannot read job " + std::to_string(id));
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<RecordSummary> CSqliteRecord::ReadSummary() {
  std::lock_guard lock(mutex_);
  CSqliteStatement jobs(db_,
                        "SELECT count(*), coalesce(sum(kind = 'write'), 0), coalesce(sum(kind = 'read'), 0), "
                        "coalesce(sum(kind = 'write' AND result = 'pass'), 0), "
                        "coalesce(sum(kind = 'write' AND result = 'fail'), 0), "
                        "coalesce(sum(kind = 'write' AND result = 'aborted'), 0), "
                        "coalesce(sum(kind = 'write' AND result = 'interrupted'), 0), "
                        "coalesce(sum(result IS NULL), 0), coalesce(min(started), ''), coalesce(max(started), '') "
                        "FROM jobs");
  CSqliteStatement values(db_, "SELECT count(*) FROM job_values");
  CSqliteStatement version(db_, "PRAGMA user_version");
  if (!jobs.Next() || !values.Next() || !version.Next()) return Fail("cannot read the record's figures");
  RecordSummary summary;
  summary.Jobs = jobs.Int(0);
  summary.WriteJobs = jobs.Int(1);
  summary.ReadJobs = jobs.Int(2);
  // WriteResults takes columns 3 on, one per entry, in the order of the SQL: pass, fail, aborted,
  // interrupted.
  for (size_t i = 0; i < summary.WriteResults.size(); ++i) summary.WriteResults[i] = jobs.Int(3 + static_cast<int>(i));
  summary.Running = jobs.Int(7);
  summary.FirstStarted = jobs.Text(8);
  summary.LastStarted = jobs.Text(9);
  summary.Values = values.Int(0);
  // user_version holds the file's schema version.
  summary.SchemaVersion = static_cast<int>(version.Int(0));
  return summary;
}

// --- Integrity ------------------------------------------------------------------------

Result<std::vector<std::string>> CSqliteRecord::CheckIntegrity(CheckDepth depth) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> problems;
  // Problems found are a successful result; only a check that could not run is an error.
  if (!sqlitecheck::Check(db_, depth, problems)) return Fail("cannot check the record");
  return problems;
}

// --- The line's pool ------------------------------------------------------------------

RecordError CSqliteRecord::NoPool() const {
  // Every pool call gets this refusal, so a caller learns that a file record has no shared ranges.
  return FailWith(ErrorKind::Refused, "shared ranges need a production record on a PostgreSQL server, not in a file");
}

Result<std::vector<PoolRange>> CSqliteRecord::ReadPool() { return NoPool(); }

Result<void> CSqliteRecord::SetPoolRange(ItemId, std::string_view, std::string_view) { return NoPool(); }

Result<std::vector<PoolValue>> CSqliteRecord::TakeFromPool(const std::vector<ItemId>&) { return NoPool(); }

// Nothing is ever taken from a pool here, so there is nothing to give back and this always
// succeeds.
Result<void> CSqliteRecord::ReturnHeldValues() { return {}; }

// --- The audit trail ------------------------------------------------------------------

Result<AuditEntry> CSqliteRecord::AppendAudit(const AuditEvent& event) {
  std::lock_guard lock(mutex_);
  // Appends in a transaction of its own, whereas RetryReport calls ChainAudit inside its own
  // transaction.
  if (auto writable = CheckWritable(); !writable) return writable.error();
  const std::string what = "cannot record the " + std::string(AuditKindName(event.Kind)) + " event";
  CSqliteTransaction transaction(db_);
  if (!transaction.Begun()) return Fail(what);
  auto entry = ChainAudit(event);
  if (entry && !transaction.Commit()) return Fail(what);
  return entry;
}

Result<AuditEntry> CSqliteRecord::ChainAudit(const AuditEvent& event) {
  const std::string what = "cannot record the " + std::string(AuditKindName(event.Kind)) + " event";
  // With no head row for the station yet, the chain starts from a count of 0 and an empty hash.
  AuditHead found{station_, 0, {}};
  {
    CSqliteStatement head(db_, std::string("SELECT ") + kAuditHeadColumns + " FROM audit_heads WHERE station = ?1");
    if (head.Bind(1, station_).Next()) found = ReadAuditHead(head);
    if (head.Failed()) return Fail(what);
  }
  // NextAuditEntry derives the sequence and hash from the head. The head row is then upserted to
  // the new entry, within the same transaction, so the next append chains from it.
  AuditEntry entry = NextAuditEntry(event, found, station_, utctime::FormatIso(utctime::NowMs()));
  CSqliteStatement insert(db_, std::string("INSERT INTO audit(") + kAuditInsertColumns +
                                   ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  const auto values = AuditInsertValues(entry);
  for (size_t i = 0; i < values.size(); ++i) insert.Bind(static_cast<int>(i) + 1, values[i]);
  if (!insert.Run()) return Fail(what);
  entry.Id = sqlite3_last_insert_rowid(db_);
  CSqliteStatement advance(db_,
                           "INSERT INTO audit_heads(station, count, last_hash) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(station) DO UPDATE SET count = excluded.count, last_hash = excluded.last_hash");
  if (!advance.Bind(1, station_).Bind(2, entry.Sequence).Bind(3, entry.Hash).Run()) return Fail(what);
  return entry;
}

Result<std::vector<AuditEntry>> CSqliteRecord::ListAudit(const AuditQuery& query) {
  std::lock_guard lock(mutex_);
  std::vector<AuditEntry> entries;
  const int limit = std::min(query.Limit, AuditQuery::kMaxPage);
  if (limit <= 0) return entries;
  CSqliteStatement page(db_, std::string("SELECT ") + kAuditColumns + " FROM audit WHERE id < ?1" +
                                 (query.Station ? " AND station = ?3" : "") + " ORDER BY id DESC LIMIT ?2");
  // Before 0 means starting from the newest entry.
  page.Bind(1, query.Before > 0 ? query.Before : std::numeric_limits<int64_t>::max()).Bind(2, int64_t{limit});
  if (query.Station) page.Bind(3, *query.Station);
  while (page.Next()) entries.push_back(ReadAuditEntry(page));
  if (page.Failed()) return Fail("cannot read the audit trail");
  return entries;
}

Result<std::vector<std::string>> CSqliteRecord::VerifyAudit(const std::optional<std::string>& station) {
  std::lock_guard lock(mutex_);
  const std::string where = station ? " WHERE station = ?1" : "";
  CSqliteStatement rows(db_, std::string("SELECT ") + kAuditColumns + " FROM audit" + where);
  CSqliteStatement heads(db_, std::string("SELECT ") + kAuditHeadColumns + " FROM audit_heads" + where);
  if (station) {
    rows.Bind(1, *station);
    heads.Bind(1, *station);
  }
  std::vector<AuditEntry> entries;
  std::vector<AuditHead> headRows;
  // One snapshot for both reads (a deferred transaction, which a reading tool may open): a
  // station's append between them would look like a tampered head.
  const bool begun = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  while (begun && rows.Next()) entries.push_back(ReadAuditEntry(rows));
  while (begun && heads.Next()) headRows.push_back(ReadAuditHead(heads));
  const bool read = begun && !rows.Failed() && !heads.Failed();
  // The failure is captured before the resets and COMMIT can change SQLite's message.
  auto failure = read ? std::optional<RecordError>() : Fail("cannot read the audit trail");
  rows.Reset();
  heads.Reset();
  if (begun) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (failure) return *failure;
  // The chain is checked against the rows and heads read in the one snapshot, after that
  // transaction has ended.
  return VerifyAuditChain(std::move(entries), headRows);
}

}  // namespace record
