#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "label/LabelForm.h"
#include "label/LabelPrinter.h"
#include "sys/WakeableWorker.h"

namespace record {
class CProductionRecord;
}

namespace label {

// How the sender stands after a round, for the window.
struct SenderState {
  int64_t Pending = 0;              // labels still to print after the round (at most one page)
  bool PrinterFault = false;        // the last attempt did not print: Answer says why
  std::string Answer;               // English: the printer's answer or the record's failure
  std::vector<std::string> Failed;  // English: why each label marked failed this round cannot print
};

// Prints the labels the production record holds pending, oldest first, on a thread of its
// own, so that no job waits for a printer: a job's pass stands whatever the printer does.
// A label is marked printed once the printer took it, failed when its form cannot make
// it, and otherwise stays pending with the printer's answer: the sender tries again after
// RetryPause, or at once when woken (a new pass), in the same order, so labels never
// overtake one another. One label is in flight at a time, and a label marked printed is
// never sent again, so a label pending at a crash prints once after the restart.
class CLabelSender {
 public:
  struct Options {
    int Copies = 1;
    std::chrono::milliseconds RetryPause{5000};
    // Called on the sender's thread as it begins a pause before a retry, with its length: a
    // test that sets a long pause sees it begin and ends it with Wake, in no real time.
    std::function<void(std::chrono::milliseconds)> OnRetryPause = [](std::chrono::milliseconds) {};
    // Called on the sender's thread after every round.
    std::function<void(const SenderState&)> OnState = [](const SenderState&) {};
  };

  // `record` answers the station's record on the sender's thread, null while it is not open.
  // `form` makes the documents `printer` takes (see LoadLabelForm).
  CLabelSender(std::function<record::CProductionRecord*()> record, std::unique_ptr<CLabelPrinter> printer,
               std::unique_ptr<const CLabelForm> form, Options options);
  // Stops the thread (see Stop).
  ~CLabelSender();
  CLabelSender(const CLabelSender&) = delete;
  CLabelSender& operator=(const CLabelSender&) = delete;

  // Starts the thread, which runs a first round at once. Once.
  void Start() { worker_.Start(); }
  // Asks for a round now (a job passed). Any thread.
  void Wake() { worker_.Wake(); }
  // Asks the thread to end after the label in flight, if any, without waiting. Any thread.
  void RequestStop() { worker_.RequestStop(); }
  // The thread has ended (or never started).
  [[nodiscard]] bool Finished() const { return worker_.Finished(); }
  // RequestStop, then waits for the thread. Any thread but the sender's; again is harmless.
  // A thread that must keep serving calls from the sender (the window's) waits for
  // Finished instead, then calls Stop.
  void Stop() { worker_.Stop(); }

 private:
  // A round, told to the window; the wait before the next.
  std::optional<std::chrono::milliseconds> RoundAndWait();
  // Prints what is pending until done or a label does not print; the state after.
  SenderState Round();
  // One label; false when the round must stop here.
  bool PrintOne(record::CProductionRecord& record, const record::PendingLabel& pending, SenderState& state);

  const std::function<record::CProductionRecord*()> record_;
  const std::unique_ptr<CLabelPrinter> printer_;
  const std::unique_ptr<const CLabelForm> form_;
  const Options options_;
  sys::CWakeableWorker worker_;  // last: its thread ends before the members it uses go
};

}  // namespace label
