/*
 * Stands in for a production record that has a pool. Every job and counter call goes to a wrapped
 * CProductionRecord, while the pool is a fixed list of ranges set by the test, and each call that
 * would change the pool fails. One mutex_ serializes the forwarding calls and the fake's own
 * state. ownError_ holds the pool side's last failure, which LastError prefers over the wrapped
 * record's message.
 */
#include "support/FakePoolRecord.h"

using namespace record;

// Takes ownership of the wrapped record, which must not be null because every forwarding call
// dereferences it.
CFakePoolRecord::CFakePoolRecord(std::unique_ptr<CProductionRecord> jobs) : jobs_(std::move(jobs)) {}

void CFakePoolRecord::SetRanges(std::vector<PoolRange> ranges) {
  std::lock_guard lock(mutex_);
  ranges_ = std::move(ranges);
}

void CFakePoolRecord::FailPoolReads(std::string message) {
  std::lock_guard lock(mutex_);
  readFailure_ = std::move(message);
}

int CFakePoolRecord::PoolReads() const {
  std::lock_guard lock(mutex_);
  return poolReads_;
}

template <typename Call>
bool CFakePoolRecord::Jobs(Call&& call) {
  std::lock_guard lock(mutex_);
  const bool done = call(*jobs_);
  if (!done) ownError_.clear();
  return done;
}

// Callers already hold mutex_; this only stores the message and returns false for them to pass on.
bool CFakePoolRecord::FailWith(std::string message) {
  ownError_ = std::move(message);
  return false;
}

// Station and Writable read the wrapped record without taking the lock.
const std::string& CFakePoolRecord::Station() const { return jobs_->Station(); }

std::string CFakePoolRecord::LastError() const {
  std::lock_guard lock(mutex_);
  return ownError_.empty() ? jobs_->LastError() : ownError_;
}

bool CFakePoolRecord::Writable() const { return jobs_->Writable(); }

bool CFakePoolRecord::MarkInterruptedJobs(std::vector<JobRow>& marked) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.MarkInterruptedJobs(marked); });
}
bool CFakePoolRecord::BeginWriteJob(const std::vector<NewValue>& values, int64_t& job) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.BeginWriteJob(values, job); });
}
bool CFakePoolRecord::BeginReadJob(int64_t& job) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.BeginReadJob(job); });
}
bool CFakePoolRecord::MarkWritten(int64_t job, ItemId item) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.MarkWritten(job, item); });
}
bool CFakePoolRecord::SetValueNote(int64_t job, ItemId item, ValueNote note) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.SetValueNote(job, item, note); });
}
bool CFakePoolRecord::FinishJob(int64_t job, JobResult result, int64_t elapsedMs, std::string_view detail) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.FinishJob(job, result, elapsedMs, detail); });
}
bool CFakePoolRecord::FindIssued(ItemId item, std::string_view value, std::optional<IssuedHolder>& holder) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.FindIssued(item, value, holder); });
}
bool CFakePoolRecord::FindInterruptedMatch(const DeviceValues& device, std::optional<RecoveryMatch>& match) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.FindInterruptedMatch(device, match); });
}
bool CFakePoolRecord::CompleteRecovered(int64_t job) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.CompleteRecovered(job); });
}
bool CFakePoolRecord::ResumeInterrupted(int64_t job) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.ResumeInterrupted(job); });
}
bool CFakePoolRecord::ReadCounters(CounterScope scope, Counters& counters) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.ReadCounters(scope, counters); });
}
bool CFakePoolRecord::ResetCounters() {
  return Jobs([&](CProductionRecord& jobs) { return jobs.ResetCounters(); });
}
bool CFakePoolRecord::ListJobs(const JobQuery& query, std::vector<JobRow>& rows) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.ListJobs(query, rows); });
}
bool CFakePoolRecord::SearchJobs(std::string_view text, int limit, std::vector<JobRow>& rows) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.SearchJobs(text, limit, rows); });
}
bool CFakePoolRecord::ReadSummary(RecordSummary& summary) {
  return Jobs([&](CProductionRecord& jobs) { return jobs.ReadSummary(summary); });
}

// Always reports a pool, and NeedsRecovery below never asks for recovery.
bool CFakePoolRecord::HasPool() const { return true; }

bool CFakePoolRecord::ReadPool(std::vector<PoolRange>& ranges) {
  std::lock_guard lock(mutex_);
  // Counted before the failure check, so PoolReads includes reads that failed.
  ++poolReads_;
  // The output is emptied first, so a failed read leaves no ranges behind.
  ranges.clear();
  if (!readFailure_.empty()) return FailWith(readFailure_);
  // A copy of the ranges set last, or an empty list when SetRanges was never called.
  ranges = ranges_;
  return true;
}

// The request is ignored and always fails with the message below.
bool CFakePoolRecord::SetPoolRange(ItemId, std::string_view, std::string_view) {
  std::lock_guard lock(mutex_);
  return FailWith("the test record's pool changes only through SetRanges");
}

bool CFakePoolRecord::TakeFromPool(const std::vector<ItemId>&, std::vector<PoolValue>& taken) {
  std::lock_guard lock(mutex_);
  taken.clear();
  return FailWith("the test record's pool hands out no values");
}

bool CFakePoolRecord::ReturnHeldValues() {
  std::lock_guard lock(mutex_);
  return FailWith("the test record's pool hands out no values");
}

bool CFakePoolRecord::NeedsRecovery() const { return false; }
