#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "record/ColumnReader.h"
#include "record/RecordTypes.h"

// The outbox's statements, written once for both backends with ?1, ?2, ... markers (see
// PgMarkers for PostgreSQL's). A report's id is its job's; its station is the job's. Numbers
// bound as text are cast in the statement itself. No state; any thread.
namespace record {

// The SELECT of a report's columns from reports (named r) and its job (named j), in the order
// ReadReportRow reads them; the caller adds its WHERE and ORDER BY.
constexpr std::string_view kReportColumnsSql =
    "SELECT r.job, j.station, r.endpoint, r.schema_version, r.state, r.attempts, r.answer, r.next_attempt, "
    "r.changed FROM reports r JOIN jobs j ON j.id = r.job ";
ReportDelivery ReadReportRow(const CColumnReader& row);

// ?1 the job, ?2 the endpoint, ?3 now: the pending report of a write job that has its final
// result; nothing for a read job.
constexpr std::string_view kAddReportSql =
    "INSERT INTO reports(job, endpoint, state, changed) SELECT id, ?2, 'pending', ?3 FROM jobs "
    "WHERE id = CAST(?1 AS bigint) AND kind = 'write' AND result IN ('pass', 'fail', 'aborted')";

// ?1 the endpoint, ?2 the station, ?3 the limit: its pending reports, oldest job first.
std::string PendingReportsSql();

// ?1 the job, ?2 the endpoint, ?3 the new state, ?4 the answer, ?5 the next attempt, ?6 now,
// ?7 the tries to add: a pending report's outcome (no row changes for any other).
constexpr std::string_view kMarkReportSql =
    "UPDATE reports SET state = ?3, answer = ?4, next_attempt = ?5, changed = ?6, "
    "attempts = attempts + CAST(?7 AS bigint) WHERE job = CAST(?1 AS bigint) AND endpoint = ?2 AND state = 'pending'";

// ?1 the job, ?2 the endpoint or NULL for every one, ?3 now: its failed reports pending again,
// due at once.
constexpr std::string_view kRetryReportSql =
    "UPDATE reports SET state = 'pending', next_attempt = '', changed = ?3 "
    "WHERE job = CAST(?1 AS bigint) AND endpoint = coalesce(?2, endpoint) AND state = 'failed'";

// ?1 to ?N, N = `jobs` (at least 1): the reports of N jobs, by job and then endpoint.
std::string ReportsOfJobsSql(size_t jobs);

// ?1 the endpoint, ?2 the station: its pending and its failed reports, counted.
constexpr std::string_view kCountReportsSql =
    "SELECT (SELECT count(*) FROM reports r JOIN jobs j ON j.id = r.job "
    "WHERE r.state = 'pending' AND r.endpoint = ?1 AND j.station = ?2), "
    "(SELECT count(*) FROM reports r JOIN jobs j ON j.id = r.job "
    "WHERE r.state = 'failed' AND r.endpoint = ?1 AND j.station = ?2)";

// A listing's statement and its parameters (texts, in marker order).
struct ReportListStatement {
  std::string Sql;
  std::vector<std::string> Params;
};
// The reports of `query`: a page of at most Limit (at most JobQuery::kMaxPage) jobs, newest
// first, with every report of each that the query selects, so that paging on BeforeJob never
// splits a job's reports.
ReportListStatement ReportListSql(const ReportQuery& query);

}  // namespace record
