#include "record/ProductionRecord.h"

#include "record/PostgresRecord.h"
#include "record/SqliteRecord.h"

namespace record {

bool CProductionRecord::ForEachJob(JobQuery query, const std::function<bool(const JobRow&)>& visit) {
  std::vector<JobRow> rows;
  for (;;) {
    if (!ListJobs(query, rows)) return false;
    if (rows.empty()) return true;
    for (const auto& row : rows) {
      if (!visit(row)) return true;
    }
    query.After = rows.back().Id;
  }
}

bool IsServerLocation(std::string_view location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

OpenResult OpenProductionRecord(const std::string& location, const std::string& station, OpenMode mode) {
  if (IsServerLocation(location)) return CPostgresRecord::Open(location, station, mode);
  return CSqliteRecord::Open(location, station, mode);
}

}  // namespace record
