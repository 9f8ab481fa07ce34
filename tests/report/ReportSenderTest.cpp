#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "record/ProductionRecord.h"
#include "record/UtcTime.h"
#include "report/HttpTransport.h"
#include "report/ReportDocument.h"
#include "report/ReportSender.h"
#include "support/FaultyRecord.h"
#include "support/LoopbackHttpServer.h"
#include "support/RecordResults.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;
using Answer = CLoopbackHttpServer::Answer;
using record::DeliveryState;
using report::CReportSender;
using report::SenderState;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

constexpr std::chrono::seconds kLimit{30};

Answer Say(int status, std::string body = {}, std::string retryAfter = {}, std::chrono::milliseconds delay = {}) {
  return {status, std::move(body), std::move(retryAfter), delay};
}

// The sender's rounds as a test takes them, one after another.
class RoundLog {
 public:
  void Add(const SenderState& state) {
    std::lock_guard lock(mutex_);
    rounds_.push_back(state);
    added_.notify_all();
  }
  // The next round, after those taken before, that `fits`; the rounds passed over are taken too.
  SenderState Next(const std::function<bool(const SenderState&)>& fits) {
    std::unique_lock lock(mutex_);
    std::optional<SenderState> found;
    added_.wait_for(lock, kLimit, [&] {
      for (; taken_ < rounds_.size() && !found; ++taken_) {
        if (fits(rounds_[taken_])) found = rounds_[taken_];
      }
      return found.has_value();
    });
    EXPECT_TRUE(found) << "no such round came";
    return found.value_or(SenderState{});
  }

 private:
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<SenderState> rounds_;
  size_t taken_ = 0;
};

bool Waiting(const SenderState& state) { return state.NextTryMs.has_value(); }
bool Drained(const SenderState& state) { return state.Backlog.Pending == 0 && !state.Fault; }

class ReportSenderTest : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = record::OpenProductionRecord(dir_.File("production.db"), "line-1");
    ASSERT_TRUE(opened.Record) << opened.Error;
    record_ = std::move(opened.Record);
    record_->ReportTo(server_.Url());
  }

  int64_t Job(const std::string& sn, record::JobResult result = record::JobResult::Pass) {
    int64_t job = 0;
    EXPECT_TRUE(Took(record_->BeginWriteJob({{ItemId::DS, sn}}), job));
    EXPECT_TRUE(Ok(record_->MarkWritten(job, ItemId::DS)));
    EXPECT_TRUE(Ok(record_->FinishJob(job, result, 10, result == record::JobResult::Pass ? "" : "verify failed")));
    return job;
  }

  // The record from now on fails where the test says.
  CFaultyRecord& MakeFaulty() {
    auto faulty = std::make_unique<CFaultyRecord>(std::move(record_));
    CFaultyRecord& made = *faulty;
    record_ = std::move(faulty);
    return made;
  }

  // Batches end by their size alone unless a test says otherwise, a record fault is retried
  // only when the test wakes the sender, and an idle sender waits for a wake.
  void StartSender(std::chrono::milliseconds timeout = 5000ms, int batchSize = 100,
                   std::chrono::milliseconds batchTime = 1h, std::chrono::milliseconds idlePause = 0ms) {
    CReportSender::Options options;
    options.Endpoint = server_.Url();
    options.NowMs = [this] { return now_.load(); };
    options.RecordPause = 1h;
    options.BatchSize = batchSize;
    options.BatchTime = batchTime;
    options.IdlePause = idlePause;
    options.OnState = [this](const SenderState& state) { rounds_.Add(state); };
    sender_ = std::make_unique<CReportSender>([this] { return record_.get(); },
                                              std::make_unique<report::CHttpTransport>(report::CHttpTransport::Options{
                                                  server_.Url(), {}, {}, {}, {}, timeout}),
                                              std::move(options));
    sender_->Start();
  }

  // Moves the clock to the due time of the round that waits, and lets the sender on.
  void RunUntilDue(const SenderState& waiting) {
    now_ = *waiting.NextTryMs;
    sender_->Wake();
  }

  record::ReportDelivery DeliveryOf(int64_t job) {
    std::vector<record::ReportDelivery> reports;
    EXPECT_TRUE(Took(record_->ReportsOf(job), reports));
    return reports.size() == 1 ? reports[0] : record::ReportDelivery{};
  }

  // The ids `jobs` at `indexes`, as the receiver sees them.
  static std::vector<std::string> IdsAt(const std::vector<int64_t>& jobs, const std::vector<int>& indexes) {
    std::vector<std::string> ids;
    for (int index : indexes) ids.push_back(std::to_string(jobs[index]));
    return ids;
  }

  std::vector<int64_t> Jobs(int count) {
    std::vector<int64_t> jobs;
    for (int i = 0; i < count; ++i) jobs.push_back(Job("SN" + std::to_string(i)));
    return jobs;
  }

  std::vector<std::string> TakenIds() {
    std::vector<std::string> ids;
    for (const auto& request : server_.Requests()) ids.push_back(request.Headers.at("idempotency-key"));
    return ids;
  }

  // The document of `job` as the record holds it now.
  std::string Document(int64_t job) {
    record::JobQuery query;
    query.Limit = record::JobQuery::kMaxPage;
    std::vector<record::JobRow> rows;
    EXPECT_TRUE(Took(record_->ListJobs(query), rows));
    for (const auto& row : rows) {
      if (row.Id == job) return report::ReportDocument(row, std::nullopt);
    }
    ADD_FAILURE() << "no job " << job;
    return {};
  }

  TempDir dir_;
  CLoopbackHttpServer server_;
  std::unique_ptr<record::CProductionRecord> record_;
  std::atomic<int64_t> now_ = utctime::NowMs();
  RoundLog rounds_;
  std::unique_ptr<CReportSender> sender_;  // before the record goes
};

}  // namespace

