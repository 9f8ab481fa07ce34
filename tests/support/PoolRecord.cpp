#include "support/PoolRecord.h"

#include <algorithm>
#include <utility>

#include "items/ItemTable.h"
#include "items/RangeRules.h"
#include "record/ValueForm.h"
#include "text/TextCodec.h"

using namespace record;

std::unique_ptr<CPoolRecord> CPoolRecord::Open(const std::string& path, const std::string& station,
                                               std::string& error) {
  OpenResult opened = OpenProductionRecord(path, station);
  if (!opened.Record) {
    error = opened.Error;
    return nullptr;
  }
  return std::unique_ptr<CPoolRecord>(new CPoolRecord(std::move(opened.Record)));
}

CPoolRecord::CPoolRecord(std::unique_ptr<CProductionRecord> inner) : Inner(std::move(inner)) {}

void CPoolRecord::SetServerGone(bool gone) {
  std::lock_guard guard(Lock);
  Gone = gone;
}

void CPoolRecord::OnCall(std::function<void(std::string_view)> hook) {
  std::lock_guard guard(Lock);
  Hook = std::move(hook);
}

size_t CPoolRecord::HeldCount() {
  std::lock_guard guard(Lock);
  return Held.size();
}

std::string CPoolRecord::LastError() const {
  std::lock_guard guard(Lock);
  return Error;
}

bool CPoolRecord::NeedsRecovery() const {
  std::lock_guard guard(Lock);
  return Lost || Inner->NeedsRecovery();
}

bool CPoolRecord::Reach(std::string_view call, std::unique_lock<std::mutex>& lock) {
  std::function<void(std::string_view)> hook;
  {
    std::lock_guard guard(Lock);
    hook = Hook;
  }
  if (hook) hook(call);
  lock = std::unique_lock(Lock);
  if (!Gone) return true;
  Lost = true;
  Error = "the production record's server cannot be reached (" + std::string(call) + ")";
  return false;
}

bool CPoolRecord::Pass(bool answer) {
  if (!answer) Error = Inner->LastError();
  return answer;
}

bool CPoolRecord::Fail(std::string message) {
  Error = std::move(message);
  return false;
}

// --- The jobs, with the pooled values they hold -------------------------------------------

bool CPoolRecord::MarkInterruptedJobs(std::vector<JobRow>& marked) {
  std::unique_lock<std::mutex> lock;
  if (!Reach("MarkInterruptedJobs", lock) || !Pass(Inner->MarkInterruptedJobs(marked))) return false;
  // An interrupted job keeps its pooled values for good; values held without a job never
  // reached a device and go back.
  for (const JobRow& job : marked) {
    auto values = JobPooled.find(job.Id);
    if (values == JobPooled.end()) continue;
    Interrupted[job.Id] = std::move(values->second);
    JobPooled.erase(values);
  }
  for (const PooledValue& value : Held) GiveBack(value);
  Held.clear();
  Lost = false;
  return true;
}

bool CPoolRecord::BeginWriteJob(const std::vector<NewValue>& values, int64_t& job) {
  std::unique_lock<std::mutex> lock;
  if (!Reach("BeginWriteJob", lock)) return false;
  std::vector<NewValue> plain = values;
  std::vector<PooledValue> pooled;
  std::vector<PooledValue> held = Held;
  for (NewValue& value : plain) {
    if (!value.Pooled) continue;
    const PooledValue taken{value.Item, NormalValue(value.Item, value.Value)};
    auto found = std::find_if(held.begin(), held.end(), [&](const PooledValue& h) {
      return h.Item == taken.Item && h.Value == taken.Value;
    });
    if (found == held.end()) return Fail("the pool's value " + taken.Value + " is not held by this station");
    held.erase(found);
    pooled.push_back(taken);
    value.Pooled = false;  // the file record below keeps no pool
  }
  if (!Pass(Inner->BeginWriteJob(plain, job))) return false;
  Held = std::move(held);
  if (!pooled.empty()) JobPooled[job] = std::move(pooled);
  return true;
}

