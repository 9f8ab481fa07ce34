#include "record/PostgresRecord.h"

#include <libpq-fe.h>

#include <algorithm>
#include <limits>
#include <set>

#include "items/RangeRules.h"
#include "record/AuditChain.h"
#include "record/PostgresRoles.h"
#include "record/PostgresSchema.h"
#include "record/PostgresTransaction.h"
#include "record/RecordRules.h"
#include "record/ServerUri.h"
#include "record/ServerWaits.h"
#include "record/StoredAudit.h"
#include "record/StoredJob.h"
#include "record/StoredReport.h"
#include "record/UtcTime.h"
#include "record/ValueForm.h"
#include "text/TextCodec.h"

namespace record {
namespace {

// The jobs `jobs` yields with their values (see JobsWithValuesSql).
std::string JobsWithValues(std::string_view jobs) { return JobsWithValuesSql(jobs, "v.pooled"); }

// The jobs of a JobsWithValues query, in its order.
std::vector<JobRow> JobsOf(const CPostgresQuery& query) {
  std::vector<JobRow> jobs;
  for (int i = 0; i < query.Rows(); ++i) TakeJobRow(query.Row(i), jobs);
  return jobs;
}

std::string Key(ItemId item) { return std::string(ItemKey(item)); }
std::string Number(int64_t number) { return std::to_string(number); }
std::string Now() { return utctime::FormatIso(utctime::NowMs()); }

// The value at a position of the item's range (`start` as the range was set): what a device
// gets, so a range set with 15-digit IMEIs gives each body with its check digit.
std::optional<std::string> ValueAt(ItemId item, const std::string& start, int64_t position) {
  const auto value = RangeValueAt(ItemInfoOf(item).Form, text::FromUtf8(start), position);
  if (!value) return std::nullopt;
  return text::ToUtf8(*value);
}

// How a range's start or end is stored: a MAC in its normal form, anything else as given
// (an IMEI keeps the length its range hands out).
std::string RangeText(ItemId item, std::string_view text) {
  return IsMacItem(item) ? NormalValue(item, text) : std::string(text);
}

// Why `start`..`end` (as RangeText stores them) cannot be the item's range; empty when it
// can, with its number of values in `size`. The range counts as a station's advance counts.
std::string RangeProblem(ItemId item, const std::string& start, const std::string& end, int64_t& size) {
  const std::string key = Key(item);
  const RangeShape shape(ItemInfoOf(item).Form);
  for (const std::string& text : {start, end}) {
    if (auto problem = ValueProblem(item, text); !problem.empty()) return problem;
    if (!CanCountFrom(shape, text::FromUtf8(text))) {
      return "\"" + text + "\" is not a " + key + " value a range can count from";
    }
  }
  const RangeCheck check = CheckRange(shape, text::FromUtf8(start), text::FromUtf8(end));
  if (check.Fault == RangeFault::None) {
    size = check.Count;
    return {};
  }
  if (check.Fault == RangeFault::Reversed) return "the " + key + " range ends at " + end + ", below its start " + start;
  return "the " + key + " range from " + start + " to " + end +
         " never reaches its end by counting up from its start (the texts differ in length or in a character "
         "that does not count, the count would lose a carry, or a MAC range would change its first byte)";
}

// What the server refuses with a SQLSTATE of the record's own (see PostgresSchema.cpp), and
// what a station adds to its message.
struct Refusal {
  std::string_view State;
  ErrorKind Kind;
  std::string_view Advice;
};
constexpr Refusal kRefusals[] = {
    {"QX001", ErrorKind::Refused, ": set one with pool set"},
    {"QX002", ErrorKind::Refused, ": set a new one with pool set"},
    {"QX003", ErrorKind::Refused, ""},
    {"QX004", ErrorKind::Refused, ": take it from the pool again"},
    {"QX005", ErrorKind::Conflict, ": one value is never written to two devices"},
    {"QX006", ErrorKind::Refused, ""},
};

// The server's refusal of the statement; nothing when it failed for another reason.
std::optional<Refusal> RefusalOf(const CPostgresQuery& query) {
  const std::string state = query.State();
  for (const Refusal& refusal : kRefusals) {
    if (state == refusal.State) return refusal;
  }
  return std::nullopt;
}

// The kind of a failure the server reports with `state` (a SQLSTATE), by the state or its class.
ErrorKind KindOf(const std::string& state) {
  static constexpr std::pair<std::string_view, ErrorKind> kKinds[] = {
      {"25006", ErrorKind::ReadOnly}, {"42501", ErrorKind::ReadOnly}, {"55P03", ErrorKind::Conflict},
      {"40001", ErrorKind::Conflict}, {"40P01", ErrorKind::Conflict}, {"23", ErrorKind::Conflict},
      {"08", ErrorKind::Unreachable}, {"53", ErrorKind::Unreachable}, {"57", ErrorKind::Unreachable},
      {"", ErrorKind::Unreachable},
  };
  for (const auto& [prefix, kind] : kKinds) {
    if (prefix.empty() ? state.empty() : state.rfind(prefix, 0) == 0) return kind;
  }
  return ErrorKind::Damaged;
}

// A value's change that is not worth a disk flush of its own: the job's result, committed in
// order after it, flushes it with the rest of the log. Part of the statement's condition so
// that statement and setting cost one round trip; the setting lasts for its transaction.
constexpr std::string_view kUnflushed = " AND set_config('synchronous_commit', 'off', true) = 'off'";

// The advisory locks of station sessions: (kStationLockSpace, stations.lock_key).
constexpr std::string_view kStationLockSpace = "1363432497";

// The advisory locks that give the right to send a station's reports: (kReportLockSpace,
// stations.lock_key). A station takes its own for as long as its connection lasts; another
// one's only while that station has no session, and only until its next listing.
constexpr std::string_view kReportLockSpace = "1363432498";

// The stations whose sending right this connection holds: `s` their stations rows.
const std::string kReportsClaimedHere =
    "EXISTS(SELECT 1 FROM pg_locks l WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 2 AND "
    "l.pid = pg_backend_pid() AND l.classid = " +
    std::string(kReportLockSpace) + "::oid AND l.objid = s.lock_key::oid)";

// A job that holds its values for good: passed, interrupted or still running.
constexpr std::string_view kHoldingJob = "(j.result IS NULL OR j.result IN ('pass', 'interrupted'))";

// Stations whose session is live: their advisory lock is granted to some connection.
const std::string kLiveStation =
    "EXISTS(SELECT 1 FROM pg_locks l WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 2 AND "
    "l.classid = " +
    std::string(kStationLockSpace) + "::oid AND l.objid = s.lock_key::oid)";

// ?1 this station: gives back the sending rights of other stations this connection holds.
const std::string kHandBackReportsSql = "SELECT count(pg_advisory_unlock(" + std::string(kReportLockSpace) +
                                        ", s.lock_key)) FROM stations s WHERE s.name <> ?1 AND " + kReportsClaimedHere;

// ?1 this station: takes its own sending right unless this connection holds it already; one
// row, false when another station holds it.
const std::string kClaimOwnReportsSql = "SELECT pg_try_advisory_lock(" + std::string(kReportLockSpace) +
                                        ", s.lock_key) FROM stations s WHERE s.name = ?1 AND NOT " +
                                        kReportsClaimedHere;

// ?1 this station, ?2 the endpoint: takes the sending right of every other station that has
// reports pending to the endpoint and no session. The inner query (kept apart by its OFFSET)
// picks them before any lock is tried. A station whose session starts right after the pick
// finds its right taken and gets it back at this connection's next listing.
const std::string kAdoptReportsSql =
    "SELECT gone.name FROM (SELECT s.name, s.lock_key FROM stations s WHERE s.name <> ?1 AND NOT " + kLiveStation +
    " AND EXISTS(SELECT 1 FROM reports r JOIN jobs j ON j.id = r.job WHERE r.state = 'pending' AND r.endpoint = ?2 "
    "AND j.station = s.name) OFFSET 0) gone WHERE pg_try_advisory_lock(" +
    std::string(kReportLockSpace) + ", gone.lock_key)";

// ?1 the endpoint, ?2 the limit: the pending reports of the stations whose sending right this
// connection holds, oldest job first.
const std::string kClaimedPendingReportsSql =
    std::string(kReportColumnsSql) +
    "WHERE r.state = 'pending' AND r.endpoint = ?1 AND j.station IN (SELECT s.name FROM stations s WHERE " +
    kReportsClaimedHere + ") ORDER BY r.job LIMIT CAST(?2 AS bigint)";

// The checks of a shared record: each row a query returns is a problem, in words. A Quick
// check runs at both depths.
struct ServerCheck {
  CheckDepth Depth;
  std::string Sql;
};
const ServerCheck kServerChecks[] = {
    // A value that two holding jobs wrote (left from before the issued values were kept in
    // a table of their own). A value written again on purpose (the same device again, or the
    // operator's yes to a reworked board) carries its note and is not counted.
    {CheckDepth::Quick,
     "SELECT v.item || ' ' || v.value || ' is held by jobs ' || string_agg(j.id::text, ', ' ORDER BY j.id) "
     "FROM job_values v JOIN jobs j ON j.id = v.job WHERE v.note = '' AND " +
         std::string(kHoldingJob) + " GROUP BY v.item, v.value HAVING count(*) > 1 ORDER BY v.item, v.value LIMIT 100"},
    // A holding job's value that the table of issued values does not know: the database
    // would not refuse it to a second device.
    {CheckDepth::Quick,
     "SELECT v.item || ' ' || v.value || ' of job ' || v.job || ' is missing from the issued values' "
     "FROM job_values v JOIN jobs j ON j.id = v.job WHERE " +
         std::string(kHoldingJob) +
         " AND NOT EXISTS(SELECT 1 FROM issued i WHERE i.item = v.item AND i.value = v.value) "
         "ORDER BY v.job LIMIT 100"},
    // Values held, or jobs left running, by a station without a live session: the next
    // recovery of any station gives them back or marks them interrupted. Not Quick: a
    // station opening now holds its session a moment later.
    {CheckDepth::Full,
     "SELECT 'station ' || s.name || ' holds ' || count(h.value) || ' pooled values and has no session' "
     "FROM stations s JOIN pool_held h ON h.station = s.name WHERE NOT " +
         kLiveStation + " GROUP BY s.name ORDER BY s.name LIMIT 100"},
    {CheckDepth::Full,
     "SELECT 'job ' || j.id || ' of station ' || s.name || ' has no result and its station no session' "
     "FROM stations s JOIN jobs j ON j.station = s.name WHERE j.result IS NULL AND NOT " +
         kLiveStation + " ORDER BY j.id LIMIT 100"},
};

// How the connection reaches its server, read from the options libpq used (the URI, the
// environment and a service file alike): a Unix socket or the loopback address, or else the
// address it went to and how far TLS checked it.
std::vector<std::string> TransportCautions(PGconn* connection) {
  std::string sslmode;
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> used(PQconninfo(connection), &PQconninfoFree);
  for (const PQconninfoOption* option = used.get(); option && option->keyword; ++option) {
    if (std::string_view(option->keyword) == "sslmode" && option->val) sslmode = option->val;
  }
  // The address decides, not the name: a host named localhost may be given another address.
  const char* address = PQhostaddr(connection);
  const char* host = address && *address ? address : PQhost(connection);
  auto caution = TransportCaution(host ? host : "", sslmode);
  return caution ? std::vector<std::string>{std::move(*caution)} : std::vector<std::string>{};
}

std::string VersionText(int version) {
  return " (record version " + std::to_string(version) + ", this program knows up to " +
         std::to_string(postgresschema::LatestVersion()) + ")";
}

}  // namespace

OpenResult CPostgresRecord::Open(const std::string& uri, const std::string& station, OpenMode mode) {
  const std::string shown = UriWithoutPassword(uri);
  // Later entries win, so a connect_timeout or keepalive setting in the URI overrides these.
  // The keepalives notice a server that went away without closing the connection.
  const char* keywords[] = {"connect_timeout",  "keepalives_idle", "keepalives_interval",
                            "keepalives_count", "dbname",          nullptr};
  const char* values[] = {"5", "10", "3", "3", uri.c_str(), nullptr};
  PGconn* connection = PQconnectdbParams(keywords, values, 1);
  if (!connection) return {nullptr, "cannot reach the production record server " + shown + ": no memory"};
  // The server's notices ("already exists, skipping") are of no use to a station.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  std::unique_ptr<CPostgresRecord> record(new CPostgresRecord(connection, shown, station, mode == OpenMode::ReadWrite));
  if (PQstatus(connection) != CONNECTION_OK) {
    std::string message = PQerrorMessage(connection);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return {nullptr, "the production record server " + shown + " cannot be reached: " + message};
  }
  record->cautions_ = TransportCautions(connection);
  if (auto set = record->SetUpSession(); !set) return {nullptr, set.error().Message};
  int version = 0;
  std::string error;
  if (mode == OpenMode::ReadOnly) {
    if (!postgresschema::ReadVersion(connection, version, error)) {
      return {nullptr, "cannot read the production record on " + shown + ": " + error};
    }
    if (version == 0) return {nullptr, "there is no production record on " + shown};
    if (version > postgresschema::LatestVersion()) {
      return {nullptr, "the production record on " + shown + " was written by a newer Quendrix" + VersionText(version)};
    }
    if (version < postgresschema::LatestVersion()) {
      return {nullptr, "the production record on " + shown + " is from an older Quendrix" + VersionText(version) +
                           "; start Quendrix once to bring it up to date"};
    }
    return {std::move(record), {}};
  }
  bool newer = false;
  if (!postgresschema::Migrate(connection, newer, version, error)) {
    if (newer) {
      return {nullptr, "the production record on " + shown + " was written by a newer Quendrix" + VersionText(version)};
    }
    return {nullptr, "cannot bring the production record on " + shown + " up to date: " + error};
  }
  if (auto excess = postgresroles::ExcessRightsCaution(connection)) record->cautions_.push_back(std::move(*excess));
  if (auto session = record->TakeStationSession(); !session) return {nullptr, session.error().Message};
  return {std::move(record), {}};
}

CPostgresRecord::CPostgresRecord(PGconn* connection, std::string shownLocation, std::string station, bool writable)
    : connection_(connection),
      shownLocation_(std::move(shownLocation)),
      station_(std::move(station)),
      writable_(writable) {}

CPostgresRecord::~CPostgresRecord() {
  if (reconnector_.joinable()) reconnector_.join();
  PQfinish(connection_);
}

bool CPostgresRecord::NeedsRecovery() const {
  std::lock_guard lock(mutex_);
  return needsRecovery_;
}

// --- The connection -------------------------------------------------------------------

Result<void> CPostgresRecord::SetUpSession() {
  // A call that waits this long for another station's lock fails instead of holding up the
  // job thread for good; every transaction of the record lasts milliseconds. The server's
  // own keepalives end the session of a station whose machine lost its power within about
  // 20 s (over TCP; a Unix socket ends with its process), so its name and its jobs do not
  // wait for the system's default of two hours to be taken up again.
  CPostgresQuery timeout(connection_,
                         "SET lock_timeout = '15s'; SET tcp_keepalives_idle = 10; SET tcp_keepalives_interval = 3; "
                         "SET tcp_keepalives_count = 3");
  if (!timeout.Ok()) return Failure("cannot set up the connection", timeout);
  if (writable_) return {};
  CPostgresQuery readOnly(connection_, "SET default_transaction_read_only = on");
  if (!readOnly.Ok()) return Failure("cannot set up the connection", readOnly);
  return {};
}

RecordError CPostgresRecord::LostFailure(std::string_view what) {
  needsRecovery_ = true;
  std::string reason = PQerrorMessage(connection_);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  return {ErrorKind::Unreachable, (what.empty() ? std::string() : std::string(what) + ": ") +
                                      "the production record server " + shownLocation_ + " cannot be reached" +
                                      (reason.empty() ? std::string() : ": " + reason)};
}

Result<void> CPostgresRecord::Connect() {
  const bool mayWait = ThisThreadWaitsForServers();
  if (reconnecting_ && !mayWait) return ReconnectElsewhere();
  while (reconnecting_) reconnected_.wait(mutex_);
  // Reading what already arrived finds a connection the server closed (a restart, an
  // administrator) before this call sends anything; nothing of the call is lost then, so it
  // goes on over a new connection without a recovery. Twice: a closing server sends its
  // farewell message first, the end of the connection shows only on the next read.
  for (int read = 0; read < 2 && PQstatus(connection_) == CONNECTION_OK; ++read) PQconsumeInput(connection_);
  // A new connection whose session could not be taken again (a twin started meanwhile)
  // tries again before anything is recorded; it waits at most a moment for the lock.
  if (PQstatus(connection_) == CONNECTION_OK) return sessionLost_ ? TakeStationSession() : Result<void>();
  if (!mayWait) return ReconnectElsewhere();
  reconnecting_ = true;
  return Reconnect();
}

Result<void> CPostgresRecord::Reconnect() {
  mutex_.unlock();
  PQreset(connection_);
  mutex_.lock();
  reconnecting_ = false;
  reconnected_.notify_all();
  if (PQstatus(connection_) != CONNECTION_OK) return LostFailure({});
  // The session lock went with the old connection; a job may have been cut off too.
  sessionLost_ = hasSession_;
  if (auto set = SetUpSession(); !set) return set;
  return sessionLost_ ? TakeStationSession() : Result<void>();
}

Result<void> CPostgresRecord::TakeStationSession() {
  const std::string what = "cannot take the session of station " + station_;
  if (auto named = Execute(what, "INSERT INTO stations(name) VALUES($1) ON CONFLICT DO NOTHING", {station_}); !named)
    return named;
  CPostgresQuery key(connection_, "SELECT lock_key FROM stations WHERE name = $1", {station_});
  if (auto checked = CheckRows(what, key, 1); !checked) return checked;
  // Waits a moment: another station's recovery checks this station's lock for a few
  // milliseconds when it looks for stations without a session.
  CPostgresTransaction transaction(connection_);
  if (!transaction.Begun()) return Failure(what, transaction);
  if (auto waits = Execute(what, "SET LOCAL lock_timeout = '300ms'"); !waits) return waits;
  CPostgresQuery lock(connection_, "SELECT pg_advisory_lock(" + std::string(kStationLockSpace) + ", $1::integer)",
                      {key.Text(0, 0)});
  if (!lock.Ok()) {
    if (PQstatus(connection_) != CONNECTION_OK) return LostFailure(what);
    return Failure(ErrorKind::Conflict,
                   "another station named \"" + station_ +
                       "\" is connected to the production record: give each station its own name (Station= in "
                       "config.ini)");
  }
  if (!transaction.Commit()) return Failure(what, transaction);
  hasSession_ = true;
  sessionLost_ = false;
  return {};
}

Result<void> CPostgresRecord::ReconnectElsewhere() {
  if (!reconnecting_) {
    // An earlier reconnector cleared reconnecting_ as its last step under the lock, so it
    // has ended or is about to: the join is short.
    if (reconnector_.joinable()) reconnector_.join();
    reconnecting_ = true;
    reconnector_ = std::thread([this] {
      std::lock_guard lock(mutex_);
      (void)Reconnect();
    });
  }
  return Failure(ErrorKind::Unreachable, "reconnecting to the production record server; this call did not wait for it");
}

Result<void> CPostgresRecord::ReadyToWrite(bool duringRecovery) {
  if (!writable_) return Failure(ErrorKind::ReadOnly, "the production record is open for reading only");
  if (auto connected = Connect(); !connected) return connected;
  if (duringRecovery || !needsRecovery_) return {};
  return Failure(ErrorKind::Refused,
                 "the connection to the production record server was lost; this station's interrupted jobs must be "
                 "recovered before it records anything else");
}

RecordError CPostgresRecord::Failure(std::string_view what, const CPostgresQuery& query) {
  if (PQstatus(connection_) != CONNECTION_OK) return LostFailure(what);
  if (const auto refusal = RefusalOf(query)) {
    return Failure(refusal->Kind, query.Message() + std::string(refusal->Advice));
  }
  return Failure(KindOf(query.State()), std::string(what) + ": " + query.Error());
}

RecordError CPostgresRecord::Failure(std::string_view what, const CPostgresTransaction& transaction) {
  if (PQstatus(connection_) != CONNECTION_OK) return LostFailure(what);
  return Failure(ErrorKind::Damaged, std::string(what) + ": " + transaction.Error());
}

RecordError CPostgresRecord::Failure(ErrorKind kind, std::string_view message) const {
  return {kind, std::string(message) + " (" + shownLocation_ + ")"};
}

Result<void> CPostgresRecord::CheckRows(std::string_view what, const CPostgresQuery& query, int rows) {
  if (!query.Ok()) return Failure(what, query);
  if (query.Rows() == rows) return {};
  return Failure(ErrorKind::Damaged, std::string(what) + ": expected " + Number(rows) + (rows == 1 ? " row" : " rows") +
                                         ", got " + Number(query.Rows()));
}

Result<void> CPostgresRecord::Execute(std::string_view what, std::string_view sql, const PgParams& params) {
  CPostgresQuery query(connection_, sql, params);
  if (query.Ok()) return {};
  return Failure(what, query);
}

// --- Start-up -------------------------------------------------------------------------

Result<std::vector<JobRow>> CPostgresRecord::MarkInterruptedJobs() {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(true); !ready) return ready.error();
  const std::string what = "cannot mark interrupted jobs";
  CPostgresTransaction transaction(connection_);
  if (!transaction.Begun()) return Failure(what, transaction);
  // Other live stations' jobs without a result are running now: only this station's died,
  // and those of stations nobody runs any more.
  std::vector<JobRow> rows;
  if (auto recovered = RecoverStation(station_, rows); !recovered) return recovered.error();
  if (auto recovered = RecoverOrphans(rows); !recovered) return recovered.error();
  if (!transaction.Commit()) return Failure(what, transaction);
  needsRecovery_ = false;
  return rows;
}

