/*
 * Holds the station's production record behind one mutex, so that the window, the monitor and the
 * jobs can use it from any thread. Configure names the location and station before Open.
 * PrintLabels and ReportTo keep their setting and pass it on to the record whenever it opens. Open
 * checks a new record, marks its unfinished jobs interrupted and keeps those jobs and its
 * cautions, which the two report methods hand out once and clear.
 */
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
  std::lock_guard guard(mutex_);
  location_ = std::move(location);
  station_ = std::move(station);
}

// The setting is kept even with no record, so Open passes it to a record opened later.
void CStationRecord::PrintLabels(bool on) {
  std::lock_guard guard(mutex_);
  printsLabels_ = on;
  if (record_) record_->PrintLabels(on);
}

void CStationRecord::ReportTo(std::optional<std::string> endpoint) {
  std::lock_guard guard(mutex_);
  reportsTo_ = std::move(endpoint);
  if (record_) record_->ReportTo(reportsTo_);
}

std::string CStationRecord::StationName() const {
  std::lock_guard guard(mutex_);
  return station_;
}

bool CStationRecord::OnServer() const {
  std::lock_guard guard(mutex_);
  return record::IsServerLocation(location_);
}

void CStationRecord::Adopt(std::unique_ptr<record::CProductionRecord> record) {
  std::lock_guard guard(mutex_);
  record_ = std::move(record);
  openProblem_.clear();
}

bool CStationRecord::Open() {
  std::lock_guard guard(mutex_);
  // A first opening: a location that ConfiguredUriProblem refuses fails before any opening is
  // tried.
  if (!record_) {
    if (auto refused = record::ConfiguredUriProblem(location_)) {
      openProblem_ = std::move(*refused);
      return false;
    }
    record::OpenResult opened = record::OpenProductionRecord(location_, station_);
    if (!opened.Record) {
      openProblem_ = opened.Error;
      return false;
    }
    // The record is kept only after both checks pass; otherwise record_ stays null, so the next
    // Open starts afresh with openProblem_ telling why.
    if (!CheckWhole(*opened.Record) || !MarkInterrupted(*opened.Record)) return false;
    record_ = std::move(opened.Record);
    record_->PrintLabels(printsLabels_);
    record_->ReportTo(reportsTo_);
    cautions_ = record_->Cautions();
  } else if (record_->NeedsRecovery() && !MarkInterrupted(*record_)) {
    return false;
  }
  // Reached by a new opening or by an already open record, recovered or not, so any earlier
  // problem is cleared.
  openProblem_.clear();
  return true;
}

bool CStationRecord::CheckWhole(record::CProductionRecord& record) {
  const auto checked = record.CheckIntegrity(record::CheckDepth::Quick);
  if (!checked) {
    openProblem_ = checked.error().Message;
    return false;
  }
  const std::vector<std::string>& problems = *checked;
  if (problems.empty()) return true;
  // Example: three problems give "... is damaged (first problem, and 2 more): run ..."; with one
  // problem the count part is left out.
  openProblem_ = "the production record " + record::ShownLocation(location_) + " is damaged (" + problems.front() +
                 (problems.size() > 1 ? ", and " + std::to_string(problems.size() - 1) + " more" : "") +
                 "): run quendrix-record check";
  return false;
}

bool CStationRecord::MarkInterrupted(record::CProductionRecord& record) {
  auto marked = record.MarkInterruptedJobs();
  if (!marked) {
    openProblem_ = marked.error().Message;
    return false;
  }
  // Appended, not replaced: jobs from an earlier recovery stay until ReportInterrupted takes them.
  interrupted_.insert(interrupted_.end(), marked->begin(), marked->end());
  return true;
}

record::CProductionRecord* CStationRecord::Get() const {
  std::lock_guard guard(mutex_);
  return record_.get();
}

std::string CStationRecord::Problem() const {
  std::lock_guard guard(mutex_);
  return openProblem_;
}

bool CStationRecord::HasInterrupted() const {
  std::lock_guard guard(mutex_);
  return !interrupted_.empty();
}

std::vector<std::u16string> CStationRecord::ReportInterrupted(CIniLocalLan& language, MainWindowPort& window,
                                                              CRunLog* runLog) {
  std::vector<record::JobRow> jobs;
  std::optional<std::string> station;  // none without an open record
  {
    std::lock_guard guard(mutex_);
    // Taken out under the lock and reported outside it, so each job is reported once and the
    // window and run log are called without mutex_ held.
    jobs = std::exchange(interrupted_, {});
    if (record_) station = record_->Station();
  }
  std::vector<std::u16string> lines;
  // With no record open, station stays empty, so every job takes the wording that names no
  // station.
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
    std::lock_guard guard(mutex_);
    // Exchanged under the lock so each caution is shown only once per opening.
    cautions = std::exchange(cautions_, {});
  }
  std::vector<std::u16string> lines;
  for (const std::string& caution : cautions) {
    lines.push_back(text::SafeFormat(language.GetLocalString(u"IDS_WARN_RECORD_CAUTION"), {text::FromUtf8(caution)}));
    AddMessageLine(window, lines.back(), LINE_WARNING);
    if (runLog) runLog->WriteA(0, "Production record: %s", {std::string_view(caution)});
  }
  return lines;
}
