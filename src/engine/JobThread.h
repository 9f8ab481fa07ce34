#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct JobContext;

// The worker thread of a write or read job. Starting never blocks on an earlier job:
// a job that has cleared its active flag may still be posting its last updates (and
// the caller may be the window's thread, which such a job could be waiting for), so
// finished threads are joined when the next job starts and unfinished ones are kept
// until they are done.
class CJobThread {
 public:
  CJobThread() = default;
  ~CJobThread();
  CJobThread(const CJobThread&) = delete;
  CJobThread& operator=(const CJobThread&) = delete;

  void Start(std::function<void()> body);
  // True while a job body has not returned yet.
  bool IsRunning() const;
  // Asks a running job to stop and waits, serving the window's events, until it has
  // ended; then joins it. Call on the window's thread.
  void StopAndWait(JobContext& ctx);

 private:
  struct Worker {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Finished;
  };

  void JoinFinished();

  mutable std::mutex mutex_;
  std::vector<Worker> workers_;
};