Result<void> CPostgresRecord::RecoverStation(const std::string& station, std::vector<JobRow>& marked) {
  CPostgresQuery unfinished(
      connection_, JobsWithValues("jobs") + "WHERE j.result IS NULL AND j.station = $1 ORDER BY j.id FOR UPDATE OF j",
      {station});
  if (!unfinished.Ok()) return Failure("cannot read the jobs without a result", unfinished);
  for (auto& row : JobsOf(unfinished)) {
    if (auto set = SetResult(row.Id, JobResult::Interrupted, std::nullopt, "", false); !set) return set;
    if (auto counted = CountResult(row, JobResult::Interrupted); !counted) return counted;
    row.Result = JobResult::Interrupted;
    marked.push_back(std::move(row));
  }
  return GiveBackHeldValues(station);
}

Result<void> CPostgresRecord::RecoverOrphans(std::vector<JobRow>& marked) {
  // A station's lock taken here for the transaction means nobody runs that station: its
  // session ended with its process or its connection. The lock also keeps it from starting
  // until its jobs are recovered.
  CPostgresQuery orphans(
      connection_,
      "SELECT s.name FROM stations s WHERE s.name <> $1 AND (EXISTS(SELECT 1 FROM jobs j WHERE "
      "j.station = s.name AND j.result IS NULL) OR EXISTS(SELECT 1 FROM pool_held h WHERE h.station = "
      "s.name)) AND pg_try_advisory_xact_lock(" +
          std::string(kStationLockSpace) +
          ", s.lock_key) "
          "ORDER BY s.name",
      {station_});
  if (!orphans.Ok()) return Failure("cannot look for stations without a session", orphans);
  for (int i = 0; i < orphans.Rows(); ++i) {
    if (auto recovered = RecoverStation(orphans.Text(i, 0), marked); !recovered) return recovered;
  }
  return {};
}