TEST_F(ReportSenderTest, SendsEveryFinishedJobOnceInOrderAndMarksItDelivered) {
  const int64_t first = Job("SN1");
  const int64_t second = Job("SN2", record::JobResult::Fail);
  StartSender();
  rounds_.Next(Drained);
  const int64_t third = Job("SN3", record::JobResult::Aborted);
  sender_->Wake();
  rounds_.Next(Drained);
  sender_->Stop();
  EXPECT_THAT(server_.Taken(), ElementsAreArray({Document(first), Document(second), Document(third)}));
  EXPECT_EQ(server_.Repeats(), 0);
  for (int64_t job : {first, second, third}) {
    const auto delivery = DeliveryOf(job);
    EXPECT_EQ(delivery.State, DeliveryState::Delivered) << job;
    EXPECT_EQ(delivery.Answer, "HTTP 200") << job;
  }
}

// A report no job's end woke the sender for (one another station left on a line's server)
// goes with the next round after the idle pause.
TEST_F(ReportSenderTest, AnIdleSenderLooksAgainAfterItsPauseWithoutAWake) {
  StartSender(5000ms, 100, 1h, 10ms);
  rounds_.Next(Drained);
  const int64_t job = Job("SN1");
  ASSERT_EQ(server_.WaitForRequests(1, kLimit).size(), 1u);
  rounds_.Next(Drained);
  sender_->Stop();
  EXPECT_EQ(DeliveryOf(job).State, DeliveryState::Delivered);
}

