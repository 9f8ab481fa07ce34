/*
 * Builds one fixed, passed job row whose value slots are filled for five items, for tests that
 * need a finished job with known values.
 */
#include "support/PassedJob.h"

#include <utility>

record::JobRow PassedJob() {
  record::JobRow job;
  job.Id = 42;
  job.Station = "line-3";
  job.Result = record::JobResult::Pass;
  job.Finished = "2026-12-13T15:04:05.123Z";
  const std::pair<ItemId, const char*> values[] = {{ItemId::DS, "SN0001"},
                                                   {ItemId::WM, "0011223344AA"},
                                                   {ItemId::BM, "0011223344AB"},
                                                   {ItemId::LM, "0011223344AC"},
                                                   {ItemId::IM, "49015420323751"}};
  // Each value goes into the slot ItemIndex gives its item, and the JobValue carries that item
  // again.
  for (const auto& [item, value] : values) job.Values[ItemIndex(item)] = record::JobValue{item, value};
  return job;
}
