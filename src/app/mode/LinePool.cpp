/*
 * Finds an item's range in a pool that ReadLinePool builds. ReadLinePool gives nothing while
 * ranges are not shared; otherwise it gives a pool holding either the record's ranges or why they
 * could not be read.
 */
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
  // Even with no record open, a shared setting still yields a pool, so the pages can show the
  // reason instead of a range.
  if (!record) {
    pool.Problem = openProblem;
    return pool;
  }
  auto ranges = record->ReadPool();
  if (ranges) {
    pool.Ranges = std::move(*ranges);
  } else {
    pool.Problem = ranges.error().Message;
  }
  return pool;
}
