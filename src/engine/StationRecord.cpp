#include "engine/StationRecord.h"

#include <utility>

#include "record/RecordLocation.h"

void CStationRecord::Configure(std::string location, std::string station) {
  std::lock_guard guard(Lock);
  Location = std::move(location);
  Station = std::move(station);
}

void CStationRecord::Adopt(std::unique_ptr<record::CProductionRecord> record) {
  std::lock_guard guard(Lock);
  Record = std::move(record);
  OpenProblem.clear();
}

bool CStationRecord::Open() {
  std::lock_guard guard(Lock);
  if (!Record) {
    record::OpenResult opened = record::OpenProductionRecord(Location, Station);
    if (!opened.Record) {
      OpenProblem = opened.Error;
      return false;
    }
    if (!CheckWhole(*opened.Record) || !MarkInterrupted(*opened.Record)) return false;
    Record = std::move(opened.Record);
  } else if (Record->NeedsRecovery() && !MarkInterrupted(*Record)) {
    return false;
  }
  OpenProblem.clear();
  return true;
}

bool CStationRecord::CheckWhole(record::CProductionRecord& record) {
  std::vector<std::string> problems;
  if (!record.CheckIntegrity(record::CheckDepth::Quick, problems)) {
    OpenProblem = record.LastError();
    return false;
  }
  if (problems.empty()) return true;
  const std::string shown = record::IsServerLocation(Location) ? record::UriWithoutPassword(Location) : Location;
  OpenProblem = "the production record " + shown + " is damaged (" + problems.front() +
                (problems.size() > 1 ? ", and " + std::to_string(problems.size() - 1) + " more" : "") +
                "): run quendrix-record check";
  return false;
}

bool CStationRecord::MarkInterrupted(record::CProductionRecord& record) {
  auto marked = record.MarkInterruptedJobs();
  if (!marked) {
    OpenProblem = marked.error().Message;
    return false;
  }
  Interrupted.insert(Interrupted.end(), marked->begin(), marked->end());
  return true;
}

record::CProductionRecord* CStationRecord::Get() const {
  std::lock_guard guard(Lock);
  return Record.get();
}

std::string CStationRecord::Problem() const {
  std::lock_guard guard(Lock);
  return OpenProblem;
}

std::vector<record::JobRow> CStationRecord::TakeInterrupted() {
  std::lock_guard guard(Lock);
  return std::exchange(Interrupted, {});
}
