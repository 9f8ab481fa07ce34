// The record's disk fills up: every write, truncation and sync of its SQLite files fails
// with SQLITE_FULL while a failure window is open (CFailingVfs). A job whose result cannot
// be committed leaves the record refusing to write until the recovery ran; no value is
// lost from the accounting nor given to two devices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

#include "crash/IdentityAudit.h"
#include "items/ItemTable.h"
#include "port/UiUpdate.h"
#include "record/ProductionRecord.h"
#include "support/FailingVfs.h"
#include "support/RecordResults.h"
#include "support/TempDir.h"
#include "support/bus/BusStation.h"

namespace {

using record::JobResult;
using record::JobRow;

// A record call may fail for a full disk itself; this one must be refused because a
// recovery is due, before it touches the disk.
constexpr char kRecoveryDue[] = "must be recovered";

std::optional<JobRow> JobById(record::CProductionRecord& record, int64_t job) {
  record::JobQuery query;
  query.Limit = 1;
  query.After = job + 1;
  const auto rows = record.ListJobs(query);
  if (!rows || rows->empty() || rows->front().Id != job) return std::nullopt;
  return rows->front();
}

// The newest job without a result; 0 when there is none.
int64_t RunningJob(record::CProductionRecord& record) {
  record::JobQuery query;
  query.Limit = 1;
  const auto rows = record.ListJobs(query);
  return rows && !rows->empty() && !rows->front().Result ? rows->front().Id : 0;
}

// Each of the job's values is issued to it.
void ExpectHoldsItsValues(record::CProductionRecord& record, const JobRow& job) {
  for (const auto& value : job.Values) {
    if (!value) continue;
    std::optional<record::IssuedHolder> holder;
    ASSERT_TRUE(Took(record.FindIssued(value->Item, value->Value), holder));
    EXPECT_TRUE(holder && holder->Job == job.Id) << record::ItemKey(value->Item) << " " << value->Value;
  }
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CFailingVfs::Install()); }
  void TearDown() override { CFailingVfs::Disarm(); }
};

TEST_F(FullDisk, AResultThatCannotBeCommittedLeavesTheRecordRefusingEveryWriteUntilTheRecoveryRan) {
  TempDir dir;
  auto opened = record::OpenProductionRecord(dir.File("production.db"), "station");
  ASSERT_TRUE(opened.Record) << opened.Error;
  record::CProductionRecord& record = *opened.Record;
  const std::vector<record::NewValue> values = {{ItemId::DS, "SN0001", ItemSource::Auto},
                                                {ItemId::WM, "001122334455", ItemSource::Auto}};
  int64_t job = 0;
  ASSERT_TRUE(Took(record.BeginWriteJob(values), job));
  ASSERT_TRUE(Ok(record.MarkWritten(job, ItemId::DS)));
  ASSERT_TRUE(Ok(record.MarkWritten(job, ItemId::WM)));

  CFailingVfs::FailFrom(CFailingVfs::Calls());
  EXPECT_EQ(KindOf(record.FinishJob(job, JobResult::Pass, 10, "")), record::ErrorKind::Unreachable);
  EXPECT_TRUE(record.NeedsRecovery());
  std::vector<JobRow> marked;
  EXPECT_FALSE(Took(record.MarkInterruptedJobs(), marked)) << "the disk is still full";
  EXPECT_TRUE(record.NeedsRecovery());
  CFailingVfs::Disarm();

  // Space is back, but nothing is recorded before the recovery.
  const struct {
    const char* Name;
    std::function<std::string()> Failure;  // the call's message: empty when it succeeded
  } writes[] = {
      {"BeginWriteJob",
       [&] {
         return FailureOf(record.BeginWriteJob({{ItemId::DS, "SN0002", ItemSource::Auto}}));
       }},
      {"BeginReadJob", [&] { return FailureOf(record.BeginReadJob()); }},
      {"MarkWritten", [&] { return FailureOf(record.MarkWritten(job, ItemId::DS)); }},
      {"SetValueNote", [&] { return FailureOf(record.SetValueNote(job, ItemId::DS, record::ValueNote::Rewrite)); }},
      {"FinishJob", [&] { return FailureOf(record.FinishJob(job, JobResult::Pass, 10, "")); }},
      {"CompleteRecovered", [&] { return FailureOf(record.CompleteRecovered(job)); }},
      {"ResumeInterrupted", [&] { return FailureOf(record.ResumeInterrupted(job)); }},
      {"ResetCounters", [&] { return FailureOf(record.ResetCounters()); }},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.Name);
    EXPECT_THAT(write.Failure(), testing::HasSubstr(kRecoveryDue));
  }
  EXPECT_TRUE(record.NeedsRecovery());

  ASSERT_TRUE(Took(record.MarkInterruptedJobs(), marked));
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].Id, job);
  EXPECT_FALSE(record.NeedsRecovery());
  const auto recovered = JobById(record, job);
  ASSERT_TRUE(recovered);
  EXPECT_EQ(recovered->Result, JobResult::Interrupted);
  ExpectHoldsItsValues(record, *recovered);
  int64_t next = 0;
  EXPECT_TRUE(Took(record.BeginWriteJob({{ItemId::DS, "SN0002", ItemSource::Auto}}), next));
}