// --- A job ----------------------------------------------------------------------------

Result<int64_t> CPostgresRecord::BeginJob(JobKind kind, std::string_view operatorId) {
  CPostgresQuery insert(connection_,
                        "INSERT INTO jobs(station, kind, started, operator) VALUES($1, $2, $3, $4) RETURNING id",
                        {station_, std::string(KindName(kind)), Now(), std::string(operatorId)});
  if (auto checked = CheckRows("cannot record the " + std::string(KindName(kind)) + " job", insert, 1); !checked)
    return checked.error();
  return insert.Int(0, 0);
}

Result<int64_t> CPostgresRecord::BeginWriteJob(const std::vector<NewValue>& values, std::string_view operatorId) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready.error();
  if (auto problem = ValuesProblem(values); !problem.empty()) return Failure(ErrorKind::Refused, problem);
  std::vector<std::string> items, texts, sources, notes;
  std::string pooled = "{";
  for (const auto& value : values) {
    items.push_back(Key(value.Item));
    texts.push_back(NormalValue(value.Item, value.Value));
    sources.emplace_back(SourceName(value.Source));
    notes.emplace_back(NoteName(value.Note));
    pooled += std::string(pooled.size() > 1 ? "," : "") + (value.Pooled ? "t" : "f");
  }
  CPostgresQuery begin(
      connection_, "SELECT begin_write_job($1, $2, $3::text[], $4::text[], $5::text[], $6::text[], $7::boolean[], $8)",
      {station_, Now(), PgTextArray(items), PgTextArray(texts), PgTextArray(sources), PgTextArray(notes), pooled + "}",
       std::string(operatorId)});
  if (auto checked = CheckRows("cannot record the write job", begin, 1); !checked) return checked.error();
  return begin.Int(0, 0);
}

