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

// The SELECT of a label's columns from labels (named l), in the order ReadLabelRow reads
// them; the caller adds its WHERE and ORDER BY.
constexpr std::string_view kLabelColumnsSql =
    "SELECT l.id, l.job, l.state, l.attempts, l.detail, l.changed FROM labels l ";
LabelStatus ReadLabelRow(const CColumnReader& row);

}  // namespace record
