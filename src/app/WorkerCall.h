#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

class QEventLoop;
class CWorkerAnswers;

// Runs a blocking call (a printer's) on a thread of its own for a window, one at a time, and
// hands its answer back on the window's thread, so the window never waits for a device.
// Window thread only.
class CWorkerCall {
 public:
  // What the worker does; it returns what the window thread does with the answer.
  using Work = std::function<std::function<void()>()>;

  // `window` receives the answers; it must outlive this object.
  explicit CWorkerCall(QObject* window);
  // Waits for a call still running (see Wait).
  ~CWorkerCall();
  CWorkerCall(const CWorkerCall&) = delete;
  CWorkerCall& operator=(const CWorkerCall&) = delete;

  // Starts `work` on a new thread; false (nothing started) while a call is busy. Its answer
  // runs on the window thread from the event loop, after which Busy is false.
  bool Run(Work work);
  [[nodiscard]] bool Busy() const { return busy_; }
  // Returns once the running call's answer ran, serving the window's events meanwhile, so
  // that a worker's blocking call into the window completes. At once when none is busy.
  void Wait();

 private:
  friend class CWorkerAnswers;
  void Answered(const std::function<void()>& answer);

  // Receives the workers' answers on the window's thread.
  const std::unique_ptr<CWorkerAnswers> answers_;
  std::unique_ptr<QThread> thread_;
  bool busy_ = false;
  QEventLoop* waiting_ = nullptr;
};
