/*
 * Builds one joined query of jobs with their values and folds its rows back into JobRow objects.
 * TakeJobRow starts a new job when the id changes and otherwise adds the row's value to the last
 * job, so the caller must order by job id.
 */
#include "record/StoredJob.h"

namespace record {
namespace {

// The value's columns follow the job's.
constexpr int kFirstValueColumn = 10;

JobRow JobFromColumns(const CColumnReader& row) {
  JobRow job;
  job.Id = row.Int(0);
  job.Station = row.Text(1);
  job.Kind = ParseKind(row.Text(2)).value_or(JobKind::Write);
  job.Started = row.Text(3);
  job.Finished = row.Text(4);
  // A NULL result, from a job still running or left by a crash, leaves Result unset.
  if (!row.IsNull(5)) job.Result = ParseResult(row.Text(5));
  job.ElapsedMs = row.OptionalInt(6);
  job.Detail = row.Text(7);
  job.Recovered = row.Flag(8);
  job.Operator = row.Text(9);
  return job;
}

// Nothing for a job without values (the join's NULLs) or an item this program does not know.
std::optional<JobValue> ValueFromColumns(const CColumnReader& row) {
  // Columns 10 to 15 are item, value, source, state, note and the pooled flag, in the order
  // JobsWithValuesSql selects them.
  constexpr int first = kFirstValueColumn;
  const auto item = ItemFromKey(row.Text(first));
  if (!item) return std::nullopt;
  return JobValue{*item,
                  row.Text(first + 1),
                  ParseSource(row.Text(first + 2)).value_or(ItemSource::Input),
                  ParseState(row.Text(first + 3)).value_or(ValueState::Reserved),
                  ParseNote(row.Text(first + 4)).value_or(ValueNote::None),
                  row.Flag(first + 5)};
}

}  // namespace

std::string JobsWithValuesSql(std::string_view jobs, std::string_view pooled) {
  return "SELECT j.id, j.station, j.kind, j.started, j.finished, j.result, j.elapsed_ms, j.detail, j.recovered, "
         "j.operator, "
         "v.item, v.value, v.source, v.state, v.note, " +
         std::string(pooled) + " FROM " + std::string(jobs) + " j LEFT JOIN job_values v ON v.job = j.id ";
}

void TakeJobRow(const CColumnReader& row, std::vector<JobRow>& jobs) {
  if (jobs.empty() || jobs.back().Id != row.Int(0)) jobs.push_back(JobFromColumns(row));
  // Each item has one slot in Values; the row of a job without values, or of an unknown item, adds
  // only the job.
  if (auto value = ValueFromColumns(row)) jobs.back().Values[ItemIndex(value->Item)] = std::move(*value);
}

LabelStatus ReadLabelRow(const CColumnReader& row) {
  return {row.Int(0), row.Int(1),  ParseLabelState(row.Text(2)).value_or(LabelState::Pending),
          row.Int(3), row.Text(4), row.Text(5)};
}

}  // namespace record
