#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "record/RecordTypes.h"
#include "report/ReportTransport.h"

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
class CReportSender {
 public:
  struct Options {
    std::string Endpoint;  // the record's name for the endpoint (ReportSetup::Name)
    // The clock of due times (UTC ms): the record's NextAttempt texts count in it. A test
    // moves it and calls Wake; the sender never sleeps past a Wake.
    std::function<int64_t()> NowMs;
    // The pause after the record itself failed.
    std::chrono::milliseconds RecordPause{5000};
    // With nothing pending, the longest wait for a wake before the next round (zero: no
    // limit): on a line's server a round also takes up the reports of stations that went.
    std::chrono::milliseconds IdlePause{0};
    // Called on the sender's thread after every round.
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
  void Start();
  // Asks for a round now (a job ended, or the clock moved). Any thread. A report not yet due
  // stays waiting.
  void Wake();
  // Asks the thread to end after the report in flight, if any, without waiting. Any thread.
  void RequestStop();
  // The thread has ended (or never started).
  [[nodiscard]] bool Finished() const { return finished_; }
  // RequestStop, then waits for the thread. Any thread but the sender's; again is harmless.
  void Stop();

 private:
  void Run();
  void RunRounds();
  // Sends what is pending and due, in order, until done or a report must wait.
  SenderState Round();
  // One report; false when the round must stop here.
  bool SendOne(record::CProductionRecord& record, const record::PendingReport& pending, SenderState& state);
  bool Stopping();

  const std::function<record::CProductionRecord*()> record_;
  const std::unique_ptr<CReportTransport> transport_;
  const Options options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool stopping_ = false;
  std::atomic<bool> finished_ = true;
  std::thread thread_;
};

}  // namespace report
