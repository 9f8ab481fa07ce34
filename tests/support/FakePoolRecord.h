#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "record/ProductionRecord.h"

// A shared record for tests of the windows, without a server: the jobs, counters and
// searches are a real file record's, and the line's pool is a fixed set of ranges held in
// memory. The pool's own rules (taking, giving back, checking a new range) are the record
// backends' and their tests': here the pool only changes through SetRanges, and SetPoolRange,
// TakeFromPool and ReturnHeldValues refuse. Any thread.
class CFakePoolRecord : public record::CProductionRecord {
 public:
  explicit CFakePoolRecord(std::unique_ptr<record::CProductionRecord> jobs);

  // What ReadPool returns from now on.
  void SetRanges(std::vector<record::PoolRange> ranges);
  // From now on ReadPool fails with `message`; an empty one makes it read again.
  void FailPoolReads(std::string message);
  // How often ReadPool was called.
  int PoolReads() const;

  const std::string& Station() const override;
  std::string LastError() const override;
  bool Writable() const override;
  bool MarkInterruptedJobs(std::vector<record::JobRow>& marked) override;
  bool BeginWriteJob(const std::vector<record::NewValue>& values, int64_t& job) override;
  bool BeginReadJob(int64_t& job) override;
  bool MarkWritten(int64_t job, ItemId item) override;
  bool SetValueNote(int64_t job, ItemId item, record::ValueNote note) override;
  bool FinishJob(int64_t job, record::JobResult result, int64_t elapsedMs, std::string_view detail) override;
  bool FindIssued(ItemId item, std::string_view value, std::optional<record::IssuedHolder>& holder) override;
  bool FindInterruptedMatch(const record::DeviceValues& device, std::optional<record::RecoveryMatch>& match) override;
  bool CompleteRecovered(int64_t job) override;
  bool ResumeInterrupted(int64_t job) override;
  bool ReadCounters(record::CounterScope scope, record::Counters& counters) override;
  bool ResetCounters() override;
  bool ListJobs(const record::JobQuery& query, std::vector<record::JobRow>& rows) override;
  bool SearchJobs(std::string_view text, int limit, std::vector<record::JobRow>& rows) override;
  bool ReadSummary(record::RecordSummary& summary) override;
  bool HasPool() const override;
  bool ReadPool(std::vector<record::PoolRange>& ranges) override;
  bool SetPoolRange(ItemId item, std::string_view start, std::string_view end) override;
  bool TakeFromPool(const std::vector<ItemId>& items, std::vector<record::PoolValue>& taken) override;
  bool ReturnHeldValues() override;
  bool NeedsRecovery() const override;

 private:
  // Runs a call of the file record; its message is the last error from now on.
  template <typename Call>
  bool Jobs(Call&& call);
  bool FailWith(std::string message);

  mutable std::mutex mutex_;
  std::unique_ptr<record::CProductionRecord> jobs_;
  std::vector<record::PoolRange> ranges_;
  std::string readFailure_;
  std::string ownError_;  // set while the last failed call was the pool's
  int poolReads_ = 0;
};
