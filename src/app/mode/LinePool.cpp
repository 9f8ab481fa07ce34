#include "app/mode/LinePool.h"

#include <algorithm>

#include "record/ProductionRecord.h"

const record::PoolRange* LinePool::Find(ItemId item) const {
  const auto found = std::find_if(Ranges.begin(), Ranges.end(), [&](const auto& range) { return range.Item == item; });
  return found == Ranges.end() ? nullptr : &*found;
}

std::optional<LinePool> ReadLinePool(bool sharedRanges, record::CProductionRecord* record,
                                     const std::string& openProblem) {
  if (!sharedRanges) return std::nullopt;
  LinePool pool;
  if (!record) {
    pool.Problem = openProblem;
  } else if (!record->ReadPool(pool.Ranges)) {
    pool.Ranges.clear();
    pool.Problem = record->LastError();
  }
  return pool;
}
