#include "engine/JobThread.h"

#include <algorithm>

#include "engine/JobContext.h"
#include "port/MainWindowPort.h"

CJobThread::~CJobThread() {
  std::lock_guard guard(Lock);
  for (Worker& worker : Workers) worker.Thread.join();
}

void CJobThread::Start(std::function<void()> body) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([body = std::move(body), finished] {
    body();
    finished->store(true);
  });
  std::lock_guard guard(Lock);
  JoinFinished();
  Workers.push_back({std::move(thread), std::move(finished)});
}

bool CJobThread::IsRunning() const {
  std::lock_guard guard(Lock);
  return std::any_of(Workers.begin(), Workers.end(), [](const Worker& worker) { return !worker.Finished->load(); });
}

void CJobThread::StopAndWait(JobContext& ctx) {
  if (IsRunning()) {
    ctx.State.Control.RequestStop();
    ctx.Window.WaitServingEvents([this] { return !IsRunning(); });
  }
  std::lock_guard guard(Lock);
  JoinFinished();
}

void CJobThread::JoinFinished() {
  auto done = std::stable_partition(Workers.begin(), Workers.end(),
                                    [](const Worker& worker) { return !worker.Finished->load(); });
  for (auto it = done; it != Workers.end(); ++it) it->Thread.join();
  Workers.erase(done, Workers.end());
}
