/*
 * Runs each job body on its own std::thread, which sets a shared finished flag once the body
 * returns. Every access to the worker list takes the mutex. Start and StopAndWait join only
 * threads whose flag is set. The destructor joins every thread still in the list.
 */
#include "engine/JobThread.h"

#include <algorithm>

#include "engine/JobContext.h"
#include "port/MainWindowPort.h"

CJobThread::~CJobThread() {
  std::lock_guard guard(mutex_);
  for (Worker& worker : workers_) worker.Thread.join();
}

void CJobThread::Start(std::function<void()> body) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([body = std::move(body), finished] {
    body();
    // The flag is set only after body returns, so IsRunning stays true until the body's last
    // statement has run.
    finished->store(true);
  });
  std::lock_guard guard(mutex_);
  JoinFinished();
  workers_.push_back({std::move(thread), std::move(finished)});
}

bool CJobThread::IsRunning() const {
  std::lock_guard guard(mutex_);
  return std::any_of(workers_.begin(), workers_.end(), [](const Worker& worker) { return !worker.Finished->load(); });
}

void CJobThread::StopAndWait(JobContext& ctx) {
  if (IsRunning()) {
    ctx.State.Control.RequestStop();
    ctx.Window.WaitServingEvents([this] { return !IsRunning(); });
  }
  std::lock_guard guard(mutex_);
  JoinFinished();
}

void CJobThread::JoinFinished() {
  auto done = std::stable_partition(workers_.begin(), workers_.end(),
                                    [](const Worker& worker) { return !worker.Finished->load(); });
  // Every flag in this range is set, so each join waits only for the wrapper to return.
  for (auto it = done; it != workers_.end(); ++it) it->Thread.join();
  workers_.erase(done, workers_.end());
}
