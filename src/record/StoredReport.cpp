/*
 * Builds the outbox's report statements on the shared column list, and turns each selected row
 * back into a ReportDelivery by the column positions that kReportColumnsSql gives. The pending and
 * per-job statements add fixed WHERE clauses. ReportListSql builds its filter and its parameter
 * list side by side, so each marker number matches the parameter's place in Params.
 */
#include "record/StoredReport.h"

#include <algorithm>
#include <limits>

namespace record {

ReportDelivery ReadReportRow(const CColumnReader& row) {
  ReportDelivery report;
  report.Job = row.Int(0);
  report.Station = row.Text(1);
  report.Endpoint = row.Text(2);
  report.SchemaVersion = static_cast<int>(row.Int(3));
  // A state text the parser does not know reads as Pending instead of failing the row.
  report.State = ParseDeliveryState(row.Text(4)).value_or(DeliveryState::Pending);
  report.Attempts = row.Int(5);
  report.Answer = row.Text(6);
  report.NextAttempt = row.Text(7);
  report.Changed = row.Text(8);
  return report;
}

std::string PendingReportsSql() {
  return std::string(kReportColumnsSql) +
         "WHERE r.state = 'pending' AND r.endpoint = ?1 AND j.station = ?2 ORDER BY r.job LIMIT CAST(?3 AS bigint)";
}

std::string ReportsOfJobsSql(size_t jobs) {
  std::string markers;
  for (size_t job = 1; job <= jobs; ++job) {
    // For jobs = 3 this builds "CAST(?1 AS bigint), CAST(?2 AS bigint), CAST(?3 AS bigint)".
    markers += (job > 1 ? ", CAST(?" : "CAST(?") + std::to_string(job) + " AS bigint)";
  }
  return std::string(kReportColumnsSql) + "WHERE r.job IN (" + markers + ") ORDER BY r.job, r.endpoint";
}

ReportListStatement ReportListSql(const ReportQuery& query) {
  // No BeforeJob (zero or less) puts every job id below the bound, so the first page starts at the
  // newest job.
  const int64_t before = query.BeforeJob > 0 ? query.BeforeJob : std::numeric_limits<int64_t>::max();
  ReportListStatement statement{{},
                                {std::to_string(before), std::to_string(std::min(query.Limit, JobQuery::kMaxPage))}};
  std::string selected = "r.job < CAST(?1 AS bigint)";
  if (query.State) {
    statement.Params.emplace_back(DeliveryStateName(*query.State));
    // Each marker takes the number of the parameter just pushed: with a state alone it is ?3, and
    // with a station as well the station becomes ?4.
    selected += " AND r.state = ?" + std::to_string(statement.Params.size());
  }
  if (query.Station) {
    statement.Params.push_back(*query.Station);
    selected += " AND j.station = ?" + std::to_string(statement.Params.size());
  }
  // The filter appears twice, in the outer query and in the subquery that picks the page's jobs.
  // Both use the same markers, so one parameter list serves both, and LIMIT ?2 counts jobs, not
  // report rows.
  statement.Sql = std::string(kReportColumnsSql) + "WHERE " + selected +
                  " AND r.job IN (SELECT r.job FROM reports r JOIN jobs j ON j.id = r.job WHERE " + selected +
                  " GROUP BY r.job ORDER BY r.job DESC LIMIT CAST(?2 AS bigint)) ORDER BY r.job DESC, r.endpoint";
  return statement;
}

}  // namespace record