bool CPoolRecord::FinishJob(int64_t job, JobResult result, int64_t elapsedMs, std::string_view detail,
                            uint32_t keptItems) {
  std::unique_lock<std::mutex> lock;
  if (!Reach("FinishJob", lock) || !Pass(Inner->FinishJob(job, result, elapsedMs, detail, keptItems))) return false;
  auto values = JobPooled.find(job);
  if (values == JobPooled.end()) return true;
  if (result == JobResult::Fail || result == JobResult::Aborted) {
    for (const PooledValue& value : values->second) GiveBack(value);
  }
  JobPooled.erase(values);
  return true;
}

bool CPoolRecord::CompleteRecovered(int64_t job) {
  std::unique_lock<std::mutex> lock;
  if (!Reach("CompleteRecovered", lock) || !Pass(Inner->CompleteRecovered(job))) return false;
  Interrupted.erase(job);
  return true;
}

bool CPoolRecord::ResumeInterrupted(int64_t job) {
  std::unique_lock<std::mutex> lock;
  if (!Reach("ResumeInterrupted", lock) || !Pass(Inner->ResumeInterrupted(job))) return false;
  auto values = Interrupted.find(job);
  if (values != Interrupted.end()) {
    JobPooled[job] = std::move(values->second);
    Interrupted.erase(values);
  }
  return true;
}

// --- The pool ------------------------------------------------------------------------------

std::string CPoolRecord::ValueAt(ItemId item, const Range& range, int64_t position) const {
  const auto value = RangeValueAt(ItemInfoOf(item).Form, text::FromUtf8(range.Start), position);
  return value ? NormalValue(item, text::ToUtf8(*value)) : std::string();
}

void CPoolRecord::GiveBack(const PooledValue& value) {
  auto range = Ranges.find(value.Item);
  if (range != Ranges.end()) range->second.Returned.push_back(value.Value);
}

bool CPoolRecord::NextFree(ItemId item, Range& range, std::string& value) {
  if (!range.Returned.empty()) {
    value = range.Returned.front();
    range.Returned.pop_front();
    return true;
  }
  while (range.Taken < range.Size) {
    value = ValueAt(item, range, range.Taken++);
    std::optional<IssuedHolder> holder;
    if (!Pass(Inner->FindIssued(item, value, holder))) return false;
    if (!holder) return true;
  }
  return Fail("the pool's range of " + std::string(ItemInfoOf(item).Key) + " is used up");
}

bool CPoolRecord::TakeFromPool(const std::vector<ItemId>& items, std::vector<PoolValue>& taken) {
  std::unique_lock<std::mutex> lock;
  taken.clear();
  if (!Reach("TakeFromPool", lock)) return false;
  std::map<ItemId, Range> ranges = Ranges;  // all or none: the pool moves only when every item got one
  std::vector<PoolValue> values;
  for (ItemId item : items) {
    auto range = ranges.find(item);
    if (range == ranges.end()) return Fail("the pool has no range for " + std::string(ItemInfoOf(item).Key));
    PoolValue value{item, {}, 0};
    if (!NextFree(item, range->second, value.Value)) return false;
    value.Left = range->second.Size - range->second.Taken + static_cast<int64_t>(range->second.Returned.size());
    values.push_back(std::move(value));
  }
  Ranges = std::move(ranges);
  for (const PoolValue& value : values) Held.push_back({value.Item, value.Value});
  taken = std::move(values);
  return true;
}

bool CPoolRecord::ReturnHeldValues() {
  std::unique_lock<std::mutex> lock;
  if (!Reach("ReturnHeldValues", lock)) return false;
  for (const PooledValue& value : Held) GiveBack(value);
  Held.clear();
  return true;
}

bool CPoolRecord::ReadPool(std::vector<PoolRange>& ranges) {
  std::unique_lock<std::mutex> lock;
  ranges.clear();
  if (!Reach("ReadPool", lock)) return false;
  for (const auto& [item, range] : Ranges) {
    const std::string next = !range.Returned.empty() ? range.Returned.front()
                             : range.Taken < range.Size ? ValueAt(item, range, range.Taken)
                                                        : std::string();
    ranges.push_back({item, range.Start, range.End, next, range.Size, range.Taken,
                      static_cast<int64_t>(range.Returned.size())});
  }
  return true;
}