Result<int64_t> CPostgresRecord::BeginReadJob(std::string_view operatorId) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready.error();
  return BeginJob(JobKind::Read, operatorId);
}

Result<void> CPostgresRecord::UpdateValue(int64_t job, ItemId item, std::string_view sql, std::string_view text) {
  if (auto ready = ReadyToWrite(); !ready) return ready;
  const std::string what = "job " + Number(job) + "'s " + Key(item) + " value";
  CPostgresQuery update(connection_, PgMarkers(sql) + std::string(kUnflushed),
                        {Number(job), Key(item), std::string(text)});
  if (!update.Ok()) return Failure("cannot record " + what, update);
  if (update.Affected() == 1) return {};
  return Failure(ErrorKind::Refused, "there is no " + what);
}

Result<void> CPostgresRecord::MarkWritten(int64_t job, ItemId item) {
  std::lock_guard lock(mutex_);
  return UpdateValue(job, item, kSetValueStateSql, StateName(ValueState::Written));
}

Result<void> CPostgresRecord::SetValueNote(int64_t job, ItemId item, ValueNote note) {
  std::lock_guard lock(mutex_);
  return UpdateValue(job, item, kSetValueNoteSql, NoteName(note));
}

Result<void> CPostgresRecord::SetResult(int64_t job, JobResult result, std::optional<int64_t> elapsedMs,
                                        std::string_view detail, bool finished) {
  return Execute("cannot record the result of job " + Number(job), PgMarkers(kSetResultSql),
                 {Number(job), std::string(ResultName(result)),
                  elapsedMs ? std::optional<std::string>(Number(*elapsedMs)) : std::nullopt, std::string(detail),
                  finished ? std::optional<std::string>(Now()) : std::nullopt});
}

Result<void> CPostgresRecord::CountResult(const JobRow& row, JobResult result) {
  return Execute("cannot count job " + Number(row.Id), "SELECT count_job_result($1, $2)",
                 {Number(row.Id), std::string(ResultName(result))});
}

Result<void> CPostgresRecord::GiveBackHeldValues(const std::string& station) {
  return Execute("cannot give the values station " + station + " holds back to the pool",
                 "SELECT pool_give_back($1, $2)", {station, Now()});
}

Result<void> CPostgresRecord::FinishJob(int64_t job, JobResult result, int64_t elapsedMs, std::string_view detail,
                                        uint32_t keptItems) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready.error();
  if (result == JobResult::Interrupted) {
    return Failure(ErrorKind::Refused, "a running job cannot be finished as interrupted");
  }
  const std::string what = "job " + Number(job);
  // Which values a failed or stopped job gives up depends on the job as it stands: it is read,
  // locked, in the round trip that begins the transaction. Any other result is one statement.
  std::optional<CPostgresTransaction> transaction;
  std::vector<std::string> released;
  if (GivesValuesUp(result)) {
    transaction.emplace(connection_, JobsWithValues("jobs") + "WHERE j.id = " + Number(job) + " FOR UPDATE OF j");
    if (!transaction->Begun()) return Failure("cannot read " + what, *transaction);
    const auto rows = JobsOf(transaction->First());
    const JobRow row = rows.empty() ? JobRow() : rows.front();
    for (ItemId item : ReleasedItems(row, result, keptItems)) released.push_back(Key(item));
  }
  CPostgresQuery finish(connection_, "SELECT finish_job_with_report($1, $2, $3, $4, $5, $6::text[], $7, $8)",
                        {Number(job), std::string(ResultName(result)), Number(elapsedMs), std::string(detail), Now(),
                         PgTextArray(released), std::string(printsLabels_ ? "true" : "false"), reportTo_});
  // A result that does not take leaves the job, which may be on a device with its values
  // reserved, without a result until the recovery makes it interrupted; a job the server
  // refuses (none, or one with a result) is left as it is.
  if (!finish.Ok()) {
    needsRecovery_ = !RefusalOf(finish);
    return Failure("cannot record the result of " + what, finish);
  }
  if (transaction && !transaction->Commit()) {
    needsRecovery_ = true;
    return Failure("cannot record the result of " + what, *transaction);
  }
  return {};
}

