/*
 * Decides, apart from any storage, whether a job's values or a report read may be taken, which
 * values a failed or aborted job gives up, which interrupted job a device's values best match, and
 * which report and label state changes are allowed. Nothing here keeps state; each answer follows
 * from the arguments and the item and name tables.
 */
#include "record/RecordRules.h"

#include <set>

#include "items/ItemTable.h"
#include "record/UtcTime.h"
#include "record/ValueForm.h"

namespace record {

std::string ReportJobsProblem(size_t jobs) {
  // A count of exactly kMaxPage (1000) passes; 1001 gets the message.
  if (jobs <= static_cast<size_t>(JobQuery::kMaxPage)) return {};
  return "the reports of " + std::to_string(jobs) + " jobs are more than one read takes (" +
         std::to_string(JobQuery::kMaxPage) + ")";
}

std::string ValuesProblem(const std::vector<NewValue>& values) {
  std::set<ItemId> items;
  for (const auto& value : values) {
    const std::string key(ItemKey(value.Item));
    // An empty item key or source name counts as unknown; SourceName is empty only for a source
    // outside its table.
    if (key.empty() || SourceName(value.Source).empty()) return "a value names an unknown item or source";
    // insert returns false for an item already seen, so the first duplicate found is named by its
    // key.
    if (!items.insert(value.Item).second) return "the job holds two " + key + " values";
    // Checks stop at the first problem, so at most one reason comes back.
    if (auto problem = ValueProblem(value.Item, value.Value); !problem.empty()) return problem;
  }
  return {};
}

bool GivesValuesUp(JobResult result) { return result == JobResult::Fail || result == JobResult::Aborted; }

std::vector<ItemId> ReleasedItems(const JobRow& job, JobResult result, uint32_t keptItems) {
  std::vector<ItemId> released;
  // A recovered job gives nothing up, since its device may hold the values.
  if (!GivesValuesUp(result) || job.Recovered) return released;
  for (const auto& value : job.Values) {
    // Empty slots, rewrites, reworks and any item whose bit is set in keptItems stay with the job.
    if (!value || value->Note != ValueNote::None || (keptItems & ItemInfoOf(value->Item).Bit) != 0) continue;
    released.push_back(value->Item);
  }
  return released;
}

RecoveryMatch MatchInterrupted(const JobRow& job, const DeviceValues& device) {
  RecoveryMatch match{job.Id, false, {}, {}};
  for (const auto& value : job.Values) {
    if (!value) continue;
    match.Values.push_back(*value);
    const auto& read = device[ItemIndex(value->Item)];
    // An item the device did not read counts as not held; a read counts only when its normal form
    // equals the stored value.
    if (read && NormalValue(value->Item, *read) == value->Value) match.Held.push_back(value->Item);
  }
  // A job with no values is Complete with nothing held, as 0 equals 0.
  match.Complete = match.Held.size() == match.Values.size();
  return match;
}

bool IsBetterMatch(const RecoveryMatch& candidate, const std::optional<RecoveryMatch>& best) {
  // The comparison is strict, so on equal completeness and held count the earlier candidate stays;
  // a complete match holding 1 value beats a partial one holding 3.
  return !best || (candidate.Complete && !best->Complete) ||
         (candidate.Complete == best->Complete && candidate.Held.size() > best->Held.size());
}

AuditEvent ReportRetryEvent(int64_t job, const std::optional<std::string>& endpoint) {
  AuditEvent event;
  event.Kind = AuditKind::ReportRetry;
  event.Field = endpoint.value_or("");
  event.OldValue = DeliveryStateName(DeliveryState::Failed);
  event.NewValue = DeliveryStateName(DeliveryState::Pending);
  event.Detail = "job " + std::to_string(job);
  return event;
}

Result<ReportOutcome> ReportOutcomeOf(DeliveryState state, std::string_view nextAttempt) {
  // Every state but Delivered adds one attempt; an empty nextAttempt returns at once, whatever the
  // state.
  ReportOutcome outcome{{}, state == DeliveryState::Delivered ? 0 : 1};
  if (nextAttempt.empty()) return outcome;
  if (state != DeliveryState::Pending) {
    return Failure(ErrorKind::Refused,
                   "only a pending report has a next attempt, not a " + std::string(DeliveryStateName(state)) + " one");
  }
  const auto due = utctime::ParseIso(nextAttempt);
  if (!due) return Failure(ErrorKind::Refused, "the next attempt " + std::string(nextAttempt) + " is no UTC time");
  // The parsed time is written back in the record's own form, so different spellings of one time
  // store alike.
  outcome.NextAttempt = utctime::FormatIso(*due);
  return outcome;
}

bool MayMarkLabel(LabelState from, LabelState to) {
  if (to == LabelState::Reprinted) return from == LabelState::Printed || from == LabelState::Reprinted;
  // Any target other than Reprinted, Pending included, needs a pending label.
  return from == LabelState::Pending;
}

std::string LabelStatesBeforeSql(LabelState to) {
  std::string list;
  // This order fixes the list's order; for Reprinted the result is "('printed', 'reprinted')".
  for (const LabelState from : {LabelState::Pending, LabelState::Printed, LabelState::Failed, LabelState::Reprinted}) {
    if (!MayMarkLabel(from, to)) continue;
    list += list.empty() ? "('" : ", '";
    list += LabelStateName(from);
    list += '\'';
  }
  // Every target admits at least one state, so the list is never "()".
  return list + ")";
}

std::string LabelRefusal(LabelState to) {
  return to == LabelState::Reprinted ? "has not printed, so it cannot be reprinted" : "is not pending";
}

}  // namespace record