unsigned DrawSeed() {
  if (const char* given = std::getenv("QUENDRIX_FULL_DISK_SEED")) {
    return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  }
  return std::random_device{}();
}

// Jobs of five Auto items, one device after another, while the disk fills up at drawn
// moments (counted in the record's disk calls, so a seed replays the same run) and frees
// up again later. A device whose job failed is written again, as an operator does.
TEST_F(FullDisk, JobsWhileTheDiskFillsAtDrawnMomentsLoseNoValueAndGiveNoneTwice) {
  const unsigned seed = DrawSeed();
  std::printf("full disk seed: %u (QUENDRIX_FULL_DISK_SEED replays it)\n", seed);
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 random(seed);
  constexpr int kDevices = 30;
  constexpr int kRange = 200;
  constexpr int kTriesBeforeSpaceReturns = 12;

  BusStation station;  // its record opens now, through the failing VFS
  ASSERT_TRUE(station.Ready());
  for (const ItemInfo& info : ItemTable()) station.Test.SelectAuto(info.Id, BusStation::FirstValue(info.Id), kRange);
  station.Ctx().Clock.PollPause = std::chrono::milliseconds(5);
  station.StartMonitor();
  record::CProductionRecord& record = *station.Ctx().Record.Get();

  std::vector<int> passed;
  std::vector<int64_t> stuckJobs;
  int jobs = 0;
  for (int n = 0; n < kDevices; ++n) {
    const int device = station.AttachAndWait(BusStation::Mode::Loader);
    ASSERT_NE(device, 0);
    for (int tries = 1;; ++tries) {
      SCOPED_TRACE("device " + std::to_string(n) + ", try " + std::to_string(tries));
      if (tries > kTriesBeforeSpaceReturns || random() % 2 == 0) {
        CFailingVfs::Disarm();
      } else {
        const uint64_t first = CFailingVfs::Calls() + random() % 40;
        CFailingVfs::FailBetween(first, first + 1 + random() % 60);
      }
      const bool recoveryDue = record.NeedsRecovery();
      const bool started = station.PressWrite();
      jobs += started;
      if (recoveryDue && started) {
        // The job ran only after the recovery had made the stuck job interrupted.
        const auto stuck = JobById(record, stuckJobs.back());
        ASSERT_TRUE(stuck);
        EXPECT_EQ(stuck->Result, JobResult::Interrupted);
      }
      if (record.NeedsRecovery() && (!recoveryDue || started)) {
        stuckJobs.push_back(RunningJob(record));
        EXPECT_NE(stuckJobs.back(), 0) << "no job is left without its result";
        EXPECT_THAT(FailureOf(record.ResetCounters()), testing::HasSubstr(kRecoveryDue));
      }
      if (station.Test.Window.CountPosts(UI_RESULT, RESULT_SUCCESS) == 1) break;
    }
    passed.push_back(device);
    ASSERT_TRUE(station.Detach(device));
    ASSERT_TRUE(station.WaitForState(u"IDS_INFO_DEVICE_ON"));
  }
  CFailingVfs::Disarm();

  std::printf("full disk: %d jobs for %d devices, %llu disk calls failed, %zu results not committed\n", jobs, kDevices,
              static_cast<unsigned long long>(CFailingVfs::Failures()), stuckJobs.size());
  for (int64_t job : stuckJobs) {
    SCOPED_TRACE("job " + std::to_string(job));
    const auto row = JobById(record, job);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Result, JobResult::Interrupted);
    ExpectHoldsItsValues(record, *row);
  }
  std::array<ItemSetting, kItemCount> items;
  {
    auto guard = station.Test.Settings.Guard();
    for (const ItemInfo& info : ItemTable()) items[ItemIndex(info.Id)] = station.Test.Settings.Item(info.Id);
  }
  const auto bus = station.Bus().Snapshot();
  ASSERT_TRUE(bus);
  for (const std::string& fault : AuditIdentities(record, *bus, items, passed)) ADD_FAILURE() << fault;
}

}  // namespace
