#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "record/ProductionRecord.h"

// A production record with the line's identity pool, for the engine's tests: a file
// record holds the jobs, and the pool lives in memory with the rules a shared record keeps
// (values held for this one station until a job begins with them or they are given back;
// a failed or stopped job gives its pooled values back; given-back values come first). A
// switch makes every call fail as if the server were gone, which leaves the record needing
// recovery until MarkInterruptedJobs runs again. Callable from any thread.
class CPoolRecord : public record::CProductionRecord {
 public:
  // The file record at `path` (created when missing) with an empty pool; null when the file
  // does not open, with the reason in `error`.
  static std::unique_ptr<CPoolRecord> Open(const std::string& path, const std::string& station, std::string& error);

  // While gone, every call fails and the record needs recovery from then on.
  void SetServerGone(bool gone);
  // Runs at the start of every call with the call's name (such as "FinishJob"), outside the
  // record's lock: for example to let the server go at a chosen step.
  void OnCall(std::function<void(std::string_view call)> hook);
  // Values taken and held for this station without a job, in all items.
  size_t HeldCount();

  const std::string& Station() const override { return Inner->Station(); }
  std::string LastError() const override;
  bool Writable() const override { return Inner->Writable(); }

  record::Result<std::vector<record::JobRow>> MarkInterruptedJobs() override;
  record::Result<int64_t> BeginWriteJob(const std::vector<record::NewValue>& values) override;
  record::Result<int64_t> BeginReadJob() override;
  record::Result<void> MarkWritten(int64_t job, ItemId item) override;
  record::Result<void> SetValueNote(int64_t job, ItemId item, record::ValueNote note) override;
  using record::CProductionRecord::FinishJob;
  record::Result<void> FinishJob(int64_t job, record::JobResult result, int64_t elapsedMs, std::string_view detail,
                                 uint32_t keptItems) override;
  record::Result<std::optional<record::IssuedHolder>> FindIssued(ItemId item, std::string_view value) override;
  record::Result<std::optional<record::RecoveryMatch>> FindInterruptedMatch(
      const record::DeviceValues& device) override;
  record::Result<void> CompleteRecovered(int64_t job) override;
  record::Result<void> ResumeInterrupted(int64_t job) override;
  record::Result<record::Counters> ReadCounters(record::CounterScope scope) override;
  record::Result<void> ResetCounters() override;
  [[nodiscard]] bool ListJobs(const record::JobQuery& query, std::vector<record::JobRow>& rows) override;
  [[nodiscard]] bool SearchJobs(std::string_view text, int limit, std::vector<record::JobRow>& rows) override;
  [[nodiscard]] bool ReadSummary(record::RecordSummary& summary) override;
  [[nodiscard]] bool CheckIntegrity(record::CheckDepth depth, std::vector<std::string>& problems) override;

  bool HasPool() const override { return true; }
  record::Result<std::vector<record::PoolRange>> ReadPool() override;
  record::Result<void> SetPoolRange(ItemId item, std::string_view start, std::string_view end) override;
  record::Result<std::vector<record::PoolValue>> TakeFromPool(const std::vector<ItemId>& items) override;
  record::Result<void> ReturnHeldValues() override;
  bool NeedsRecovery() const override;

 private:
  struct Range {
    std::string Start, End;  // normal form
    int64_t Size = 0;
    int64_t Taken = 0;
    std::deque<std::string> Returned;
  };
  struct PooledValue {
    ItemId Item;
    std::string Value;
  };

  explicit CPoolRecord(std::unique_ptr<record::CProductionRecord> inner);

  // The call's start: runs the hook, takes the lock, and fails the call while the server
  // is gone. Every public call but the plain accessors starts here.
  [[nodiscard]] record::Result<void> Reach(std::string_view call, std::unique_lock<std::mutex>& lock);
  // For the calls that return a bool: keeps the failure's message for LastError().
  [[nodiscard]] bool Kept(const record::Result<void>& step);
  // Passes the inner record's answer on, keeping its message on failure.
  [[nodiscard]] bool Pass(bool answer);
  // The value at the range's next position that no job holds as issued; Refused when used up.
  record::Result<std::string> NextFree(ItemId item, Range& range);
  void GiveBack(const PooledValue& value);
  std::string ValueAt(ItemId item, const Range& range, int64_t position) const;

  std::unique_ptr<record::CProductionRecord> Inner;
  std::function<void(std::string_view)> Hook;
  mutable std::mutex Lock;
  std::string Error;
  bool Gone = false;
  bool Lost = false;
  std::map<ItemId, Range> Ranges;
  std::vector<PooledValue> Held;
  std::map<int64_t, std::vector<PooledValue>> JobPooled;    // of the running jobs
  std::map<int64_t, std::vector<PooledValue>> Interrupted;  // kept for good, unless the job runs again
};
