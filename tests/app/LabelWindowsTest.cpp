// Reprinting from the production record window and Setting > Label's window, over a real
// record, a label printer of the tests' own on a loopback port, and the shipped texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <atomic>

#include "app/DialogControl.h"
#include "app/label/LabelDialog.h"
#include "app/record/RecordWindow.h"
#include "label/LabelTemplate.h"
#include "label/ZplPrinter.h"
#include "record/ProductionRecord.h"
#include "settings/IniLocalLan.h"
#include "support/LoopbackPrinter.h"
#include "support/RecordResults.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"
#include "text/TextCodec.h"

namespace {

using record::JobResult;
using record::LabelState;
using testing::ElementsAre;
using testing::HasSubstr;
using Behaviour = CLoopbackPrinter::Behaviour;

// The template puts the job's serial number in place of {sn}. A reprint of two copies therefore
// sends the filled label twice, as the check at 125 expects for SN2.
const label::CLabelTemplate kTemplate("^XA^FD{sn}^FS^XZ");
// An upper limit on waiting for the loopback printer, so that a print that never arrives fails the
// test instead of hanging it.
constexpr std::chrono::seconds kLimit{30};

class LabelWindowsTest : public ::testing::Test {
 protected:
  // Each test gets a fresh record in its own temporary directory. The shipped English texts are
  // loaded because the status lines are compared with them word for word.
  void SetUp() override {
    auto opened = record::OpenProductionRecord(dir_.File("production.db"), "line-1");
    ASSERT_TRUE(opened.Record) << opened.Error;
    record_ = std::move(opened.Record);
    // Label printing is turned on before any job is begun, because Job marks a label Printed only
    // when one exists.
    record_->PrintLabels(true);
    ASSERT_TRUE(language_.Load(text::FromUtf8(testpaths::BinDir() + "/lang/English.ini")));
  }

  // A write job with `sn`; when it passed, its label printed.
  int64_t Job(const std::string& sn, JobResult result) {
    int64_t job = 0;
    // Took passes the begun job's id out through job. If it fails, job stays 0 and the steps after
    // it fail their expectations as well.
    EXPECT_TRUE(Took(record_->BeginWriteJob({{ItemId::DS, sn}}), job));
    EXPECT_TRUE(Ok(record_->MarkWritten(job, ItemId::DS)));
    EXPECT_TRUE(Ok(record_->FinishJob(job, result, 10, "")));
    // Only a job that has a label is marked Printed. This is the state the reprint button and the
    // Reprinted check depend on.
    if (const auto label = Label(job)) {
      EXPECT_TRUE(Ok(record_->MarkLabel(label->Id, LabelState::Printed, "")));
    }
    return job;
  }

  // Returns nullopt when the job has no label, and also when the lookup fails; in that case the
  // EXPECT has already failed the test.
  std::optional<record::LabelStatus> Label(int64_t job) {
    std::optional<record::LabelStatus> label;
    EXPECT_TRUE(Took(record_->LabelOf(job), label));
    return label;
  }

  // The record window, reprinting through the core on the loopback printer; the copies
  // asked are answered with `copies_`.
  std::unique_ptr<CRecordWindow> RecordWindow() {
    RecordWindowDialogs dialogs;
    // The export and error dialogs are stubbed, so no modal box can block the test.
    dialogs.ChooseExportFile = [](QWidget*, const QString&) { return QString(); };
    dialogs.ErrorBox = [](QWidget*, const QString&, const QString&) {};
    // Records each prompt so a test can check which job it named, and checks that the upper limit
    // is label::kMaxCopies. It answers with copies_; an empty copies_ stands for a cancelled
    // prompt.
    dialogs.AskCopies = [this](QWidget*, const QString& text, const QString&, int most) {
      asked_.push_back(text);
      EXPECT_EQ(most, label::kMaxCopies);
      return copies_;
    };
    // Records whether it ran on the application's main thread, which is how the tests prove that
    // the reprint left the window thread. Each call opens a new connection to the loopback port
    // with a 300 ms limit.
    LabelReprinter reprint = [this](const record::JobRow& job, int copies) {
      onWindowThread_ = QThread::currentThread() == qApp->thread();
      label::CZplPrinter printer("127.0.0.1", printer_.Port(), std::chrono::milliseconds(300));
      return label::ReprintLabel(*record_, job, kTemplate, printer, copies);
    };
    return std::make_unique<CRecordWindow>(*record_, language_, dialogs, nullptr, reprint);
  }

