/*
 * Exercises ReprintLabel, which sends a passed job's label again through a CZplPrinter and records
 * the outcome. A fixture opens a fresh production record with labels on and builds jobs whose
 * label is set to a chosen state. Printing goes to a loopback printer that reports what arrived. A
 * reprint that goes through marks the label Reprinted, with a detail naming the copies, and
 * returns an audit entry holding the old state; a refusal or printer fault prints nothing and
 * leaves the label as it was.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "label/LabelReprint.h"
#include "label/LabelTemplate.h"
#include "label/ZplPrinter.h"
#include "record/ProductionRecord.h"
#include "support/LoopbackPrinter.h"
#include "support/RecordResults.h"
#include "support/TempDir.h"

using label::ReprintLabel;
using record::LabelState;
using testing::ElementsAre;
using testing::HasSubstr;
using Behaviour = CLoopbackPrinter::Behaviour;

namespace {

constexpr std::chrono::seconds kLimit{30};
// Holds only {sn}, so each copy is this text with the serial filled in, and copies are easy to
// count in what the printer receives.
const label::CLabelTemplate kTemplate("^XA^FD{sn}^FS^XZ");

// A record file with labels on, and the printer the reprints go to.
class LabelReprintTest : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = record::OpenProductionRecord(dir_.File("production.db"), "line-1");
    ASSERT_TRUE(opened.Record) << opened.Error;
    record_ = std::move(opened.Record);
    record_->PrintLabels(true);
  }

  // A write job with `sn` and `result`; its label marked `label` when it passed.
  record::JobRow Job(const std::string& sn, record::JobResult result, LabelState label = LabelState::Printed) {
    // A label wanted Pending is not marked, because the pending case below relies on a new label
    // already being pending. The row is then looked up again by serial, giving an empty row if
    // none is found.
    int64_t job = 0;
    EXPECT_TRUE(Took(record_->BeginWriteJob({{ItemId::DS, sn}}), job));
    EXPECT_TRUE(Ok(record_->MarkWritten(job, ItemId::DS)));
    EXPECT_TRUE(Ok(record_->FinishJob(job, result, 10, "")));
    if (const auto status = Label(job); status && label != LabelState::Pending) {
      EXPECT_TRUE(Ok(record_->MarkLabel(status->Id, label, "")));
    }
    std::vector<record::JobRow> rows;
    EXPECT_TRUE(Took(record_->SearchJobs(sn, 10), rows));
    return rows.empty() ? record::JobRow{} : rows[0];
  }

  std::optional<record::LabelStatus> Label(int64_t job) {
    std::optional<record::LabelStatus> label;
    EXPECT_TRUE(Took(record_->LabelOf(job), label));
    return label;
  }

  // Declared before printer_, which reads its port during initialisation, and members are
  // initialised in declaration order.
  CLoopbackPrinter loopback_{Behaviour::Ready};
  label::CZplPrinter printer_{"127.0.0.1", loopback_.Port(), std::chrono::milliseconds(300)};
  TempDir dir_;
  std::unique_ptr<record::CProductionRecord> record_;
};

}  // namespace

TEST_F(LabelReprintTest, APrintedLabelPrintsAgainAndIsMarkedReprintedWithItsCopies) {
  const record::JobRow job = Job("SN1", record::JobResult::Pass);
  const auto once = ReprintLabel(*record_, job, kTemplate, printer_, 3);
  ASSERT_TRUE(once.Reprinted) << once.Message;
  // All three copies arrive over one connection, as the filled template repeated three times.
  EXPECT_THAT(loopback_.WaitForConnections(1, kLimit), ElementsAre("^XA^FDSN1^FS^XZ^XA^FDSN1^FS^XZ^XA^FDSN1^FS^XZ"));
  auto label = Label(job.Id);
  EXPECT_EQ(label->State, LabelState::Reprinted);
  EXPECT_EQ(label->Detail, "reprinted 3 copies; the printer answered ready");
  EXPECT_EQ(once.Audit.Kind, record::AuditKind::LabelReprint);
  EXPECT_EQ(once.Audit.OldValue, "printed");

  // A reprinted label may be reprinted again.
  const auto again = ReprintLabel(*record_, job, kTemplate, printer_, 1);
  ASSERT_TRUE(again.Reprinted) << again.Message;
  EXPECT_EQ(Label(job.Id)->Detail, "reprinted 1 copy; the printer answered ready");
  EXPECT_EQ(again.Audit.OldValue, "reprinted");
  EXPECT_EQ(loopback_.WaitForConnections(2, kLimit).size(), 2u);
}

TEST_F(LabelReprintTest, NothingPrintsOrChangesForAJobOrACountThatCannotBeReprinted) {
  struct Case {
    record::JobRow Job;
    int Copies;
    const char* Why;
  };
  // Each job is created while the array is built. Copies of 0 and of kMaxCopies + 1 both fall
  // outside the allowed range and share one message.
  const Case cases[] = {
      {Job("SN1", record::JobResult::Pass), 0, "from 1 to 20"},
      {Job("SN2", record::JobResult::Pass), label::kMaxCopies + 1, "from 1 to 20"},
      {Job("SN3", record::JobResult::Fail), 1, "did not pass"},
      {Job("SN4", record::JobResult::Pass, LabelState::Pending), 1, "is pending"},
      {Job("SN5", record::JobResult::Pass, LabelState::Failed), 1, "is failed"},
  };
  for (const Case& c : cases) {
    const auto before = Label(c.Job.Id);
    const auto outcome = ReprintLabel(*record_, c.Job, kTemplate, printer_, c.Copies);
    EXPECT_FALSE(outcome.Reprinted) << c.Job.Id;
    EXPECT_THAT(outcome.Message, HasSubstr(c.Why));
    const auto after = Label(c.Job.Id);
    // A refused reprint must neither add a label nor change its state.
    EXPECT_EQ(after.has_value(), before.has_value());
    if (after) {
      EXPECT_EQ(after->State, before->State) << c.Job.Id;
    }
  }
  const label::CLabelTemplate needsImei("^XA^FD{imei}^FS^XZ");
  const record::JobRow noImei = Job("SN6", record::JobResult::Pass);
  EXPECT_THAT(ReprintLabel(*record_, noImei, needsImei, printer_, 1).Message, HasSubstr("{imei}"));
  // Labels() being empty covers every refusal above, the missing-IMEI one included: nothing
  // reached the printer.
  EXPECT_TRUE(loopback_.Labels().empty());
}

TEST_F(LabelReprintTest, APrinterFaultSaysSoAndLeavesTheLabelPrinted) {
  const record::JobRow job = Job("SN1", record::JobResult::Pass);
  // The loopback printer switches behaviour between tries on the same job. Each fault's answer
  // text comes back in Message, and the label keeps its Printed state with an empty detail.
  for (const auto& [behaviour, answer] :
       {std::pair{Behaviour::PaperOut, "out of paper"}, std::pair{Behaviour::Silent, "did not answer"}}) {
    loopback_.Behave(behaviour);
    const auto outcome = ReprintLabel(*record_, job, kTemplate, printer_, 1);
    EXPECT_FALSE(outcome.Reprinted);
    EXPECT_THAT(outcome.Message, HasSubstr(answer));
    const auto label = Label(job.Id);
    EXPECT_EQ(label->State, LabelState::Printed);
    EXPECT_EQ(label->Detail, "");
  }
  EXPECT_TRUE(loopback_.Labels().empty());
}
