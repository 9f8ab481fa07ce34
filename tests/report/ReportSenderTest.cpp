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

  void StartSender(std::chrono::milliseconds timeout = 5000ms, std::chrono::milliseconds idlePause = 0ms) {
    CReportSender::Options options;
    options.Endpoint = server_.Url();
    options.NowMs = [this] { return now_.load(); };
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
  StartSender(5000ms, 10ms);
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
