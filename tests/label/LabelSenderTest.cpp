/*
 * Runs CLabelSender against a loopback printer and a fresh production record. Once started, the
 * sender prints the pending labels of passed jobs and reports each round as a SenderState through
 * OnState. Before a retry it calls OnRetryPause and waits; Wake ends a wait early and Stop ends
 * the sender. The fixture logs rounds in RoundLog and pauses in pauses_, both filled from the
 * sender's callbacks under their own mutexes, so a test can block until a given round or pause has
 * happened.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "label/LabelSender.h"
#include "label/LabelTemplate.h"
#include "label/ZplPrinter.h"
#include "record/ProductionRecord.h"
#include "support/LoopbackPrinter.h"
#include "support/RecordResults.h"
#include "support/TempDir.h"

using label::CLabelSender;
using label::SenderState;
using record::LabelState;
using testing::ElementsAre;
using testing::HasSubstr;
using Behaviour = CLoopbackPrinter::Behaviour;

namespace {

constexpr std::chrono::seconds kLimit{30};

// The sender's rounds as a test waits for them.
class RoundLog {
 public:
  // Called from the sender through OnState; notify_all lets a waiting WaitFor check the rounds
  // again.
  void Add(const SenderState& state) {
    std::lock_guard lock(mutex_);
    rounds_.push_back(state);
    added_.notify_all();
  }
  // The first round that `fits`, among those so far or to come within kLimit.
  SenderState WaitFor(const std::function<bool(const SenderState&)>& fits) {
    // Scans from the first round ever logged, so a round that came before the call still counts.
    // seen survives between wakeups, so each round is checked once. On timeout the test fails and
    // a default SenderState is returned.
    std::unique_lock lock(mutex_);
    size_t seen = 0;
    std::optional<SenderState> found;
    added_.wait_for(lock, kLimit, [&] {
      for (; seen < rounds_.size() && !found; ++seen) {
        if (fits(rounds_[seen])) found = rounds_[seen];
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
};

class LabelSenderTest : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = record::OpenProductionRecord(dir_.File("production.db"), "line-1");
    ASSERT_TRUE(opened.Record) << opened.Error;
    record_ = std::move(opened.Record);
    record_->PrintLabels(true);
  }

  // An empty imei adds no IM value at all, so the job has no IMEI rather than an empty one.
  int64_t Pass(const std::string& sn, const std::string& imei = {}) {
    std::vector<record::NewValue> values{{ItemId::DS, sn}};
    if (!imei.empty()) values.push_back({ItemId::IM, imei});
    int64_t job = 0;
    EXPECT_TRUE(Took(record_->BeginWriteJob(values), job));
    for (const auto& value : values) EXPECT_TRUE(Ok(record_->MarkWritten(job, value.Item)));
    EXPECT_TRUE(Ok(record_->FinishJob(job, record::JobResult::Pass, 10, "")));
    return job;
  }

  // The sender pauses an hour before a retry: a test that wants the retry ends the pause
  // with Wake once it began (WaitForPause).
  std::unique_ptr<CLabelSender> Sender(const CLoopbackPrinter& printer, const char* zpl) {
    CLabelSender::Options options;
    // An hour-long pause means a retry never starts by itself during a test; only Wake starts it.
    options.RetryPause = std::chrono::hours(1);
    options.OnState = [this](const SenderState& state) { rounds_.Add(state); };
    options.OnRetryPause = [this](std::chrono::milliseconds pause) {
      std::lock_guard lock(pauseMutex_);
      pauses_.push_back(pause);
      paused_.notify_all();
    };
    return std::make_unique<CLabelSender>(
        [this] { return record_.get(); },
        std::make_unique<label::CZplPrinter>("127.0.0.1", printer.Port(), std::chrono::milliseconds(300)),
        std::make_unique<label::CLabelTemplate>(zpl), std::move(options));
  }

  LabelState StateOf(int64_t job) {
    std::optional<record::LabelStatus> label;
    EXPECT_TRUE(Took(record_->LabelOf(job), label));
    // A job without a label answers Reprinted, a state no test here expects of the sender, so the
    // comparison fails.
    return label ? label->State : LabelState::Reprinted;
  }

  // Waits until the sender began its `count`th pause before a retry.
  void WaitForPause(size_t count) {
    std::unique_lock lock(pauseMutex_);
    // Checks the newest pause against the hour set in Sender, so a pause of any other length would
    // show.
    EXPECT_TRUE(paused_.wait_for(lock, kLimit, [&] { return pauses_.size() >= count; })) << "no pause " << count;
    EXPECT_EQ(pauses_.back(), std::chrono::hours(1));
  }

  TempDir dir_;
  std::unique_ptr<record::CProductionRecord> record_;
  RoundLog rounds_;
  std::mutex pauseMutex_;
  std::condition_variable paused_;
  std::vector<std::chrono::milliseconds> pauses_;
};

// A round counts as finished only when both hold; a faulting printer with an empty queue is not
// done.
bool Done(const SenderState& state) { return state.Pending == 0 && !state.PrinterFault; }

}  // namespace

TEST_F(LabelSenderTest, PrintsEveryPendingLabelOnceInOrderWithTheJobsValues) {
  const int64_t first = Pass("SN1", "490154203237518");
  const int64_t second = Pass("SN2", "35693803564380");
  CLoopbackPrinter printer(Behaviour::Ready);
  auto sender = Sender(printer, "^XA^FD{sn}|{imei}|{job}^FS^XZ");
  sender->Start();
  rounds_.WaitFor(Done);
  const int64_t third = Pass("SN3", "490154203237526");
  // The third job comes after the sender's queue has emptied, and Wake makes the sender look again
  // without waiting.
  sender->Wake();
  // The 14-digit IMEI given for SN2 reaches the label as 15 digits ending in 9, while the 15-digit
  // IMEIs pass unchanged.
  EXPECT_THAT(printer.WaitForConnections(3, kLimit),
              ElementsAre("^XA^FDSN1|490154203237518|" + std::to_string(first) + "^FS^XZ",
                          "^XA^FDSN2|356938035643809|" + std::to_string(second) + "^FS^XZ",
                          "^XA^FDSN3|490154203237526|" + std::to_string(third) + "^FS^XZ"));
  sender->Stop();
  for (int64_t job : {first, second, third}) EXPECT_EQ(StateOf(job), LabelState::Printed) << job;
  EXPECT_EQ(printer.Labels().size(), 3u);
}

TEST_F(LabelSenderTest, APrinterOutOfPaperKeepsTheLabelPendingUntilItAnswersAgain) {
  const int64_t job = Pass("SN1");
  CLoopbackPrinter printer(Behaviour::PaperOut);
  auto sender = Sender(printer, "^XA^FD{sn}^FS^XZ");
  sender->Start();
  const SenderState fault = rounds_.WaitFor([](const SenderState& state) { return state.PrinterFault; });
  EXPECT_EQ(fault.Pending, 1);
  EXPECT_THAT(fault.Answer, HasSubstr("out of paper"));
  // Each pause that ends brings another try, asking the printer first.
  WaitForPause(1);
  sender->Wake();
  // The second pause begins only after the try started by the first Wake has failed again, so
  // reaching it proves a retry took place.
  WaitForPause(2);
  // No label data reached the printer over those tries, and the label is still pending.
  EXPECT_TRUE(printer.WaitForConnections(2, kLimit).empty()) << "a label went to a printer out of paper";
  EXPECT_EQ(StateOf(job), LabelState::Pending);

  printer.Behave(Behaviour::Ready);
  sender->Wake();
  rounds_.WaitFor(Done);
  sender->Stop();
  EXPECT_EQ(StateOf(job), LabelState::Printed);
  std::optional<record::LabelStatus> label;
  ASSERT_TRUE(Took(record_->LabelOf(job), label));
  // Both the failed try and the one that printed are counted, so Attempts is at least 2.
  EXPECT_GE(label->Attempts, 2);
  EXPECT_THAT(printer.Labels(), ElementsAre("^XA^FDSN1^FS^XZ"));
}

TEST_F(LabelSenderTest, ALabelItsTemplateCannotMakeFailsWithoutHoldingUpTheNext) {
  const int64_t noImei = Pass("SN1");
  const int64_t withImei = Pass("SN2", "490154203237518");
  CLoopbackPrinter printer(Behaviour::Ready);
  auto sender = Sender(printer, "^XA^FD{sn} {imei}^FS^XZ");
  sender->Start();
  const SenderState round = rounds_.WaitFor(Done);
  sender->Stop();
  // One round both fails the label that lacks an IMEI and prints the next one, so a template
  // problem does not hold up the queue.
  ASSERT_EQ(round.Failed.size(), 1u);
  EXPECT_THAT(round.Failed[0], HasSubstr("{imei}"));
  EXPECT_EQ(StateOf(noImei), LabelState::Failed);
  EXPECT_EQ(StateOf(withImei), LabelState::Printed);
  EXPECT_THAT(printer.Labels(), ElementsAre("^XA^FDSN2 490154203237518^FS^XZ"));
}
