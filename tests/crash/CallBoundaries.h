#pragma once

#include <atomic>

// The boundaries between the calls a job makes to the device and to the production
// record, counted from 0 in the order the job crosses them. At the chosen boundary the
// process ends on the spot with _exit: no further line of the job runs, no destructor, no
// flush, as when the power goes. Any thread; the calls it counts never overlap.
class CCallBoundaries {
 public:
  // The exit status of a process stopped at its boundary.
  static constexpr int kStopped = 75;
  static constexpr int kNever = -1;

  explicit CCallBoundaries(int stopAt) : stopAt_(stopAt) {}

  // Crosses the next boundary; ends the process when it is the chosen one.
  void Cross();
  int Crossed() const { return crossed_.load(); }

 private:
  const int stopAt_;
  std::atomic<int> crossed_{0};
};
