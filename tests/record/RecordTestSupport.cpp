#include "record/RecordTestSupport.h"

#include <gtest/gtest.h>

#include "support/RecordResults.h"

using namespace record;

std::unique_ptr<CProductionRecord> RecordFile::Open(const std::string& station) const {
  auto opened = OpenProductionRecord(Path(), station);
  EXPECT_TRUE(opened.Record) << opened.Error;
  return std::move(opened.Record);
}

std::unique_ptr<CProductionRecord> RecordFile::Reopen(std::vector<JobRow>* interrupted) const {
  auto opened = Open();
  std::vector<JobRow> marked;
  EXPECT_TRUE(opened && Took(opened->MarkInterruptedJobs(), marked));
  if (interrupted) *interrupted = marked;
  return opened;
}

std::vector<NewValue> Values(const std::string& sn, const std::string& wifiMac, const std::string& btMac) {
  std::vector<NewValue> values;
  if (!sn.empty()) values.push_back({ItemId::DS, sn, ItemSource::Auto, ValueNote::None});
  if (!wifiMac.empty()) values.push_back({ItemId::WM, wifiMac, ItemSource::Auto, ValueNote::None});
  if (!btMac.empty()) values.push_back({ItemId::BM, btMac, ItemSource::Input, ValueNote::None});
  return values;
}

int64_t StartWriteJob(CProductionRecord& record, const std::vector<NewValue>& values) {
  int64_t job = 0;
  EXPECT_TRUE(Took(record.BeginWriteJob(values), job));
  return job;
}

int64_t RunWriteJob(CProductionRecord& record, const std::vector<NewValue>& values, JobResult result) {
  const int64_t job = StartWriteJob(record, values);
  testing::AssertionResult done = job != 0 ? testing::AssertionSuccess() : testing::AssertionFailure();
  for (const auto& value : values) {
    if (done) done = Ok(record.MarkWritten(job, value.Item));
  }
  if (done) done = Ok(record.FinishJob(job, result, 1200, result == JobResult::Pass ? "" : "Write SN failed."));
  EXPECT_TRUE(done);
  return done ? job : 0;
}
