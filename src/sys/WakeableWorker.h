#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace sys {

// A thread of its own that runs rounds of work: the first at once, then each after the wait
// the round before asked for, cut short by Wake; it ends when asked to, after the round under
// way. The plumbing a background sender needs, so that it holds only its rounds. A Wake that
// comes during a round is not lost: the next round follows at once.
class CWakeableWorker {
 public:
  // One round, on the worker's thread. Answers how long to wait at most before the next
  // round: nothing waits for a Wake (or the end), zero goes on at once.
  using Round = std::function<std::optional<std::chrono::milliseconds>()>;

  explicit CWakeableWorker(Round round);
  // Stops the thread (see Stop).
  ~CWakeableWorker();
  CWakeableWorker(const CWakeableWorker&) = delete;
  CWakeableWorker& operator=(const CWakeableWorker&) = delete;

  // Starts the thread. Once.
  void Start();
  // Asks for a round now, ending the wait under way. Any thread.
  void Wake();
  // Asks the thread to end after the round under way, if any, without waiting. Any thread.
  void RequestStop();
  // RequestStop was called: a long round looks at it between its steps. Any thread.
  [[nodiscard]] bool StopRequested() const;
  // The thread has ended (or never started). Any thread.
  [[nodiscard]] bool Finished() const { return finished_; }
  // RequestStop, then waits for the thread. Any thread but the worker's; again is harmless.
  void Stop();

 private:
  void Run();
  // Waits as the round asked, until woken or stopping.
  void WaitAfterRound(const std::optional<std::chrono::milliseconds>& wait);

  const Round round_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool stopping_ = false;
  std::atomic<bool> finished_ = true;
  std::thread thread_;
};

}  // namespace sys
