#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "record/ProductionRecord.h"

class CIniLocalLan;
class CRunLog;
class MainWindowPort;

// The station's production record as the window, the monitor and the jobs share it. It is
// opened at start-up and, while it cannot be, again before every write job: a station never
// writes identities it cannot record, and goes on by itself once the record works. Once
// open it stays open for the program's life, so the pointer Get() hands out stays valid; a
// shared record that lost its server is recovered by the next Open instead.
// Every member may be called from any thread.
class CStationRecord {
 public:
  // Where the record is and whose station this is. Call once, before the first Open.
  void Configure(std::string location, std::string station);

  // Whether passes leave a label to print (see CProductionRecord::PrintLabels), for the
  // record open now and any opened later.
  void PrintLabels(bool on);
  // Where write jobs' results are reported (see CProductionRecord::ReportTo), for the record
  // open now and any opened later.
  void ReportTo(std::optional<std::string> endpoint);
  // The station's name as Configure set it.
  [[nodiscard]] std::string StationName() const;
  // Whether Configure named a server shared by a line rather than a file.
  [[nodiscard]] bool OnServer() const;

  // For benchmarks: `record` is the open record from now on, as if Open had opened it, so
  // that the jobs' use of it can be timed or left out. Call before the window's start-up.
  void Adopt(std::unique_ptr<record::CProductionRecord> record);

  // Opens the record unless it is open already; true when it is open and usable. A first
  // opening runs the record's quick integrity check and refuses a damaged record (the
  // problem names the command that tells more), then marks the jobs that never ended as
  // interrupted and keeps them for ReportInterrupted; so does an open record that lost its
  // server (NeedsRecovery), which reconnects that way: a job whose result never reached the
  // record is interrupted, and the pooled values this station holds without a job go back
  // to the line's pool.
  // Call only while none of this station's jobs is on file without its result (before a
  // job begins in the record), as that job would be marked interrupted.
  [[nodiscard]] bool Open();
  // The open record, or null.
  [[nodiscard]] record::CProductionRecord* Get() const;
  // Why the record is not open or could not be recovered (UTF-8, names the file or the
  // server); empty after an Open that succeeded.
  [[nodiscard]] std::string Problem() const;
  // Whether an opening or a recovery found interrupted jobs that were not reported yet: a
  // job needs to report only then.
  [[nodiscard]] bool HasInterrupted() const;
  // Each job that an opening or a recovery found interrupted since the last report, once:
  // an error line in the window and a run-log line (when there is a run log). A job of
  // another station name, recovered here because nobody runs that station any more, names
  // its station. Answers the lines' texts.
  std::vector<std::u16string> ReportInterrupted(CIniLocalLan& language, MainWindowPort& window, CRunLog* runLog);
  // The record's cautions (see CProductionRecord::Cautions), once for each opening: an amber
  // line in the window and a run-log line each. Answers the lines' texts.
  std::vector<std::u16string> ReportCautions(CIniLocalLan& language, MainWindowPort& window, CRunLog* runLog);

 private:
  // Runs the quick integrity check; false with openProblem_ set when it fails or finds damage.
  // Under mutex_.
  bool CheckWhole(record::CProductionRecord& record);
  // Marks the record's jobs without a result interrupted and keeps them. Under mutex_.
  bool MarkInterrupted(record::CProductionRecord& record);

  mutable std::mutex mutex_;
  std::string location_;
  std::string station_;
  std::unique_ptr<record::CProductionRecord> record_;
  std::string openProblem_;
  std::vector<record::JobRow> interrupted_;
  std::vector<std::string> cautions_;  // not reported yet
  bool printsLabels_ = false;
  std::optional<std::string> reportsTo_;
};