// --- The guarantee --------------------------------------------------------------------

Result<std::optional<IssuedHolder>> CPostgresRecord::FindIssued(ItemId item, std::string_view value) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  CPostgresQuery find(connection_, PgMarkers(kIssuedHolderSql), {NormalValue(item, value), Key(item)});
  if (!find.Ok()) return Failure("cannot look up " + Key(item) + " " + std::string(value), find);
  std::optional<IssuedHolder> holder;
  if (find.Rows() == 1) {
    holder = IssuedHolder{find.Int(0, 0), find.Text(0, 1), find.Text(0, 2), ParseResult(find.Text(0, 3))};
  }
  return holder;
}

Result<std::optional<RecoveryMatch>> CPostgresRecord::FindInterruptedMatch(const DeviceValues& device) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  std::set<int64_t> candidates;
  for (size_t i = 0; i < device.size(); ++i) {
    if (!device[i]) continue;
    const auto item = static_cast<ItemId>(i);
    CPostgresQuery find(connection_, PgMarkers(kInterruptedHoldingSql), {NormalValue(item, *device[i]), Key(item)});
    if (!find.Ok()) return Failure("cannot look up interrupted jobs", find);
    for (int row = 0; row < find.Rows(); ++row) candidates.insert(find.Int(row, 0));
  }
  std::optional<RecoveryMatch> match;
  // Newest first, so that of equal matches the newer job wins.
  for (auto id = candidates.rbegin(); id != candidates.rend(); ++id) {
    const auto row = LoadJob(*id);
    if (!row) return row.error();
    RecoveryMatch candidate = MatchInterrupted(*row, device);
    if (IsBetterMatch(candidate, match)) match = std::move(candidate);
  }
  return match;
}

Result<JobRow> CPostgresRecord::InterruptedJob(int64_t job) {
  CPostgresQuery lockRow(connection_, "SELECT id FROM jobs WHERE id = $1 FOR UPDATE", {Number(job)});
  if (!lockRow.Ok()) return Failure("cannot read job " + Number(job), lockRow);
  auto row = LoadJob(job);
  if (!row || (row->Id == job && row->Kind == JobKind::Write && row->Result == JobResult::Interrupted)) return row;
  return Failure(ErrorKind::Refused, "job " + Number(job) + " is not an interrupted write job");
}

Result<void> CPostgresRecord::CompleteRecovered(int64_t job) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready.error();
  const std::string what = "cannot complete job " + Number(job);
  CPostgresTransaction transaction(connection_);
  if (!transaction.Begun()) return Failure(what, transaction);
  const auto row = InterruptedJob(job);
  if (!row) return row.error();
  // The values first: once the job has passed, only the owner of the record may change them.
  if (auto written = Execute(what, PgMarkers(kRecoveredValuesSql), {Number(job)}); !written) return written;
  if (auto passed = Execute(what, PgMarkers(kRecoveredPassSql), {Number(job), Now()}); !passed) return passed;
  if (auto counted = CountResult(*row, JobResult::Pass); !counted) return counted;
  if (printsLabels_) {
    if (auto labelled = Execute(what, PgMarkers(kAddLabelSql), {Number(job), Now()}); !labelled) return labelled;
  }
  if (reportTo_) {
    if (auto reported = Execute(what, "SELECT add_job_report($1, $2, $3)", {Number(job), *reportTo_, Now()});
        !reported) {
      return reported;
    }
  }
  if (!transaction.Commit()) return Failure(what, transaction);
  return {};
}

// --- Labels ---------------------------------------------------------------------------

void CPostgresRecord::PrintLabels(bool on) {
  std::lock_guard lock(mutex_);
  printsLabels_ = on;
}

Result<std::vector<PendingLabel>> CPostgresRecord::ListPendingLabels(int limit) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  CPostgresQuery list(connection_,
                      std::string(kLabelColumnsSql) +
                          "JOIN jobs j ON j.id = l.job WHERE l.state = 'pending' AND j.station = $1 "
                          "ORDER BY l.id LIMIT $2",
                      {station_, Number(std::min(limit, JobQuery::kMaxPage))});
  if (!list.Ok()) return Failure("cannot list the pending labels", list);
  std::vector<PendingLabel> pending;
  for (int row = 0; row < list.Rows(); ++row) {
    auto job = LoadJob(list.Int(row, 1));
    if (!job) return job.error();
    pending.push_back({ReadLabelRow(list.Row(row)), std::move(*job)});
  }
  return pending;
}

Result<void> CPostgresRecord::MarkLabel(int64_t label, LabelState state, std::string_view detail) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  if (!writable_) return Failure(ErrorKind::ReadOnly, "the production record is open for reading only");
  const std::string what = "label " + Number(label);
  CPostgresQuery mark(connection_,
                      "UPDATE labels SET state = $2, detail = $3, changed = $4, "
                      "attempts = attempts + CASE WHEN $2 = 'pending' THEN 1 ELSE 0 END "
                      "WHERE id = $1 AND state IN " +
                          LabelStatesBeforeSql(state),
                      {Number(label), std::string(LabelStateName(state)), std::string(detail), Now()});
  if (!mark.Ok()) return Failure("cannot mark " + what, mark);
  if (mark.Affected() != 1) return Failure(ErrorKind::Refused, what + " " + LabelRefusal(state));
  return {};
}

Result<std::optional<LabelStatus>> CPostgresRecord::LabelOf(int64_t job) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  CPostgresQuery find(connection_, std::string(kLabelColumnsSql) + "WHERE l.job = $1", {Number(job)});
  if (!find.Ok()) return Failure("cannot read the label of job " + Number(job), find);
  std::optional<LabelStatus> label;
  if (find.Rows() == 1) label = ReadLabelRow(find.Row(0));
  return label;
}

// --- Reports --------------------------------------------------------------------------

void CPostgresRecord::ReportTo(std::optional<std::string> endpoint) {
  std::lock_guard lock(mutex_);
  reportTo_ = std::move(endpoint);
}

Result<void> CPostgresRecord::ReadyToUpdate() {
  if (auto connected = ReadyToRead(); !connected) return connected;
  if (writable_) return {};
  return Failure(ErrorKind::ReadOnly, "the production record is open for reading only");
}

Result<std::vector<ReportDelivery>> CPostgresRecord::ReportsFrom(std::string_view what, const CPostgresQuery& query) {
  if (!query.Ok()) return Failure(what, query);
  std::vector<ReportDelivery> reports;
  for (int row = 0; row < query.Rows(); ++row) reports.push_back(ReadReportRow(query.Row(row)));
  return reports;
}

Result<std::vector<PendingReport>> CPostgresRecord::ListPendingReports(std::string_view endpoint, int limit) {
  std::lock_guard lock(mutex_);
  if (limit <= 0) return std::vector<PendingReport>();
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  if (auto claimed = ClaimReports(endpoint); !claimed) return claimed.error();
  CPostgresQuery list(connection_, PgMarkers(kClaimedPendingReportsSql),
                      {std::string(endpoint), Number(std::min(limit, JobQuery::kMaxPage))});
  const auto reports = ReportsFrom("cannot list the pending reports", list);
  if (!reports) return reports.error();
  std::vector<PendingReport> pending;
  for (const ReportDelivery& report : *reports) {
    auto job = LoadJob(report.Job);
    if (!job) return job.error();
    pending.push_back({report, std::move(*job)});
  }
  return pending;
}