TEST_F(ReportSenderTest, AReportThatDidNotGetThroughHoldsBackTheLaterOnesUntilItsTime) {
  const int64_t first = Job("SN1");
  const int64_t second = Job("SN2");
  server_.Script({Say(503, "busy"), Say(429, "slow down", "30")});
  const int64_t start = now_;
  StartSender();
  SenderState waiting = rounds_.Next(Waiting);
  EXPECT_EQ(*waiting.NextTryMs, start + 1000);  // the first backoff
  EXPECT_TRUE(waiting.Fault);
  EXPECT_EQ(waiting.Answer, "HTTP 503: busy");
  EXPECT_EQ(waiting.Backlog.Pending, 2);
  auto delivery = DeliveryOf(first);
  EXPECT_EQ(delivery.State, DeliveryState::Pending);
  EXPECT_EQ(delivery.Attempts, 1);
  EXPECT_EQ(delivery.NextAttempt, utctime::FormatIso(start + 1000));

  sender_->Wake();  // a job ended: the report is not due yet, nothing goes
  EXPECT_EQ(rounds_.Next(Waiting).NextTryMs, start + 1000);
  RunUntilDue(waiting);
  waiting = rounds_.Next(Waiting);
  EXPECT_EQ(*waiting.NextTryMs, start + 1000 + 30'000);  // the receiver's Retry-After
  now_ = *waiting.NextTryMs - 1;
  sender_->Wake();
  rounds_.Next(Waiting);
  RunUntilDue(waiting);
  rounds_.Next(Drained);
  sender_->Stop();
  const std::string ids[] = {std::to_string(first), std::to_string(first), std::to_string(first),
                             std::to_string(second)};
  EXPECT_THAT(TakenIds(), ElementsAreArray(ids));
  delivery = DeliveryOf(first);
  EXPECT_EQ(delivery.State, DeliveryState::Delivered);
  EXPECT_EQ(delivery.Attempts, 2);
}

TEST_F(ReportSenderTest, ARefusedReportIsMarkedFailedAndTheNextGoesUntilAnEngineerRetriesIt) {
  const int64_t refused = Job("SN1");
  const int64_t next = Job("SN2");
  server_.Script({Say(422, "unknown station")});
  StartSender();
  SenderState state = rounds_.Next(Drained);
  EXPECT_THAT(state.Refused, ElementsAreArray({"job " + std::to_string(refused) + ": HTTP 422: unknown station"}));
  EXPECT_EQ(state.Backlog.Failed, 1);
  EXPECT_EQ(DeliveryOf(refused).State, DeliveryState::Failed);
  EXPECT_EQ(DeliveryOf(next).State, DeliveryState::Delivered);

  ASSERT_TRUE(Ok(record_->RetryReport(refused, std::nullopt)));
  sender_->Wake();
  state = rounds_.Next(Drained);
  sender_->Stop();
  EXPECT_EQ(state.Backlog.Failed, 0);
  EXPECT_EQ(DeliveryOf(refused).State, DeliveryState::Delivered);
  EXPECT_THAT(server_.Taken(), ElementsAreArray({Document(next), Document(refused)}));
}

// A receiver that is down for the first jobs, then up but failing at times and once too
// slow to answer: in the end it holds every job exactly once, in job order, and the record
// holds nothing pending.
TEST_F(ReportSenderTest, EveryJobReachesAReceiverThatWasDownAndFlakyOnceAndInOrder) {
  server_.Close();
  std::vector<int64_t> jobs;
  for (int i = 0; i < 6; ++i) jobs.push_back(Job("SN" + std::to_string(i)));
  StartSender(300ms);
  for (int round = 0; round < 3; ++round) {
    const SenderState waiting = rounds_.Next(Waiting);
    EXPECT_THAT(waiting.Answer, HasSubstr("no answer from " + server_.Url()));
    jobs.push_back(Job("SN-down-" + std::to_string(round)));
    RunUntilDue(waiting);
  }
  server_.Open();
  server_.Script({Say(500), Say(200), Say(429, "", "2"), Say(200, "late", "", 5s), Say(502)});
  for (int i = 0; i < 4; ++i) jobs.push_back(Job("SN-up-" + std::to_string(i)));
  sender_->Wake();
  for (;;) {
    const SenderState state = rounds_.Next([](const SenderState& s) { return Waiting(s) || Drained(s); });
    if (!Waiting(state)) break;
    RunUntilDue(state);
  }
  sender_->Stop();
  std::vector<std::string> documents;
  for (int64_t job : jobs) documents.push_back(Document(job));
  EXPECT_THAT(server_.Taken(), ElementsAreArray(documents));
  EXPECT_EQ(server_.Repeats(), 1);  // the slow answer's report, taken once, sent twice
  record::ReportBacklog backlog;
  ASSERT_TRUE(Took(record_->CountReports(server_.Url()), backlog));
  EXPECT_EQ(backlog.Pending, 0);
  EXPECT_EQ(backlog.Failed, 0);
}

// What one batch of three due reports commits, by the receiver's answers: a refused report
// is marked failed and the next goes in the same batch; a retry ends the batch, and the
// outcomes before it commit with it.
struct BatchCase {
  const char* Name;
  std::vector<int> Statuses;  // the receiver's answers, in order
  std::vector<DeliveryState> States;
  std::vector<int> Sent;     // the jobs sent (their indexes)
  std::vector<int> Refused;  // the jobs the round tells were refused
  bool Waits;                // the round ends waiting for a retry
};

void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.Name; }

class ReportSenderBatchTest : public ReportSenderTest, public testing::WithParamInterface<BatchCase> {};

TEST_P(ReportSenderBatchTest, CommitsEveryOutcomeOfItsTriesAndEndsAtARetry) {
  const BatchCase& batch = GetParam();
  const std::vector<int64_t> jobs = Jobs(3);
  for (int status : batch.Statuses) server_.Script({Say(status, "said " + std::to_string(status))});
  StartSender();
  const SenderState state = rounds_.Next(batch.Waits ? Waiting : Drained);
  sender_->Stop();
  EXPECT_THAT(TakenIds(), ElementsAreArray(IdsAt(jobs, batch.Sent)));
  std::vector<std::string> refused;
  for (int index : batch.Refused) refused.push_back("job " + std::to_string(jobs[index]) + ": HTTP 422: said 422");
  EXPECT_THAT(state.Refused, ElementsAreArray(refused));
  for (size_t i = 0; i < jobs.size(); ++i) {
    const auto delivery = DeliveryOf(jobs[i]);
    EXPECT_EQ(delivery.State, batch.States[i]) << i;
    // A try that did not deliver counts; a report not tried has none.
    const bool tried = static_cast<int>(i) <= batch.Sent.back();
    EXPECT_EQ(delivery.Attempts, tried && delivery.State != DeliveryState::Delivered ? 1 : 0) << i;
  }
}

