/*
 * Picks the server or file record by the location's scheme, and pages through jobs for ForEachJob.
 */
#include "record/ProductionRecord.h"

#include "record/PostgresRecord.h"
#include "record/SqliteRecord.h"

namespace record {

Result<void> CProductionRecord::ForEachJob(JobQuery query, const std::function<bool(const JobRow&)>& visit) {
  for (;;) {
    const auto rows = ListJobs(query);
    if (!rows) return rows.error();
    if (rows->empty()) return {};
    for (const auto& row : *rows) {
      if (!visit(row)) return {};
    }
    // The next page asks for jobs after this page's last id; an empty page ends the loop.
    query.After = rows->back().Id;
  }
}

bool IsServerLocation(std::string_view location) {
  // rfind at position 0 tests only the prefix, so the match is case-sensitive.
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

OpenResult OpenProductionRecord(const std::string& location, const std::string& station, OpenMode mode) {
  if (IsServerLocation(location)) return CPostgresRecord::Open(location, station, mode);
  return CSqliteRecord::Open(location, station, mode);
}

}  // namespace record
