#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// SIGTERM (a logout), SIGHUP (the terminal went) and SIGINT (Ctrl+C) become a call on the
// window's thread, so the program can end as its close button ends it: the device side
// stops and the production record is closed rather than left in its write-ahead log. The
// handler only writes a byte into a pipe, which is all a signal handler may safely do; a
// notifier reads it in the event loop. One instance per process, made and used on the
// window's thread; the signals' former handlers come back when it goes.
class CTerminationSignals : public QObject {
  Q_OBJECT

 public:
  // onSignal: called once per signal that arrives while the event loop runs.
  explicit CTerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  ~CTerminationSignals() override;
  CTerminationSignals(const CTerminationSignals&) = delete;
  CTerminationSignals& operator=(const CTerminationSignals&) = delete;

  // True once a signal was taken from the pipe.
  [[nodiscard]] bool Received() const { return received_; }

 private:
  void TakeSignal();

  std::function<void()> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
  bool received_ = false;
};