bool CPoolRecord::SetPoolRange(ItemId item, std::string_view start, std::string_view end) {
  std::unique_lock<std::mutex> lock;
  if (!Reach("SetPoolRange", lock)) return false;
  const ItemForm form = ItemInfoOf(item).Form;
  Range range{NormalValue(item, start), NormalValue(item, end), 0, 0, {}};
  const std::u16string first = text::FromUtf8(range.Start);
  const auto last = RangeOffset(form, first, text::FromUtf8(range.End));
  if (!last) return Fail("the range " + range.Start + " to " + range.End + " is malformed or runs backwards");
  range.Size = *last + 1;
  auto inRange = [&](const PooledValue& value) {
    const auto offset = RangeOffset(form, first, text::FromUtf8(value.Value));
    return value.Item == item && offset && *offset <= *last;
  };
  if (std::any_of(Held.begin(), Held.end(), inRange)) return Fail("a value of the range is held");
  // Small test ranges only: every position is asked.
  for (int64_t position = 0; position < range.Size; ++position) {
    std::optional<IssuedHolder> holder;
    if (!Pass(Inner->FindIssued(item, ValueAt(item, range, position), holder))) return false;
    if (holder) return Fail("a value of the range is issued");
  }
  if (auto old = Ranges.find(item); old != Ranges.end()) {
    for (const std::string& value : old->second.Returned) {
      if (inRange({item, value})) range.Returned.push_back(value);
    }
  }
  Ranges[item] = std::move(range);
  return true;
}

// --- Everything else goes to the file record as it is -----------------------------------------

bool CPoolRecord::BeginReadJob(int64_t& job) {
  std::unique_lock<std::mutex> lock;
  return Reach("BeginReadJob", lock) && Pass(Inner->BeginReadJob(job));
}

bool CPoolRecord::MarkWritten(int64_t job, ItemId item) {
  std::unique_lock<std::mutex> lock;
  return Reach("MarkWritten", lock) && Pass(Inner->MarkWritten(job, item));
}

bool CPoolRecord::SetValueNote(int64_t job, ItemId item, ValueNote note) {
  std::unique_lock<std::mutex> lock;
  return Reach("SetValueNote", lock) && Pass(Inner->SetValueNote(job, item, note));
}

bool CPoolRecord::FindIssued(ItemId item, std::string_view value, std::optional<IssuedHolder>& holder) {
  std::unique_lock<std::mutex> lock;
  return Reach("FindIssued", lock) && Pass(Inner->FindIssued(item, value, holder));
}

bool CPoolRecord::FindInterruptedMatch(const DeviceValues& device, std::optional<RecoveryMatch>& match) {
  std::unique_lock<std::mutex> lock;
  return Reach("FindInterruptedMatch", lock) && Pass(Inner->FindInterruptedMatch(device, match));
}

bool CPoolRecord::ReadCounters(CounterScope scope, Counters& counters) {
  std::unique_lock<std::mutex> lock;
  return Reach("ReadCounters", lock) && Pass(Inner->ReadCounters(scope, counters));
}

bool CPoolRecord::ResetCounters() {
  std::unique_lock<std::mutex> lock;
  return Reach("ResetCounters", lock) && Pass(Inner->ResetCounters());
}

bool CPoolRecord::ListJobs(const JobQuery& query, std::vector<JobRow>& rows) {
  std::unique_lock<std::mutex> lock;
  return Reach("ListJobs", lock) && Pass(Inner->ListJobs(query, rows));
}

bool CPoolRecord::SearchJobs(std::string_view text, int limit, std::vector<JobRow>& rows) {
  std::unique_lock<std::mutex> lock;
  return Reach("SearchJobs", lock) && Pass(Inner->SearchJobs(text, limit, rows));
}

bool CPoolRecord::ReadSummary(RecordSummary& summary) {
  std::unique_lock<std::mutex> lock;
  return Reach("ReadSummary", lock) && Pass(Inner->ReadSummary(summary));
}

bool CPoolRecord::CheckIntegrity(record::CheckDepth depth, std::vector<std::string>& problems) {
  std::unique_lock<std::mutex> lock;
  return Reach("CheckIntegrity", lock) && Pass(Inner->CheckIntegrity(depth, problems));
}
