/*
 * Counts boundary crossings atomically and ends the process at the stopAt-th one.
 */
#include "crash/CallBoundaries.h"

#include <unistd.h>

#include <csignal>

void CCallBoundaries::Cross() {
  if (crossed_.fetch_add(1) != stopAt_) return;
  if (ending_ == Ending::Kill) ::kill(::getpid(), SIGKILL);
  ::_exit(kStopped);
}