Result<void> CPostgresRecord::ClaimReports(std::string_view endpoint) {
  const std::string what = "cannot take up the reports to " + std::string(endpoint);
  CPostgresQuery handBack(connection_, PgMarkers(kHandBackReportsSql), {station_});
  if (!handBack.Ok()) return Failure(what, handBack);
  CPostgresQuery own(connection_, PgMarkers(kClaimOwnReportsSql), {station_});
  if (!own.Ok()) return Failure(what, own);
  if (own.Rows() == 1 && !own.Bool(0, 0)) {
    return Failure(ErrorKind::Conflict, "the reports of station " + station_ +
                                            " are still sent by the station that took them up while this one was "
                                            "away; they come back at its next round");
  }
  CPostgresQuery adopt(connection_, PgMarkers(kAdoptReportsSql), {station_, std::string(endpoint)});
  if (!adopt.Ok()) return Failure(what, adopt);
  return {};
}

Result<void> CPostgresRecord::MarkReport(int64_t job, std::string_view endpoint, DeliveryState state,
                                         std::string_view answer, std::string_view nextAttempt) {
  return MarkReports(endpoint, {{job, state, std::string(answer), std::string(nextAttempt)}});
}

Result<void> CPostgresRecord::MarkReports(std::string_view endpoint, const std::vector<ReportMark>& marks) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToUpdate(); !ready) return ready.error();
  const std::string what = "cannot mark the reports to " + std::string(endpoint);
  CPostgresTransaction transaction(connection_);
  if (!transaction.Begun()) return Failure(what, transaction);
  const std::string now = Now();
  for (const ReportMark& report : marks) {
    if (auto marked = MarkOneReport(endpoint, report, now); !marked) return marked;
  }
  if (!transaction.Commit()) return Failure(what, transaction);
  return {};
}

Result<void> CPostgresRecord::MarkOneReport(std::string_view endpoint, const ReportMark& report,
                                            const std::string& now) {
  const auto outcome = ReportOutcomeOf(report.State, report.NextAttempt);
  if (!outcome) return Failure(outcome.error().Kind, outcome.error().Message);
  const std::string what = "the report of job " + Number(report.Job) + " to " + std::string(endpoint);
  CPostgresQuery mark(connection_, PgMarkers(kMarkReportSql),
                      {Number(report.Job), std::string(endpoint), std::string(DeliveryStateName(report.State)),
                       report.Answer, outcome->NextAttempt, now, Number(outcome->AddedAttempts)});
  if (!mark.Ok()) return Failure("cannot mark " + what, mark);
  if (mark.Affected() != 1) return Failure(ErrorKind::Refused, what + " is not pending");
  return {};
}

Result<void> CPostgresRecord::RetryReport(int64_t job, const std::optional<std::string>& endpoint) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToUpdate(); !ready) return ready.error();
  const std::string what = "cannot retry the reports of job " + Number(job);
  CPostgresTransaction transaction(connection_);
  if (!transaction.Begun()) return Failure(what, transaction);
  CPostgresQuery retry(connection_, PgMarkers(kRetryReportSql), {Number(job), endpoint, Now()});
  if (!retry.Ok()) return Failure(what, retry);
  if (retry.Affected() == 0) {
    return Failure(ErrorKind::Refused,
                   "job " + Number(job) + " has no failed report" + (endpoint ? " to " + *endpoint : ""));
  }
  // No retry goes unrecorded: its audit row commits with it.
  if (auto audited = ChainAudit(ReportRetryEvent(job, endpoint)); !audited) return audited.error();
  if (!transaction.Commit()) return Failure(what, transaction);
  return {};
}

Result<std::vector<ReportDelivery>> CPostgresRecord::ListReports(const ReportQuery& query) {
  std::lock_guard lock(mutex_);
  if (query.Limit <= 0) return std::vector<ReportDelivery>();
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  const ReportListStatement statement = ReportListSql(query);
  const PgParams params(statement.Params.begin(), statement.Params.end());
  CPostgresQuery list(connection_, PgMarkers(statement.Sql), params);
  return ReportsFrom("cannot list the reports", list);
}

Result<std::vector<ReportDelivery>> CPostgresRecord::ReportsOf(int64_t job) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  CPostgresQuery find(connection_, PgMarkers(ReportsOfJobsSql(1)), {Number(job)});
  return ReportsFrom("cannot read the reports of job " + Number(job), find);
}

Result<std::vector<ReportDelivery>> CPostgresRecord::ReportsOfJobs(const std::vector<int64_t>& jobs) {
  std::lock_guard lock(mutex_);
  if (jobs.empty()) return std::vector<ReportDelivery>();
  if (auto problem = ReportJobsProblem(jobs.size()); !problem.empty()) return Failure(ErrorKind::Refused, problem);
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  PgParams params;
  for (int64_t job : jobs) params.emplace_back(Number(job));
  CPostgresQuery find(connection_, PgMarkers(ReportsOfJobsSql(jobs.size())), params);
  return ReportsFrom("cannot read the reports of " + Number(static_cast<int64_t>(jobs.size())) + " jobs", find);
}

Result<ReportBacklog> CPostgresRecord::CountReports(std::string_view endpoint) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  CPostgresQuery count(connection_, PgMarkers(kCountReportsSql), {std::string(endpoint), station_});
  if (auto rows = CheckRows("cannot count the reports to " + std::string(endpoint), count, 1); !rows) {
    return rows.error();
  }
  return ReportBacklog{count.Int(0, 0), count.Int(0, 1)};
}

Result<void> CPostgresRecord::ResumeInterrupted(int64_t job) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready.error();
  const std::string what = "cannot resume job " + Number(job);
  CPostgresTransaction transaction(connection_);
  if (!transaction.Begun()) return Failure(what, transaction);
  if (auto row = InterruptedJob(job); !row) return row.error();
  if (auto resumed = Execute(what, PgMarkers(kResumeJobSql), {Number(job)}); !resumed) return resumed;
  if (!transaction.Commit()) return Failure(what, transaction);
  return {};
}

// --- Counters -------------------------------------------------------------------------

Result<Counters> CPostgresRecord::ReadCounters(CounterScope scope) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  const bool station = scope == CounterScope::Station;
  CPostgresQuery read(connection_,
                      station ? "SELECT passed, failed, total FROM counters WHERE station = $1"
                              : "SELECT coalesce(sum(passed), 0), coalesce(sum(failed), 0), coalesce(sum(total), 0) "
                                "FROM counters",
                      station ? PgParams{station_} : PgParams{});
  if (!read.Ok()) return Failure("cannot read the counters", read);
  Counters counters;
  if (read.Rows() == 1) counters = {read.Int(0, 0), read.Int(0, 1), read.Int(0, 2)};
  return counters;
}

Result<void> CPostgresRecord::ResetCounters() {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready;
  return Execute("cannot reset the counters", PgMarkers(kResetCountersSql), {station_});
}

// --- Browsing -------------------------------------------------------------------------

Result<JobRow> CPostgresRecord::LoadJob(int64_t job) {
  CPostgresQuery read(connection_, JobsWithValues("jobs") + "WHERE j.id = $1", {Number(job)});
  if (!read.Ok()) return Failure("cannot read job " + Number(job), read);
  auto rows = JobsOf(read);
  return rows.empty() ? JobRow() : std::move(rows.front());
}

