#include "crash/CallBoundaries.h"

#include <unistd.h>

void CCallBoundaries::Cross() {
  if (crossed_.fetch_add(1) == stopAt_) ::_exit(kStopped);
}
