#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "record/ColumnReader.h"
#include "record/RecordTypes.h"

// A job with its values as both backends read it from their tables: one statement of the
// job's columns joined with its values' columns, a row per value, so that a page of jobs
// costs one statement. No state; any thread.
namespace record {

// The SELECT of the jobs that `jobs` yields (the jobs table, or a subquery of its rows),
// named j, each with its values: a row per value, one row of NULL values for a job without
// any. `pooled` is the value's pooled column as the backend has it. The caller adds its
// WHERE (on j's columns) and an ORDER BY j.id that keeps each job's rows together.
std::string JobsWithValuesSql(std::string_view jobs, std::string_view pooled);

// Takes one row of JobsWithValuesSql into `jobs`: a job of its own at the end, or a value of
// the last job when the row is that job's again.
void TakeJobRow(const CColumnReader& row, std::vector<JobRow>& jobs);

// The statements that change a job, its values and its label, and the look-ups of its
// values, written once for both backends with ?1, ?2, ... markers (see PgMarkers for
// PostgreSQL's). A flag is written as true, which a file record keeps as 1.

// ?1 the job, ?2 the item, ?3 the state: the state of the job's value of the item.
constexpr std::string_view kSetValueStateSql = "UPDATE job_values SET state = ?3 WHERE job = ?1 AND item = ?2";

// ?1 the job, ?2 the item, ?3 the note: the note of the job's value of the item.
constexpr std::string_view kSetValueNoteSql = "UPDATE job_values SET note = ?3 WHERE job = ?1 AND item = ?2";

// ?1 the job, ?2 the result, ?3 the elapsed milliseconds or NULL, ?4 the detail, ?5 when it
// finished or NULL (an interrupted job never finished).
constexpr std::string_view kSetResultSql =
    "UPDATE jobs SET result = ?2, elapsed_ms = ?3, detail = ?4, finished = ?5 WHERE id = ?1";

// ?1 the job: every value of an interrupted job found complete on its device written.
constexpr std::string_view kRecoveredValuesSql = "UPDATE job_values SET state = 'written' WHERE job = ?1";

// ?1 the job, ?2 now: an interrupted job found complete on its device passed.
constexpr std::string_view kRecoveredPassSql =
    "UPDATE jobs SET result = 'pass', recovered = true, finished = ?2 WHERE id = ?1";

// ?1 the job: an interrupted job running again.
constexpr std::string_view kResumeJobSql =
    "UPDATE jobs SET result = NULL, finished = NULL, recovered = true WHERE id = ?1";

// ?1 the job, ?2 now: the pending label of a passed job.
constexpr std::string_view kAddLabelSql = "INSERT INTO labels(job, state, changed) VALUES(?1, 'pending', ?2)";

// ?1 the station: its counters back to zero, counting from the next job on.
constexpr std::string_view kResetCountersSql =
    "INSERT INTO counters(station, reset_after) VALUES(?1, (SELECT coalesce(max(id), 0) FROM jobs)) "
    "ON CONFLICT(station) DO UPDATE SET passed = 0, failed = 0, total = 0, reset_after = excluded.reset_after";

// ?1 the value in its normal form, ?2 the item: the job it is issued to, in IssuedHolder's order
// (id, station, started, result).
constexpr std::string_view kIssuedHolderSql =
    "SELECT j.id, j.station, j.started, j.result FROM issued i JOIN jobs j ON j.id = i.job "
    "WHERE i.value = ?1 AND i.item = ?2";

// ?1 the value in its normal form, ?2 the item: the interrupted jobs that hold it.
constexpr std::string_view kInterruptedHoldingSql =
    "SELECT v.job FROM job_values v JOIN jobs j ON j.id = v.job "
    "WHERE v.value = ?1 AND v.item = ?2 AND j.result = 'interrupted'";

// The SELECT of a label's columns from labels (named l), in the order ReadLabelRow reads
// them; the caller adds its WHERE and ORDER BY.
constexpr std::string_view kLabelColumnsSql =
    "SELECT l.id, l.job, l.state, l.attempts, l.detail, l.changed FROM labels l ";
LabelStatus ReadLabelRow(const CColumnReader& row);

}  // namespace record