Result<std::vector<JobRow>> CPostgresRecord::ListJobs(const JobQuery& query) {
  std::lock_guard lock(mutex_);
  const int limit = std::min(query.Limit, JobQuery::kMaxPage);
  if (limit <= 0) return std::vector<JobRow>();
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  // The page is chosen among the jobs alone, then joined with its values in the same statement.
  std::string jobs = std::string("(SELECT * FROM jobs ") + (query.OldestFirst ? "WHERE id > $1" : "WHERE id < $1");
  PgParams params{Number(!query.OldestFirst && query.After == 0 ? std::numeric_limits<int64_t>::max() : query.After),
                  Number(limit)};
  if (query.From) {
    params.push_back(*query.From);
    jobs += " AND started >= $" + Number(static_cast<int64_t>(params.size()));
  }
  if (query.Before) {
    params.push_back(*query.Before);
    jobs += " AND started < $" + Number(static_cast<int64_t>(params.size()));
  }
  if (query.Station) {
    params.push_back(*query.Station);
    jobs += " AND station = $" + Number(static_cast<int64_t>(params.size()));
  }
  const std::string direction = query.OldestFirst ? "" : " DESC";
  jobs += " ORDER BY id" + direction + " LIMIT $2)";
  CPostgresQuery page(connection_, JobsWithValues(jobs) + "ORDER BY j.id" + direction, params);
  if (!page.Ok()) return Failure("cannot read the jobs", page);
  return JobsOf(page);
}

Result<std::vector<JobRow>> CPostgresRecord::SearchJobs(std::string_view text, int limit) {
  std::lock_guard lock(mutex_);
  std::vector<JobRow> rows;
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || limit <= 0) return rows;
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  const std::string normal = SearchNormalForm(text);
  CPostgresQuery find(connection_,
                      "SELECT DISTINCT job FROM job_values WHERE value IN ($1, $2) ORDER BY job DESC LIMIT $3",
                      {std::string(text), normal, Number(std::min(limit, JobQuery::kMaxPage))});
  if (!find.Ok()) return Failure("cannot search the record", find);
  for (int i = 0; i < find.Rows(); ++i) {
    auto row = LoadJob(find.Int(i, 0));
    if (!row) return row.error();
    rows.push_back(std::move(*row));
  }
  return rows;
}

Result<RecordSummary> CPostgresRecord::ReadSummary() {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  CPostgresQuery jobs(connection_,
                      "SELECT count(*), count(*) FILTER (WHERE kind = 'write'), count(*) FILTER (WHERE kind = 'read'), "
                      "count(*) FILTER (WHERE kind = 'write' AND result = 'pass'), "
                      "count(*) FILTER (WHERE kind = 'write' AND result = 'fail'), "
                      "count(*) FILTER (WHERE kind = 'write' AND result = 'aborted'), "
                      "count(*) FILTER (WHERE kind = 'write' AND result = 'interrupted'), "
                      "count(*) FILTER (WHERE result IS NULL), coalesce(min(started), ''), coalesce(max(started), ''), "
                      "(SELECT count(*) FROM job_values), (SELECT max(version) FROM record_schema) FROM jobs");
  if (!jobs.Ok()) return Failure("cannot read the record's figures", jobs);
  RecordSummary summary;
  summary.Jobs = jobs.Int(0, 0);
  summary.WriteJobs = jobs.Int(0, 1);
  summary.ReadJobs = jobs.Int(0, 2);
  for (size_t i = 0; i < summary.WriteResults.size(); ++i) {
    summary.WriteResults[i] = jobs.Int(0, 3 + static_cast<int>(i));
  }
  summary.Running = jobs.Int(0, 7);
  summary.FirstStarted = jobs.Text(0, 8);
  summary.LastStarted = jobs.Text(0, 9);
  summary.Values = jobs.Int(0, 10);
  summary.SchemaVersion = static_cast<int>(jobs.Int(0, 11));
  return summary;
}

// --- Integrity ------------------------------------------------------------------------

Result<std::vector<std::string>> CPostgresRecord::CheckIntegrity(CheckDepth depth) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  std::vector<std::string> problems;
  for (const auto& check : kServerChecks) {
    if (depth == CheckDepth::Quick && check.Depth == CheckDepth::Full) continue;
    CPostgresQuery found(connection_, check.Sql);
    if (!found.Ok()) return Failure("cannot check the record", found);
    for (int i = 0; i < found.Rows(); ++i) problems.push_back(found.Text(i, 0));
  }
  return problems;
}

// --- The line's pool ------------------------------------------------------------------

Result<std::vector<PoolRange>> CPostgresRecord::ReadPool() {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  CPostgresQuery read(connection_,
                      "SELECT p.item, p.start_value, p.end_value, p.size, p.next_pos, "
                      "(SELECT count(*) FROM pool_returned r WHERE r.item = p.item) FROM pool p");
  if (!read.Ok()) return Failure("cannot read the pool", read);
  std::vector<PoolRange> ranges;
  for (int i = 0; i < read.Rows(); ++i) {
    const auto item = ItemFromKey(read.Text(i, 0));
    if (!item) continue;
    PoolRange range{*item, read.Text(i, 1), read.Text(i, 2), {}, read.Int(i, 3), read.Int(i, 4), read.Int(i, 5)};
    if (range.Taken < range.Size) range.Next = ValueAt(*item, range.Start, range.Taken).value_or("");
    ranges.push_back(std::move(range));
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const PoolRange& a, const PoolRange& b) { return ItemIndex(a.Item) < ItemIndex(b.Item); });
  return ranges;
}

Result<std::vector<PoolValue>> CPostgresRecord::TakeFromPool(const std::vector<ItemId>& items) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready.error();
  std::set<ItemId> distinct(items.begin(), items.end());
  if (distinct.size() != items.size())
    return Failure(ErrorKind::Refused, "an item is named twice in one take from the pool");
  // The set is in item order: the order every station locks the pool's rows in.
  std::vector<std::string> keys;
  for (ItemId item : distinct) keys.push_back(Key(item));
  CPostgresQuery take(connection_, "SELECT taken_item, taken_value, values_left FROM pool_take($1::text[], $2, $3)",
                      {PgTextArray(keys), station_, Now()});
  if (auto checked = CheckRows("cannot take values from the pool", take, static_cast<int>(items.size())); !checked)
    return checked.error();
  std::vector<PoolValue> values;
  for (ItemId item : items) {
    const int row = static_cast<int>(std::distance(distinct.begin(), distinct.find(item)));
    values.push_back(PoolValue{item, take.Text(row, 1), take.Int(row, 2)});
  }
  return values;
}

Result<void> CPostgresRecord::ReturnHeldValues() {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(true); !ready) return ready.error();
  const std::string_view what = "cannot give held values back to the pool";
  CPostgresTransaction transaction(connection_);
  if (!transaction.Begun()) return Failure(what, transaction);
  if (auto given = GiveBackHeldValues(station_); !given) return given;
  if (!transaction.Commit()) return Failure(what, transaction);
  return {};
}

// Client side, as the ranges' arithmetic is: every value of the item a job or a station
// holds, placed in the new range by its offset from the start.
Result<void> CPostgresRecord::RangeIsFree(ItemId item, const std::string& start, int64_t size) {
  const std::string key = Key(item);
  CPostgresQuery used(
      connection_, "SELECT value FROM issued WHERE item = $1 UNION SELECT value FROM pool_held WHERE item = $1", {key});
  if (!used.Ok()) return Failure("cannot read the issued " + key + " values", used);
  const auto form = ItemInfoOf(item).Form;
  const auto wideStart = text::FromUtf8(start);
  for (int i = 0; i < used.Rows(); ++i) {
    const auto offset = RangeOffset(form, wideStart, text::FromUtf8(used.Text(i, 0)));
    if (offset && *offset < size) {
      return Failure(ErrorKind::Conflict, "the " + key + " range cannot start at " + start + ": its value " +
                                              used.Text(i, 0) + " is already issued or held");
    }
  }
  return {};
}

