/*
 * One mutex guards woken_ and stopping_, and the condition variable signals changes to either. Run
 * clears woken_ before each round, runs it unlocked, then waits as the round asked.
 */
#include "sys/WakeableWorker.h"

namespace sys {

CWakeableWorker::CWakeableWorker(Round round) : round_(std::move(round)) {}

CWakeableWorker::~CWakeableWorker() { Stop(); }

void CWakeableWorker::Start() {
  // Set before the thread exists, so Finished never reports true just after Start.
  finished_ = false;
  thread_ = std::thread([this] { Run(); });
}

void CWakeableWorker::Wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  wake_.notify_all();
}

void CWakeableWorker::RequestStop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
}

bool CWakeableWorker::StopRequested() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void CWakeableWorker::Stop() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

void CWakeableWorker::Run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      // Cleared before the round, under the lock, so a Wake during the round sets it again and the
      // wait after it returns at once.
      woken_ = false;
    }
    WaitAfterRound(round_());
  }
  finished_ = true;
}

void CWakeableWorker::WaitAfterRound(const std::optional<std::chrono::milliseconds>& wait) {
  std::unique_lock lock(mutex_);
  const auto ready = [&] { return stopping_ || woken_; };
  if (!wait) {
    wake_.wait(lock, ready);
  } else if (wait->count() > 0) {
    wake_.wait_for(lock, *wait, ready);
  }
}

}  // namespace sys
