#pragma once

#include <optional>
#include <string>
#include <vector>

#include "record/RecordTypes.h"

// What every backend of the production record decides alike, apart from how it stores it.
// No state; any thread.
namespace record {

// Why a write job's values cannot be stored (UTF-8, in English); empty when they can: each
// names a known item and source once and passes ValueProblem, so no backend stores a
// malformed value.
std::string ValuesProblem(const std::vector<NewValue>& values);

// How far a device holds an interrupted job's values (see FindInterruptedMatch).
RecoveryMatch MatchInterrupted(const JobRow& job, const DeviceValues& device);
// Whether `candidate` beats the best match so far: a complete match beats a partial one,
// more held values beat fewer. Candidates come newest first, so of equals the first stays.
bool IsBetterMatch(const RecoveryMatch& candidate, const std::optional<RecoveryMatch>& best);

}  // namespace record
