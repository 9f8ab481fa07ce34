#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "items/ItemId.h"

// The vocabulary of the production record, shared by every backend. Text is UTF-8
// throughout (the core's UTF-16 values go through text::ToUtf8 on the way in). Times are
// UTC in ISO 8601 with milliseconds, "2024-05-01T12:34:56.789Z", which also sorts in
// time order as text.
namespace record {

enum class JobKind { Write, Read };

// A job without a result is still running, or its process died (Interrupted once found).
enum class JobResult { Pass, Fail, Aborted, Interrupted };

// Reserved before the first record write to the device, Written once read back equal.
enum class ValueState { Reserved, Written };

// Rewrite: the device already held the value (the same device written again).
// Rework: the value was issued to another device and the operator chose to write it anyway.
enum class ValueNote { None, Rewrite, Rework };

// The key of an item in SQL, CSV and JSON: its ItemInfo::Key (sn, wifi_mac, bt_mac, lan_mac, imei).
std::string_view ItemKey(ItemId item);
std::optional<ItemId> ItemFromKey(std::string_view key);
// write, read / pass, fail, aborted, interrupted / reserved, written / "", rewrite, rework /
// input, auto, file. The Parse functions take exactly these names.
std::string_view KindName(JobKind kind);
std::string_view ResultName(JobResult result);
std::string_view StateName(ValueState state);
std::string_view NoteName(ValueNote note);
std::string_view SourceName(ItemSource source);
std::optional<JobKind> ParseKind(std::string_view name);
std::optional<JobResult> ParseResult(std::string_view name);
std::optional<ValueState> ParseState(std::string_view name);
std::optional<ValueNote> ParseNote(std::string_view name);
std::optional<ItemSource> ParseSource(std::string_view name);

// A value a write job is about to write. Value is taken as the job has it and stored in its
// normal form (see ValueForm.h).
struct NewValue {
  ItemId Item = ItemId::DS;
  std::string Value;
  ItemSource Source = ItemSource::Input;
  ValueNote Note = ValueNote::None;
  bool Pooled = false;  // taken from the line's pool for this job (see TakeFromPool)
};

// A value as the record holds it for one job.
struct JobValue {
  ItemId Item = ItemId::DS;
  std::string Value;  // normal form
  ItemSource Source = ItemSource::Input;
  ValueState State = ValueState::Reserved;
  ValueNote Note = ValueNote::None;
  bool Pooled = false;
};

// One job with its values, indexed by item (ItemIndex); an item the job did not write is empty.
struct JobRow {
  int64_t Id = 0;
  std::string Station;
  JobKind Kind = JobKind::Write;
  std::optional<JobResult> Result;  // none: still running
  std::string Started;
  std::string Finished;  // empty until the job has a result (and for interrupted jobs)
  std::optional<int64_t> ElapsedMs;
  std::string Detail;      // the failing step's message text; empty on a pass
  bool Recovered = false;  // completed after an interruption (see CProductionRecord)
  std::string Operator;    // who was signed in at the station when the job began; empty: nobody
  std::array<std::optional<JobValue>, kItemCount> Values;
};

// Values read from a device, indexed by item; an item not read is empty. Any form is
// accepted: the record compares normal forms.
using DeviceValues = std::array<std::optional<std::string>, kItemCount>;

// Who holds an issued value.
struct IssuedHolder {
  int64_t Job = 0;
  std::string Station;
  std::string Started;              // when the job reserved the value
  std::optional<JobResult> Result;  // none: the job is still running; fail or aborted: retired
  // Otherwise the value may be on a device all the same.
  bool Passed() const { return Result == JobResult::Pass; }
};

// How the holder's job stands, for people: "passed", "interrupted (it may be on a device)",
// "still running", "failed, retired (it may be on a device)".
std::string HolderState(const IssuedHolder& holder);

// An interrupted job whose values a device holds: all of them (Complete) or some.
struct RecoveryMatch {
  int64_t Job = 0;
  bool Complete = false;
  std::vector<JobValue> Values;  // every value of the interrupted job
  std::vector<ItemId> Held;      // the items whose value the device holds
};

// Write jobs since the operator last reset the counters. Total counts every write job that
// got a result, so Total - Passed - Failed are the aborted and interrupted ones. Read jobs
// are not counted.
struct Counters {
  int64_t Passed = 0;
  int64_t Failed = 0;
  int64_t Total = 0;
};

enum class CounterScope { Station, AllStations };

// How far CheckIntegrity looks: Quick is for every opening of the record by a station,
// Full reads all of it for an engineer who asks.
enum class CheckDepth { Quick, Full };

// A page of jobs. Keyset paging: pass the Id of the last row of one page as After to get
// the next page; 0 starts at the newest (or, with OldestFirst, the oldest) job.
struct JobQuery {
  int Limit = 50;  // at most kMaxPage rows are returned whatever this says
  int64_t After = 0;
  bool OldestFirst = false;
  std::optional<std::string> From;     // started >= From (an ISO 8601 text, see UtcTime.h)
  std::optional<std::string> Before;   // started < Before
  std::optional<std::string> Station;  // only this station's jobs (a shared record holds the line's)
  static constexpr int kMaxPage = 1000;
};

// Figures for the whole record.
struct RecordSummary {
  int64_t Jobs = 0;
  int64_t WriteJobs = 0;
  int64_t ReadJobs = 0;
  std::array<int64_t, 4> WriteResults{};  // by JobResult
  int64_t Running = 0;                    // jobs without a result
  int64_t Values = 0;
  std::string FirstStarted, LastStarted;  // empty when there is no job
  int SchemaVersion = 0;
};

// One item's range in the line's identity pool. Positions 0 to Size - 1 of the range are
// the values RangeValueAt reaches from Start (the one counting rule of every range); the
// pool hands them out in order, after the values that failed or stopped jobs gave back.
struct PoolRange {
  ItemId Item = ItemId::DS;
  std::string Start, End;  // as set, MACs in their normal form
  std::string Next;        // the value at position Taken; empty when the range is used up
  int64_t Size = 0;        // values from Start to End
  int64_t Taken = 0;       // positions handed out so far
  int64_t Returned = 0;    // values given back, waiting to be handed out again first
  int64_t Left() const { return Size - Taken + Returned; }
};

// A value taken from the pool for this station's next job.
struct PoolValue {
  ItemId Item = ItemId::DS;
  std::string Value;  // as the device gets it: an IMEI in the length its range was set with
  int64_t Left = 0;   // values the item's pool holds after this one
};

// A passed unit's label: Pending from the job's result until it printed (a failed attempt
// leaves it pending, with the printer's answer); Failed when it can never print as it
// stands (its template cannot make it); Reprinted once printed again on request.
enum class LabelState { Pending, Printed, Failed, Reprinted };

// pending, printed, failed, reprinted; Parse takes exactly these names.
std::string_view LabelStateName(LabelState state);
std::optional<LabelState> ParseLabelState(std::string_view name);

// A job's label as the record holds it.
struct LabelStatus {
  int64_t Id = 0;
  int64_t Job = 0;
  LabelState State = LabelState::Pending;
  int64_t Attempts = 0;  // tries that did not print
  std::string Detail;    // the last failed try's answer, or why it failed
  std::string Changed;   // when the state or the detail last changed
};

// A label waiting to print, with the job it is for.
struct PendingLabel {
  LabelStatus Label;
  JobRow Job;
};

// A report's delivery to one endpoint: Pending until the receiver took it (a failed try
// that may succeed later leaves it pending, with the error and when to try next);
// Delivered with the receiver's answer; Failed when only an engineer can help (the
// receiver refused it), until RetryReport makes it pending again.
enum class DeliveryState { Pending, Delivered, Failed };

// pending, delivered, failed; Parse takes exactly these names.
std::string_view DeliveryStateName(DeliveryState state);
std::optional<DeliveryState> ParseDeliveryState(std::string_view name);

// The report of one finished write job to one endpoint. Its id is the job's id.
struct ReportDelivery {
  int64_t Job = 0;
  std::string Station;    // the job's station
  std::string Endpoint;   // the endpoint's name as the station configured it (no secret in it)
  int SchemaVersion = 1;  // of the report document the job is sent as
  DeliveryState State = DeliveryState::Pending;
  int64_t Attempts = 0;     // tries that did not deliver
  std::string Answer;       // delivered: the receiver's answer; else the last error
  std::string NextAttempt;  // pending: when it is due (the record's UTC text form); empty: now
  std::string Changed;      // when state or answer last changed
};

// A pending report with its job, as the sender needs it.
struct PendingReport {
  ReportDelivery Delivery;
  JobRow Job;
};

// The outcome of one try, as CProductionRecord::MarkReport takes it.
struct ReportMark {
  int64_t Job = 0;
  DeliveryState State = DeliveryState::Pending;
  std::string Answer;
  std::string NextAttempt;
};

// The backlog of one endpoint at this station.
struct ReportBacklog {
  int64_t Pending = 0;
  int64_t Failed = 0;
};

// Reports for listing (quendrix-record outbox list).
struct ReportQuery {
  std::optional<DeliveryState> State;  // none: every state
  std::optional<std::string> Station;  // none: every station
  int Limit = 50;                      // at most JobQuery::kMaxPage
  int64_t BeforeJob = 0;               // 0: newest first from the top; else jobs below it
};

}  // namespace record