constexpr DeliveryState kDelivered = DeliveryState::Delivered;
constexpr DeliveryState kPending = DeliveryState::Pending;
constexpr DeliveryState kFailed = DeliveryState::Failed;

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ReportSenderBatchTest,
    testing::Values(
        BatchCase{"RefusedInTheMiddle", {200, 422, 200}, {kDelivered, kFailed, kDelivered}, {0, 1, 2}, {1}, false},
        BatchCase{"RetryInTheMiddle", {200, 503}, {kDelivered, kPending, kPending}, {0, 1}, {}, true},
        BatchCase{"RefusedThenRetry", {422, 503}, {kFailed, kPending, kPending}, {0, 1}, {0}, true}),
    [](const testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.Name); });

// Each batch commits on its own, so the backlog the window shows falls as a backlog drains:
// by the batch's size, or one report a batch when its time is up at once.
struct DrainCase {
  const char* Name;
  int BatchSize;
  std::chrono::milliseconds BatchTime;
  std::vector<int64_t> Backlogs;  // pending after each batch
};

void PrintTo(const DrainCase& c, std::ostream* out) { *out << c.Name; }

class ReportSenderDrainTest : public ReportSenderTest, public testing::WithParamInterface<DrainCase> {};

TEST_P(ReportSenderDrainTest, TheBacklogFallsBatchByBatch) {
  const DrainCase& drain = GetParam();
  const std::vector<int64_t> jobs = Jobs(5);
  StartSender(5000ms, drain.BatchSize, drain.BatchTime);
  for (int64_t backlog : drain.Backlogs) {
    const SenderState state = rounds_.Next([](const SenderState&) { return true; });
    EXPECT_EQ(state.Backlog.Pending, backlog);
    EXPECT_FALSE(state.Fault) << state.Answer;
  }
  sender_->Stop();
  EXPECT_THAT(TakenIds(), ElementsAreArray(IdsAt(jobs, {0, 1, 2, 3, 4})));
}

INSTANTIATE_TEST_SUITE_P(Batches, ReportSenderDrainTest,
                         testing::Values(DrainCase{"BySize", 2, 1h, {3, 1, 0}},
                                         DrainCase{"ByTime", 100, 0ms, {4, 3, 2, 1, 0}}),
                         [](const testing::TestParamInfo<DrainCase>& info) { return std::string(info.param.Name); });

// The record fails while a batch of two is under way: the tries of the batch that did not
// commit stay pending and go again, once, in order; those that committed before the fault
// do not.
struct RecordFaultCase {
  const char* Name;
  const char* Call;
  int Nth;
  std::vector<int> SentBeforeFault;
  int64_t PendingAfterFault;
  std::vector<int> Sent;
};

void PrintTo(const RecordFaultCase& c, std::ostream* out) { *out << c.Name; }

class ReportSenderRecordFaultTest : public ReportSenderTest, public testing::WithParamInterface<RecordFaultCase> {};

TEST_P(ReportSenderRecordFaultTest, LeavesTheUncommittedReportsPendingAndSendsThemAgainInOrder) {
  const RecordFaultCase& fault = GetParam();
  const std::vector<int64_t> jobs = Jobs(3);
  MakeFaulty().Fail(fault.Call, record::ErrorKind::Unreachable, "the disk is full", fault.Nth, true);
  StartSender(5000ms, 2);
  const SenderState failed = rounds_.Next([](const SenderState& state) { return state.Fault; });
  EXPECT_EQ(failed.Answer, "the disk is full");
  EXPECT_EQ(failed.Backlog.Pending, fault.PendingAfterFault);
  EXPECT_THAT(TakenIds(), ElementsAreArray(IdsAt(jobs, fault.SentBeforeFault)));
  sender_->Wake();
  rounds_.Next(Drained);
  sender_->Stop();
  EXPECT_THAT(TakenIds(), ElementsAreArray(IdsAt(jobs, fault.Sent)));
  EXPECT_THAT(server_.Taken(), ElementsAreArray({Document(jobs[0]), Document(jobs[1]), Document(jobs[2])}));
  for (int64_t job : jobs) {
    EXPECT_EQ(DeliveryOf(job).State, DeliveryState::Delivered) << job;
    EXPECT_EQ(DeliveryOf(job).Attempts, 0) << job;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReportSenderRecordFaultTest,
    testing::Values(RecordFaultCase{"OnTheBatchCommit", "MarkReports", 1, {0, 1}, 3, {0, 1, 0, 1, 2}},
                    RecordFaultCase{"ReadingTheSecondLabel", "LabelOf", 2, {0}, 2, {0, 1, 2}}),
    [](const testing::TestParamInfo<RecordFaultCase>& info) { return std::string(info.param.Name); });
