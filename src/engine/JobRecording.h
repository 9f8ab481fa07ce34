#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/DeviceHistory.h"
#include "items/ItemId.h"
#include "record/RecordTypes.h"
#include "record/Result.h"

struct JobContext;

// One job's entry in the station's production record, as the job goes: the write job's
// values reserved before the first record write, each marked once read back equal, and the
// result committed before the job reports it. A call that fails has told the operator (an
// error line naming the record's problem) and the run log; the job must then stop, as a
// station never writes identities it cannot record. Job thread.
class CJobRecording {
 public:
  explicit CJobRecording(JobContext& ctx);

  // Reserves the values of the job's items with the notes the device's history gave them,
  // or goes on with the interrupted job that the history resumed.
  [[nodiscard]] bool BeginWrite(const DeviceHistory& history);
  [[nodiscard]] bool BeginRead();
  // The item's value is about to be written to the device: from now on it may be there.
  void Attempting(ItemId item);
  [[nodiscard]] bool Written(ItemId item);
  // True when the job goes on with an interrupted job's values instead of its own.
  [[nodiscard]] bool Resumed() const { return resumes_; }
  // The result with the text of the job's last error line as its detail. Nothing to do
  // for a job that never began. With FailedValues=retire, a failed or stopped job keeps
  // the values it wrote or began to write for good.
  [[nodiscard]] bool Finish(record::JobResult result, std::chrono::milliseconds elapsed);

 private:
  // Keeps the new job's id, or reports why there is none.
  [[nodiscard]] bool Began(const record::Result<int64_t>& job);
  // True for a step that took; else reports its failure.
  [[nodiscard]] bool Done(const record::Result<void>& step);
  // Reports `problem` to the operator and the run log; false.
  bool Failed(const std::string& problem);

  JobContext& ctx_;
  int64_t job_ = 0;
  bool resumes_ = false;
  uint32_t attemptedItems_ = 0;  // ItemInfo::Bit of each item whose write began
};

// Gives the line's pool back the values the job values were taken from it with and that no
// write job began with (a job that began with them leaves them to its result). Nothing to do
// when the job took none. A failure has been reported as a record problem; the record gives
// them back when it recovers. Any thread, while no other job is prepared or runs.
void GiveBackPooledValues(JobContext& ctx);
