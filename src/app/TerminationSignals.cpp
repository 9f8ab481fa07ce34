/*
 * Turns SIGTERM, SIGHUP and SIGINT into a call on the thread that made the object. The handler
 * writes one byte into a non-blocking pipe, and a notifier on the pipe's read end wakes the event
 * loop, which drains the pipe and runs the callback. The pipe ends and the former handlers live at
 * file scope, so only one instance can hold them.
 */
#include "app/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <utility>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's ends; the write end is what the handler reaches, so it lives outside the object.
int pipeEnds[2] = {-1, -1};
struct sigaction formerActions[std::size(kSignals)];

void OnSignal(int) {
  // errno is saved and restored because write may change it under the code the signal interrupted.
  const int saved = errno;
  const char byte = 1;
  (void)!::write(pipeEnds[1], &byte, 1);  // a full pipe already holds a wake-up
  errno = saved;
}

}  // namespace

CTerminationSignals::CTerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  // If pipe2 fails, no handler is installed and notifier_ stays null, which the destructor reads
  // as nothing to undo.
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CTerminationSignals::TakeSignal);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &formerActions[i]);
}

CTerminationSignals::~CTerminationSignals() {
  if (!notifier_) return;
  // The former handlers come back before the pipe closes, so OnSignal no longer runs when its
  // descriptor goes.
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &formerActions[i], nullptr);
  delete notifier_;
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

void CTerminationSignals::TakeSignal() {
  char bytes[16];
  // The loop ends when read returns 0 or -1 (EAGAIN once the non-blocking pipe is empty), so the
  // callback runs once for all the bytes waiting.
  while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
  }
  received_ = true;
  if (onSignal_) onSignal_();
}
