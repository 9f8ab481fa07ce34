#pragma once

#include <optional>
#include <string>
#include <vector>

#include "record/RecordTypes.h"

namespace record {
class CProductionRecord;
}

// The line's identity pool as the Mode dialog shows it while the stations share their
// ranges: read once when the dialog opens, so that its pages show one moment's figures
// (every station's job moves the pool on meanwhile).
struct LinePool {
  std::vector<record::PoolRange> Ranges;  // the ranges set, in item order
  std::string Problem;                    // the record's message when the pool could not be read

  // The item's range; null when the pool has none for it or could not be read.
  const record::PoolRange* Find(ItemId item) const;
};

// The pool the Mode dialog shows instead of the station's own ranges: none while the
// station keeps its own (`sharedRanges` off). With them shared, the pool of `record`, or,
// where it cannot be read (a file record holds none, a server may be out of reach), why
// not: the record's message, or `openProblem` while no record is open. Window thread.
std::optional<LinePool> ReadLinePool(bool sharedRanges, record::CProductionRecord* record,
                                     const std::string& openProblem);
