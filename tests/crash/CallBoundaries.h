#pragma once

#include <atomic>

// The boundaries between the calls a job makes to the device and to the production
// record, counted from 0 in the order the job crosses them. At the chosen boundary the
// process ends on the spot, by _exit or by SIGKILL: no further line of the job runs, no
// destructor, no flush, as when the power goes. Any thread: the count is atomic, so calls
// of two threads (a job and the report sender) each cross a boundary of their own.
class CCallBoundaries {
 public:
  // How the process ends at its boundary.
  enum class Ending {
    Exit,  // _exit(kStopped), for a parent that tells the stop from a failure by the status
    Kill,  // SIGKILL to itself, as a crash
  };
  // The exit status of a process stopped at its boundary by Ending::Exit.
  static constexpr int kStopped = 75;
  static constexpr int kNever = -1;

  explicit CCallBoundaries(int stopAt, Ending ending = Ending::Exit) : stopAt_(stopAt), ending_(ending) {}

  // Crosses the next boundary; ends the process when it is the chosen one.
  void Cross();
  int Crossed() const { return crossed_.load(); }

 private:
  const int stopAt_;
  const Ending ending_;
  std::atomic<int> crossed_{0};
};
