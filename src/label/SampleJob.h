#pragma once

#include <string>

#include "record/RecordTypes.h"

namespace label {

// A passed job with a value in every item, for drawing a label before a station passed a
// unit: Setting > Label's preview and test label, and the label preview tool. `station` and
// `finished` (UTC, ISO 8601) fill the station's and the date's fields. No state; any thread.
record::JobRow SampleJob(const std::string& station, const std::string& finished);

}  // namespace label