  // Looks the key up under the LANG: prefix, so u"IDS_LABEL_TEST_PRINTED" reads
  // LANG:IDS_LABEL_TEST_PRINTED, and converts the UTF-16 result to a QString.
  QString Lang(const char16_t* key) {
    return QString::fromStdU16String(language_.GetLocalString(u"LANG:" + std::u16string(key)));
  }

  TempDir dir_;
  std::unique_ptr<record::CProductionRecord> record_;
  CIniLocalLan language_;
  // The printer starts Ready, and a test changes it through Behave before the print it wants to
  // fail.
  CLoopbackPrinter printer_{Behaviour::Ready};
  // The default of 2 is what gives the first test its "reprinted 2 copies" status and its doubled
  // label.
  std::optional<int> copies_ = 2;
  std::vector<QString> asked_;
  // Atomic because the print callbacks write it on a worker thread while the test reads it on the
  // window thread. It starts true, so a test passes only if the print really ran off that thread.
  std::atomic<bool> onWindowThread_ = true;
};

// Reads the text of the QLabel tagged with id, which is where both windows show their status and
// setup lines.
QString Status(QWidget& window, int id) { return FindControlAs<QLabel>(&window, id)->text(); }

}  // namespace

// The rows come newest first, so the failed job written first is row 1 and the passed job is row
// 0. Reprint is enabled only while the passed job is selected.
TEST_F(LabelWindowsTest, ReprintIsOfferedForAPassAndPrintsOnAWorkerThread) {
  const int64_t failed = Job("SN1", JobResult::Fail);
  const int64_t passed = Job("SN2", JobResult::Pass);
  auto window = RecordWindow();
  QPushButton* reprint = FindControlAs<QPushButton>(window.get(), IDC_RECORD_REPRINT);
  ASSERT_EQ(window->Rows().size(), 2u);
  ASSERT_EQ(window->Rows()[1].Id, failed);
  EXPECT_FALSE(reprint->isEnabled());
  window->SelectRow(1);
  EXPECT_FALSE(reprint->isEnabled());
  window->SelectRow(0);
  EXPECT_TRUE(reprint->isEnabled());

  // Reprint shows the "printing" status at once, before the worker finishes; WaitForReprint then
  // blocks until the result is shown.
  window->Reprint();
  EXPECT_THAT(Status(*window, IDC_RECORD_STATUS).toStdString(), HasSubstr("Printing the label of job"));
  window->WaitForReprint();
  EXPECT_FALSE(onWindowThread_);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_THAT(asked_[0].toStdString(), HasSubstr("job " + std::to_string(passed)));
  EXPECT_EQ(Status(*window, IDC_RECORD_STATUS),
            QStringLiteral("The label of job %1 was printed again: reprinted 2 copies; the printer answered ready")
                .arg(passed));
  // Both copies arrive over one connection, as the filled label twice in a row.
  EXPECT_THAT(printer_.WaitForConnections(1, kLimit), ElementsAre("^XA^FDSN2^FS^XZ^XA^FDSN2^FS^XZ"));
  // A successful reprint moves the label from Printed to Reprinted.
  EXPECT_EQ(Label(passed)->State, LabelState::Reprinted);
  EXPECT_TRUE(reprint->isEnabled());

  // Cancelled: nothing prints.
  copies_.reset();
  // With the prompt cancelled, Reprint still completes through WaitForReprint, but the printer's
  // count stays at the one label from before.
  window->Reprint();
  window->WaitForReprint();
  EXPECT_EQ(printer_.Labels().size(), 1u);
}

TEST_F(LabelWindowsTest, APrinterFaultIsShownAsAProblemAndTheLabelStaysAsItWas) {
  const int64_t passed = Job("SN1", JobResult::Pass);
  printer_.Behave(Behaviour::HeadOpen);
  auto window = RecordWindow();
  window->SelectRow(0);
  window->Reprint();
  window->WaitForReprint();
  const QString status = Status(*window, IDC_RECORD_STATUS);
  EXPECT_TRUE(status.startsWith(QStringLiteral("The label of job %1 was not printed again: ").arg(passed)))
      << status.toStdString();
  EXPECT_THAT(status.toStdString(), HasSubstr("head open"));
  // The problem is shown in the red c00000 colour of the style sheet.
  EXPECT_THAT(FindControlAs<QLabel>(window.get(), IDC_RECORD_STATUS)->styleSheet().toStdString(), HasSubstr("c00000"));
  // A failed reprint leaves the label Printed, and the printer counts no label at all.
  EXPECT_EQ(Label(passed)->State, LabelState::Printed);
  EXPECT_TRUE(printer_.Labels().empty());
}