Result<void> CPostgresRecord::SetPoolRange(ItemId item, std::string_view start, std::string_view end) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(); !ready) return ready.error();
  const std::string key = Key(item);
  if (key.empty()) return Failure(ErrorKind::Refused, "the pool has no such item");
  const std::string rangeStart = RangeText(item, start);
  const std::string rangeEnd = RangeText(item, end);
  int64_t size = 0;
  if (auto problem = RangeProblem(item, rangeStart, rangeEnd, size); !problem.empty())
    return Failure(ErrorKind::Refused, problem);
  const std::string what = "cannot set the " + key + " range";
  CPostgresTransaction transaction(connection_);
  if (!transaction.Begun()) return Failure(what, transaction);
  if (auto replaced = ReplaceRange(item, rangeStart, rangeEnd, size); !replaced) return replaced;
  if (!transaction.Commit()) return Failure(what, transaction);
  return {};
}

Result<void> CPostgresRecord::ReplaceRange(ItemId item, const std::string& start, const std::string& end,
                                           int64_t size) {
  const std::string key = Key(item);
  const std::string what = "cannot set the " + key + " range";
  // Stops every take and give-back until the new range is in place, so that the overlap
  // check below sees every value.
  if (auto locked = Execute(what, "LOCK TABLE pool, pool_held, pool_returned IN EXCLUSIVE MODE"); !locked)
    return locked;
  if (auto unused = RangeIsFree(item, start, size); !unused) return unused;
  CPostgresQuery before(connection_, "SELECT start_value || ' to ' || end_value FROM pool WHERE item = $1", {key});
  if (!before.Ok()) return Failure(what, before);
  AuditEvent change;
  change.Kind = AuditKind::PoolRangeChange;
  change.Field = key;
  change.OldValue = before.Text(0, 0);
  change.NewValue = start + " to " + end;
  if (auto audited = ChainAudit(change); !audited) return audited.error();
  if (auto set = Execute(what,
                         "INSERT INTO pool(item, start_value, end_value, size, next_pos) VALUES($1, $2, $3, $4, 0) "
                         "ON CONFLICT(item) DO UPDATE SET start_value = excluded.start_value, "
                         "end_value = excluded.end_value, size = excluded.size, next_pos = 0",
                         {key, start, end, Number(size)});
      !set) {
    return set;
  }
  CPostgresQuery given(connection_, "SELECT id, value FROM pool_returned WHERE item = $1", {key});
  if (!given.Ok()) return Failure(what, given);
  const auto form = ItemInfoOf(item).Form;
  for (int i = 0; i < given.Rows(); ++i) {
    const auto offset = RangeOffset(form, text::FromUtf8(start), text::FromUtf8(given.Text(i, 1)));
    if (offset && *offset < size) continue;
    if (auto dropped = Execute(what, "DELETE FROM pool_returned WHERE id = $1", {given.Text(i, 0)}); !dropped)
      return dropped;
  }
  return {};
}

// --- The audit trail ------------------------------------------------------------------

Result<AuditEntry> CPostgresRecord::ChainAudit(const AuditEvent& event) {
  const std::string what = "cannot record the " + std::string(AuditKindName(event.Kind)) + " event";
  if (auto made = Execute(what, "INSERT INTO audit_heads(station) VALUES($1) ON CONFLICT DO NOTHING", {station_});
      !made) {
    return made.error();
  }
  CPostgresQuery head(connection_,
                      std::string("SELECT ") + kAuditHeadColumns + " FROM audit_heads WHERE station = $1 FOR UPDATE",
                      {station_});
  if (auto checked = CheckRows(what, head, 1); !checked) return checked.error();
  AuditEntry entry = NextAuditEntry(event, ReadAuditHead(head.Row(0)), station_, Now());
  const auto values = AuditInsertValues(entry);
  CPostgresQuery insert(connection_,
                        std::string("INSERT INTO audit(") + kAuditInsertColumns +
                            ") VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) RETURNING id",
                        PgParams(values.begin(), values.end()));
  if (auto checked = CheckRows(what, insert, 1); !checked) return checked.error();
  entry.Id = insert.Int(0, 0);
  if (auto advanced = Execute(what, "UPDATE audit_heads SET count = $2, last_hash = $3 WHERE station = $1",
                              {station_, Number(entry.Sequence), entry.Hash});
      !advanced) {
    return advanced.error();
  }
  return entry;
}

Result<AuditEntry> CPostgresRecord::AppendAudit(const AuditEvent& event) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToWrite(true); !ready) return ready.error();
  const std::string what = "cannot record the " + std::string(AuditKindName(event.Kind)) + " event";
  CPostgresTransaction transaction(connection_);
  if (!transaction.Begun()) return Failure(what, transaction);
  auto entry = ChainAudit(event);
  if (!entry) return entry;
  if (!transaction.Commit()) return Failure(what, transaction);
  return entry;
}

Result<std::vector<AuditEntry>> CPostgresRecord::ListAudit(const AuditQuery& query) {
  std::lock_guard lock(mutex_);
  std::vector<AuditEntry> entries;
  const int limit = std::min(query.Limit, AuditQuery::kMaxPage);
  if (limit <= 0) return entries;
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  PgParams params{Number(query.Before > 0 ? query.Before : std::numeric_limits<int64_t>::max()), Number(limit)};
  if (query.Station) params.push_back(*query.Station);
  CPostgresQuery page(connection_,
                      std::string("SELECT ") + kAuditColumns + " FROM audit WHERE id < $1" +
                          (query.Station ? " AND station = $3" : "") + " ORDER BY id DESC LIMIT $2",
                      params);
  if (!page.Ok()) return Failure("cannot read the audit trail", page);
  for (int i = 0; i < page.Rows(); ++i) entries.push_back(ReadAuditEntry(page.Row(i)));
  return entries;
}

Result<std::vector<std::string>> CPostgresRecord::VerifyAudit(const std::optional<std::string>& station) {
  std::lock_guard lock(mutex_);
  if (auto ready = ReadyToRead(); !ready) return ready.error();
  const std::string where = station ? " WHERE station = $1" : "";
  const PgParams params = station ? PgParams{*station} : PgParams{};
  // One snapshot for both reads: an append between them would look like a tampered head.
  CPostgresTransaction transaction(connection_, "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
  if (!transaction.Begun()) return Failure("cannot read the audit trail", transaction);
  CPostgresQuery rows(connection_, std::string("SELECT ") + kAuditColumns + " FROM audit" + where, params);
  CPostgresQuery heads(connection_, std::string("SELECT ") + kAuditHeadColumns + " FROM audit_heads" + where, params);
  if (!rows.Ok()) return Failure("cannot read the audit trail", rows);
  if (!heads.Ok()) return Failure("cannot read the audit trail", heads);
  std::vector<AuditEntry> entries;
  for (int i = 0; i < rows.Rows(); ++i) entries.push_back(ReadAuditEntry(rows.Row(i)));
  std::vector<AuditHead> headRows;
  for (int i = 0; i < heads.Rows(); ++i) headRows.push_back(ReadAuditHead(heads.Row(i)));
  return VerifyAuditChain(std::move(entries), headRows);
}

}  // namespace record
