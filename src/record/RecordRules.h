#pragma once

#include <optional>
#include <string>
#include <vector>

#include "record/AuditTypes.h"
#include "record/RecordTypes.h"
#include "record/Result.h"

// What every backend of the production record decides alike, apart from how it stores it.
// No state; any thread.
namespace record {

// Why a write job's values cannot be stored (UTF-8, in English); empty when they can: each
// names a known item and source once and passes ValueProblem, so no backend stores a
// malformed value.
std::string ValuesProblem(const std::vector<NewValue>& values);

// Why one read of the reports of `jobs` jobs is refused (English); empty when it is not: a
// read takes at most a page, JobQuery::kMaxPage jobs.
std::string ReportJobsProblem(size_t jobs);

// Whether a job with `result` may give any value up at all; ReleasedItems has nothing for
// it otherwise, whatever the job holds.
bool GivesValuesUp(JobResult result);

// The items whose values a job gives up with its `result`, to be issued again: a failed or
// stopped job's, except values it wrote again on purpose (a rewrite or a rework: the value
// is on a device either way), values of a job resumed after an interruption (its device
// may hold them), and `keptItems` (bits of ItemInfo::Bit: values the station retires
// because they were, or may have been, written to the device). Nothing for a pass.
std::vector<ItemId> ReleasedItems(const JobRow& job, JobResult result, uint32_t keptItems);

// How far a device holds an interrupted job's values (see FindInterruptedMatch).
RecoveryMatch MatchInterrupted(const JobRow& job, const DeviceValues& device);
// Whether `candidate` beats the best match so far: a complete match beats a partial one,
// more held values beat fewer. Candidates come newest first, so of equals the first stays.
bool IsBetterMatch(const RecoveryMatch& candidate, const std::optional<RecoveryMatch>& best);

// The audit row of an engineer's retry of `job`'s failed reports (to every endpoint, or to
// `endpoint`).
AuditEvent ReportRetryEvent(int64_t job, const std::optional<std::string>& endpoint);

// A try's outcome as a report stores it (see CProductionRecord::MarkReport).
struct ReportOutcome {
  std::string NextAttempt;    // a pending report's next attempt in the record's UTC form; empty: due now
  int64_t AddedAttempts = 0;  // one for a try that did not deliver
};
// Refused when the next attempt is no UTC time (see utctime::ParseIso) or comes with an
// outcome other than pending.
Result<ReportOutcome> ReportOutcomeOf(DeliveryState state, std::string_view nextAttempt);

// Whether a label in state `from` may be marked `to`: an attempt (Pending, Printed, Failed)
// moves only a pending label; a reprint (Reprinted) only a label that printed before, once
// or again. Nothing else moves: a label never goes back to pending.
bool MayMarkLabel(LabelState from, LabelState to);
// The states MayMarkLabel lets become `to`, as the SQL list "('pending')" for a statement's
// WHERE state IN: the names are the record's own, never a caller's text.
std::string LabelStatesBeforeSql(LabelState to);
// Why a label in any other state cannot become `to` (English, to follow "label N").
std::string LabelRefusal(LabelState to);

}  // namespace record