TEST_F(LabelWindowsTest, TheLabelWindowShowsTheFilledLabelAndPrintsATestLabelOnAWorker) {
  LabelPreview preview;
  preview.Setup.On = true;
  preview.Setup.Printer = {label::PrinterKind::Zpl, "127.0.0.1", printer_.Port()};
  preview.Setup.Copies = 2;
  preview.Setup.TemplatePath = "/station/unit.zpl";
  preview.Label = {label::DocumentFormat::Zpl, "^XA^FDSN7^FS^XZ"};
  preview.Job = 7;
  LabelDialogActions actions;
  // Read captures preview by reference, so the dialog sees exactly the values set above.
  actions.Read = [&] { return preview; };
  actions.PrintTest = [this](const LabelPreview& shown) {
    onWindowThread_ = QThread::currentThread() == qApp->thread();
    // The test print sends one copy, even though the setup asks for 2.
    return label::CZplPrinter("127.0.0.1", printer_.Port(), std::chrono::milliseconds(300)).Print(shown.Label, 1);
  };
  CLabelDialog window(language_, actions);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Label"));
  EXPECT_EQ(Status(window, IDC_LABEL_PRINTER), QStringLiteral("zpl://127.0.0.1:%1").arg(printer_.Port()));
  EXPECT_EQ(Status(window, IDC_LABEL_COPIES), QStringLiteral("2"));
  EXPECT_EQ(Status(window, IDC_LABEL_TEMPLATE), QStringLiteral("/station/unit.zpl"));
  EXPECT_THAT(Status(window, IDC_LABEL_SOURCE).toStdString(), HasSubstr("job 7"));
  EXPECT_EQ(FindControlAs<QPlainTextEdit>(&window, IDC_LABEL_PREVIEW)->toPlainText(),
            QStringLiteral("^XA^FDSN7^FS^XZ"));

  window.PrintTest();
  window.WaitForPrint();
  EXPECT_FALSE(onWindowThread_);
  EXPECT_EQ(Status(window, IDC_LABEL_STATUS), Lang(u"IDS_LABEL_TEST_PRINTED"));
  // The printer counts a label once the connection ended, just after the answer came.
  EXPECT_THAT(printer_.WaitForConnections(1, kLimit), ElementsAre("^XA^FDSN7^FS^XZ"));

  // With the printer out of paper, the second test print fails and the status quotes the printer's
  // answer.
  printer_.Behave(Behaviour::PaperOut);
  window.PrintTest();
  window.WaitForPrint();
  EXPECT_THAT(Status(window, IDC_LABEL_STATUS).toStdString(), HasSubstr("The test label did not print: "));
  EXPECT_THAT(Status(window, IDC_LABEL_STATUS).toStdString(), HasSubstr("out of paper"));
}

TEST_F(LabelWindowsTest, ALabelThatCannotBeMadeSaysWhyAndOffersNoTestPrint) {
  LabelPreview preview;
  preview.Setup.Problem = "[Label] Printer=lpt1: the printer must be given as zpl://HOST:PORT";
  preview.Problem = preview.Setup.Problem;
  LabelDialogActions actions;
  actions.Read = [&] { return preview; };
  // This stub is never reached, since the test only checks that the test print button stays
  // disabled.
  actions.PrintTest = [](const LabelPreview&) { return label::PrintAnswer{}; };
  CLabelDialog window(language_, actions);
  // With no usable printer, the printer line shows "-".
  EXPECT_EQ(Status(window, IDC_LABEL_PRINTER), QStringLiteral("-"));
  EXPECT_EQ(Status(window, IDC_LABEL_STATUS),
            QStringLiteral("No label can be made: ") + QString::fromStdString(preview.Problem));
  EXPECT_FALSE(FindControlAs<QPushButton>(&window, IDC_LABEL_TEST)->isEnabled());
  // Without a job to fill the label from, the source line mentions sample values.
  EXPECT_THAT(Status(window, IDC_LABEL_SOURCE).toStdString(), HasSubstr("sample values"));
}
