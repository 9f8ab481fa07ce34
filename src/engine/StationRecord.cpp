#include "engine/StationRecord.h"

#include <optional>
#include <utility>

#include "log/RunLog.h"
#include "port/MessageLine.h"
#include "record/ServerUri.h"
#include "settings/IniLocalLan.h"
#include "text/SafeFormat.h"
#include "text/TextCodec.h"

void CStationRecord::Configure(std::string location, std::string station) {
  std::lock_guard guard(Lock);
  Location = std::move(location);
  Station = std::move(station);
}

void CStationRecord::PrintLabels(bool on) {
  std::lock_guard guard(Lock);
  PrintsLabels = on;
  if (Record) Record->PrintLabels(on);
}

void CStationRecord::ReportTo(std::optional<std::string> endpoint) {
  std::lock_guard guard(Lock);
  ReportsTo = std::move(endpoint);
  if (Record) Record->ReportTo(ReportsTo);
}

std::string CStationRecord::StationName() const {
  std::lock_guard guard(Lock);
  return Station;
}

bool CStationRecord::OnServer() const {
  std::lock_guard guard(Lock);
  return record::IsServerLocation(Location);
}

void CStationRecord::Adopt(std::unique_ptr<record::CProductionRecord> record) {
  std::lock_guard guard(Lock);
  Record = std::move(record);
  OpenProblem.clear();
}

bool CStationRecord::Open() {
  std::lock_guard guard(Lock);
  if (!Record) {
    if (auto refused = record::ConfiguredUriProblem(Location)) {
      OpenProblem = std::move(*refused);
      return false;
    }
    record::OpenResult opened = record::OpenProductionRecord(Location, Station);
    if (!opened.Record) {
      OpenProblem = opened.Error;
      return false;
    }
    if (!CheckWhole(*opened.Record) || !MarkInterrupted(*opened.Record)) return false;
    Record = std::move(opened.Record);
    Record->PrintLabels(PrintsLabels);
    Record->ReportTo(ReportsTo);
    Cautions = Record->Cautions();
  } else if (Record->NeedsRecovery() && !MarkInterrupted(*Record)) {
    return false;
  }
  OpenProblem.clear();
  return true;
}

bool CStationRecord::CheckWhole(record::CProductionRecord& record) {
  const auto checked = record.CheckIntegrity(record::CheckDepth::Quick);
  if (!checked) {
    OpenProblem = checked.error().Message;
    return false;
  }
  const std::vector<std::string>& problems = *checked;
  if (problems.empty()) return true;
  OpenProblem = "the production record " + record::ShownLocation(Location) + " is damaged (" + problems.front() +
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

bool CStationRecord::HasInterrupted() const {
  std::lock_guard guard(Lock);
  return !Interrupted.empty();
}

std::vector<std::u16string> CStationRecord::ReportInterrupted(CIniLocalLan& language, MainWindowPort& window,
                                                              CRunLog* runLog) {
  std::vector<record::JobRow> jobs;
  std::optional<std::string> station;  // none without an open record
  {
    std::lock_guard guard(Lock);
    jobs = std::exchange(Interrupted, {});
    if (Record) station = Record->Station();
  }
  std::vector<std::u16string> lines;
  for (const record::JobRow& job : jobs) {
    const std::string id = std::to_string(job.Id);
    // Another station name: the operator learns whose job it was.
    if (station && job.Station != *station) {
      lines.push_back(text::SafeFormat(language.GetLocalString(u"IDS_INFO_STATION_JOB_INTERRUPTED"),
                                       {text::FromAscii(id), text::FromUtf8(job.Station)}));
      if (runLog) {
        runLog->WriteA(0, "Job %s of station %s was interrupted: its values stay issued.",
                       {std::string_view(id), std::string_view(job.Station)});
      }
    } else {
      lines.push_back(text::SafeFormat(language.GetLocalString(u"IDS_INFO_JOB_INTERRUPTED"), {text::FromAscii(id)}));
      if (runLog) runLog->WriteA(0, "Job %s was interrupted: its values stay issued.", {std::string_view(id)});
    }
    AddMessageLine(window, lines.back(), LINE_ERROR);
  }
  return lines;
}

std::vector<std::u16string> CStationRecord::ReportCautions(CIniLocalLan& language, MainWindowPort& window,
                                                           CRunLog* runLog) {
  std::vector<std::string> cautions;
  {
    std::lock_guard guard(Lock);
    cautions = std::exchange(Cautions, {});
  }
  std::vector<std::u16string> lines;
  for (const std::string& caution : cautions) {
    lines.push_back(text::SafeFormat(language.GetLocalString(u"IDS_WARN_RECORD_CAUTION"), {text::FromUtf8(caution)}));
    AddMessageLine(window, lines.back(), LINE_WARNING);
    if (runLog) runLog->WriteA(0, "Production record: %s", {std::string_view(caution)});
  }
  return lines;
}
