#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record/RecordTypes.h"
#include "report/ReportTransport.h"
#include "sys/WakeableWorker.h"

namespace record {
class CProductionRecord;
}

namespace report {

// How the sender stands after a round, for the window.
struct SenderState {
  record::ReportBacklog Backlog;     // this station's pending and failed reports after the round
  bool Fault = false;                // the last try did not deliver, or the record failed: Answer says why
  std::string Answer;                // English, never a secret
  std::vector<std::string> Refused;  // English: each report the receiver refused this round
  std::optional<int64_t> NextTryMs;  // when the first pending report is due again (UTC ms)
};

// Hands the station's finished jobs to one endpoint on a thread of its own, so that no job
// waits for the factory's systems. Strictly in job order: the oldest pending report first,
// and a report that did not get through holds back every later one until its next try
// (DeliveryPolicy decides when), so the receiver gets the jobs in the order they ended. A
// report is marked delivered only after the receiver took it, so one delivered just before
// a crash or a record failure is sent again: at least once, and the receiver drops a repeat
// by the job's id. A report the receiver refused is marked failed and the next one goes.
// The outcomes of a run of tries commit together (a batch, see Options), so that a backlog
// drains without a wait for the disk at every report: a crash or a record failure before a
// batch commits sends the whole batch again.
class CReportSender {
 public:
  struct Options {
    std::string Endpoint;  // the record's name for the endpoint (ReportSetup::Name)
    // The clock of due times (UTC ms): the record's NextAttempt texts count in it. A test
    // moves it and calls Wake; the sender never sleeps past a Wake.
    std::function<int64_t()> NowMs;
    // The pause after the record itself failed.
    std::chrono::milliseconds RecordPause{5000};
    // A batch ends after this many tries (at most record::JobQuery::kMaxPage) or once this
    // long has passed since it began, whichever comes first, and its outcomes commit with
    // one write. The time keeps the window's backlog moving with a slow receiver.
    int BatchSize = 100;
    std::chrono::milliseconds BatchTime{1000};
    // With nothing pending, the longest wait for a wake before the next round (zero: no
    // limit): on a line's server a round also takes up the reports of stations that went.
    std::chrono::milliseconds IdlePause{0};
    // Called on the sender's thread after every round (one batch).
    std::function<void(const SenderState&)> OnState = [](const SenderState&) {};
  };

  // `record` answers the station's record on the sender's thread, null while it is not open.
  CReportSender(std::function<record::CProductionRecord*()> record, std::unique_ptr<CReportTransport> transport,
                Options options);
  // Stops the thread (see Stop).
  ~CReportSender();
  CReportSender(const CReportSender&) = delete;
  CReportSender& operator=(const CReportSender&) = delete;

  // Starts the thread, which runs a first round at once. Once.
  void Start() { worker_.Start(); }
  // Asks for a round now (a job ended, or the clock moved). Any thread. A report not yet due
  // stays waiting.
  void Wake() { worker_.Wake(); }
  // Asks the thread to end after the report in flight, if any, without waiting. Any thread.
  void RequestStop() { worker_.RequestStop(); }
  // The thread has ended (or never started).
  [[nodiscard]] bool Finished() const { return worker_.Finished(); }
  // RequestStop, then waits for the thread. Any thread but the sender's; again is harmless.
  void Stop() { worker_.Stop(); }

 private:
  // The tries of one round, before their outcomes commit.
  struct Batch {
    std::vector<record::ReportMark> Marks;   // in job order
    std::optional<int64_t> NextTryMs;        // the report that ended the batch is due then
    std::optional<std::string> RecordFault;  // the record failed while the batch was tried
  };

  // A round, told to the window; the wait before the next.
  std::optional<std::chrono::milliseconds> RoundAndWait();
  // One batch: sends what is pending and due, in order, until the batch is full, a report
  // must wait or the record fails, then commits the outcomes. `more` is set when the next
  // round may find more due at once.
  SenderState Round(bool& more);
  Batch TryBatch(record::CProductionRecord& record, const std::vector<record::PendingReport>& pending);
  // One report into `batch`; false when the batch must end here.
  bool TryOne(record::CProductionRecord& record, const record::PendingReport& pending, Batch& batch);
  // Commits the batch's outcomes and tells what came of them; a batch that did not commit
  // leaves its reports pending, to be sent again.
  SenderState Commit(record::CProductionRecord& record, const Batch& batch);

  const std::function<record::CProductionRecord*()> record_;
  const std::unique_ptr<CReportTransport> transport_;
  const Options options_;
  sys::CWakeableWorker worker_;  // last: its thread ends before the members it uses go
};

}  // namespace report
