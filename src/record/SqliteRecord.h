#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "record/ProductionRecord.h"

struct sqlite3;

namespace record {

class CSqliteReadOnlyFile;
class CSqliteStatement;

// The production record in one SQLite file: WAL journal, synchronous=FULL (a commit is on the
// disk when it returns), a busy timeout, one connection used under the object's lock.
class CSqliteRecord : public CProductionRecord {
 public:
  // Opens or creates the file; see OpenProductionRecord for the failures.
  static OpenResult Open(const std::string& path, const std::string& station, OpenMode mode);
  ~CSqliteRecord() override;

  const std::string& Station() const override { return station_; }
  std::string LastError() const override;
  bool Writable() const override { return writable_; }

  [[nodiscard]] bool MarkInterruptedJobs(std::vector<JobRow>& marked) override;
  [[nodiscard]] bool BeginWriteJob(const std::vector<NewValue>& values, int64_t& job) override;
  [[nodiscard]] bool BeginReadJob(int64_t& job) override;
  [[nodiscard]] bool MarkWritten(int64_t job, ItemId item) override;
  [[nodiscard]] bool SetValueNote(int64_t job, ItemId item, ValueNote note) override;
  using CProductionRecord::FinishJob;
  [[nodiscard]] bool FinishJob(int64_t job, JobResult result, int64_t elapsedMs, std::string_view detail,
                               uint32_t keptItems) override;
  [[nodiscard]] bool FindIssued(ItemId item, std::string_view value, std::optional<IssuedHolder>& holder) override;
  [[nodiscard]] bool FindInterruptedMatch(const DeviceValues& device, std::optional<RecoveryMatch>& match) override;
  [[nodiscard]] bool CompleteRecovered(int64_t job) override;
  [[nodiscard]] bool ResumeInterrupted(int64_t job) override;
  [[nodiscard]] bool ReadCounters(CounterScope scope, Counters& counters) override;
  [[nodiscard]] bool ResetCounters() override;
  [[nodiscard]] bool ListJobs(const JobQuery& query, std::vector<JobRow>& rows) override;
  [[nodiscard]] bool SearchJobs(std::string_view text, int limit, std::vector<JobRow>& rows) override;
  [[nodiscard]] bool ReadSummary(RecordSummary& summary) override;
  [[nodiscard]] bool CheckIntegrity(CheckDepth depth, std::vector<std::string>& problems) override;
  bool HasPool() const override { return false; }
  [[nodiscard]] bool ReadPool(std::vector<PoolRange>& ranges) override;
  [[nodiscard]] bool SetPoolRange(ItemId item, std::string_view start, std::string_view end) override;
  [[nodiscard]] bool TakeFromPool(const std::vector<ItemId>& items, std::vector<PoolValue>& taken) override;
  [[nodiscard]] bool ReturnHeldValues() override;
  bool NeedsRecovery() const override;

 private:
  // Writable unless `readOnlyFile` (how the file was opened read-only) is given.
  CSqliteRecord(sqlite3* db, std::string path, std::string station, std::unique_ptr<CSqliteReadOnlyFile> readOnlyFile);
  // Takes the file for this process alone (see OpenProductionRecord); a message when
  // another process has it.
  std::string TakeSession();

  // The helpers below run under the lock, inside the caller's transaction where there is one.
  bool Fail(std::string_view what);        // sets the error from the connection, returns false
  bool FailWith(std::string_view message);  // sets the given error, returns false
  bool CheckWritable();
  // CheckWritable, and no job's result is waiting for a recovery.
  bool ReadyToWrite();
  // Makes `value` issued to `job`, or says who holds it.
  bool Issue(int64_t job, const NewValue& value);
  bool ReleaseValues(const JobRow& row, JobResult result, uint32_t keptItems);
  bool BeginJob(JobKind kind, int64_t& job);
  bool InsertValue(int64_t job, const NewValue& value);
  bool UpdateValue(int64_t job, ItemId item, std::string_view sql, std::string_view text);
  bool LoadJob(int64_t job, JobRow& row);
  bool LoadValues(JobRow& row);
  bool LoadJobs(CSqliteStatement& ids, std::vector<JobRow>& rows);
  // Counts a job's new result on the counters of the job's station (write jobs only).
  bool CountResult(const JobRow& row, JobResult result);
  bool SetResult(int64_t job, JobResult result, std::optional<int64_t> elapsedMs, std::string_view detail,
                 bool finished);
  bool InterruptedJob(int64_t job, JobRow& row);
  bool NoPool();

  sqlite3* db_;
  // Outlives the connection (closed in the destructor's body): it may own the copy read.
  const std::unique_ptr<CSqliteReadOnlyFile> readOnlyFile_;
  const std::string path_;
  const std::string station_;
  const bool writable_;
  int sessionFile_ = -1;  // an open descriptor of the file, flock()ed while the record is open
  mutable std::mutex mutex_;
  std::string lastError_;
  bool needsRecovery_ = false;
};

}  // namespace record
