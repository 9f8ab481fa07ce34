/*
 * Runs write jobs against a fake device and a loopback printer to check what a passing job does
 * with labels: printing, printer faults, configuration errors, the settings preview and reprints.
 * The fixture prepares Auto ranges for the serial, Wi-Fi MAC and IMEI, seeds Values.Items with the
 * same texts, and writes the label template into the test directory, which is also ModuleDir.
 * Tests set the label keys, call StartLabels so that Ctx.Labels exists, then run one job through
 * RunPassingJob. The destructor calls ShutDown at the end of every test, including tests that
 * already called it.
 */
#include <gtest/gtest.h>

#include "engine/LabelActions.h"
#include "engine/LabelStation.h"
#include "engine/StartUp.h"
#include "engine/WriteJob.h"
#include "port/UiUpdate.h"
#include "record/ProductionRecord.h"
#include "support/FakeDevAccess.h"
#include "support/JobTestContext.h"
#include "support/LoopbackPrinter.h"
#include "support/RecordResults.h"
#include "text/TextCodec.h"

namespace {

using Behaviour = CLoopbackPrinter::Behaviour;

// Placeholders are filled from the job's values: {wifi_mac:colons} turns 001122334455 into
// 00:11:22:33:44:55, and {station} comes out as "test station" in these tests.
constexpr char kTemplate[] = "^XA^FD{sn}|{wifi_mac:colons}|{imei}|{station}^FS^XZ";

// A station whose next write job passes with a serial number, a Wi-Fi MAC and an IMEI, its
// label template beside config.ini.
class LabelStation : public ::testing::Test {
 protected:
  // ModuleDir points at the test directory because the template file is looked up there. Items are
  // ordered serial, Wi-Fi, Bluetooth, LAN, IMEI, and the two unused MACs are empty.
  LabelStation() {
    Test.Ctx.State.ModuleDir = Test.Dir.WidePath();
    Test.Ctx.Device = &Device;
    Test.SelectAuto(ItemId::DS, u"SN0001", 10);
    Test.SelectAuto(ItemId::WM, u"001122334455", 10);
    Test.SelectAuto(ItemId::IM, u"490154203237518", 10);
    Test.Ctx.State.Values.Items = {u"SN0001", u"001122334455", u"", u"", u"490154203237518"};
    Test.Dir.Write("unit.zpl", kTemplate);
  }
  ~LabelStation() override { ShutDown(Test.Ctx, nullptr); }

  // Sets the three keys under the settings guard, converting from UTF-8 to the wide setting
  // strings; StartLabels and ReadLabelPreview read them afterwards.
  void SetLabelKeys(const std::string& printer, const std::string& templateFile, const std::string& enabled) {
    auto guard = Test.Settings.Guard();
    Test.Settings.LabelPrinter = text::FromUtf8(printer);
    Test.Settings.LabelTemplate = text::FromUtf8(templateFile);
    Test.Settings.LabelEnabled = text::FromUtf8(enabled);
  }

  // Arms the control and claims the Write kind as a press would, then runs the job on this thread
  // and returns whether it passed.
  bool RunPassingJob() {
    Test.Ctx.State.Control.SetArmed(true);
    (void)Test.Ctx.State.Control.TryStart(CJobControl::Kind::Write);
    return RunWriteJob(Test.Ctx);
  }

  JobTestContext Test;
  FakeDevAccess Device;
};

}  // namespace

// The printer must receive exactly the filled template. Two UI_LABELS posts with argument 0 are
// awaited before ShutDown, and Ctx.Labels is empty afterwards.
TEST_F(LabelStation, APassPrintsItsLabelWithTheValuesTheJobWrote) {
  CLoopbackPrinter printer(Behaviour::Ready);
  SetLabelKeys(printer.Uri(), "unit.zpl", "1");
  StartLabels(Test.Ctx);
  ASSERT_TRUE(Test.Ctx.Labels);
  ASSERT_TRUE(RunPassingJob());
  EXPECT_EQ(printer.WaitForConnections(1, std::chrono::seconds(30)),
            std::vector<std::string>{"^XA^FDSN0001|00:11:22:33:44:55|490154203237518|test station^FS^XZ"});
  EXPECT_TRUE(WaitUntil([&] { return Test.Window.CountPosts(UI_LABELS, 0) >= 2; }));
  ShutDown(Test.Ctx, nullptr);
  EXPECT_FALSE(Test.Ctx.Labels);
}

// Paper out leaves the pass as it was: the only result is RESULT_SUCCESS. Each printer round posts
// UI_LABELS with 1, and Wake forces a second round with the same answer. The window warning still
// appears once, so it is not repeated while the answer stays the same, and the log names the paper
// fault.
TEST_F(LabelStation, APrinterOutOfPaperLeavesThePassStandingAndWarnsOnce) {
  CLoopbackPrinter printer(Behaviour::PaperOut);
  SetLabelKeys(printer.Uri(), "unit.zpl", "1");
  StartLabels(Test.Ctx);
  ASSERT_TRUE(RunPassingJob());
  EXPECT_EQ(Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_SUCCESS}));
  EXPECT_TRUE(WaitUntil([&] { return Test.Window.CountPosts(UI_LABELS, 1) >= 1; }));
  Test.Ctx.Labels->Wake();  // another round with the same answer
  EXPECT_TRUE(WaitUntil([&] { return Test.Window.CountPosts(UI_LABELS, 1) >= 2; }));
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_WARN_LABEL_NOT_PRINTED"), 1);
  EXPECT_NE(Test.LogText().find("is out of paper"), std::string::npos);
}

// Every bad configuration leaves Ctx.Labels empty. An unusable printer address or a missing
// template adds one IDS_ERROR_LABELS_OFF line, while Enabled 0 turns labels off without a line.
// The count taken before each case isolates the lines that case added.
TEST_F(LabelStation, AWrongKeyOrTemplateTurnsLabelsOffAndSaysSo) {
  struct Case {
    const char* Printer;
    const char* Template;
    const char* Enabled;
    bool Told;
  };
  const Case cases[] = {
      {"lp0", "unit.zpl", "1", true},
      {"zpl://127.0.0.1:9100", "missing.zpl", "1", true},
      {"zpl://127.0.0.1:9100", "unit.zpl", "0", false},
  };
  for (const Case& c : cases) {
    const int before = CountLines(Test.Window.Lines(), u"IDS_ERROR_LABELS_OFF");
    SetLabelKeys(c.Printer, c.Template, c.Enabled);
    StartLabels(Test.Ctx);
    EXPECT_FALSE(Test.Ctx.Labels) << c.Printer;
    EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_ERROR_LABELS_OFF") - before, c.Told ? 1 : 0) << c.Template;
  }
}

// Setting > Label: sample values until the station passed a unit, then the last pass's;
// whatever Enabled= says, and a test label goes to the printer as shown.
TEST_F(LabelStation, ThePreviewFillsTheTemplateWithTheLastPassOrSampleValues) {
  // With Enabled set to 0 the preview still fills the template. Before any pass it uses sample
  // values and has no Job; after a pass it uses that job's values and the printer port taken from
  // the key. PrintTestLabel sends the previewed bytes unchanged.
  CLoopbackPrinter printer(Behaviour::Ready);
  SetLabelKeys(printer.Uri(), "unit.zpl", "0");
  const LabelPreview sample = ReadLabelPreview(Test.Ctx);
  EXPECT_EQ(sample.Problem, "");
  EXPECT_FALSE(sample.Job);
  EXPECT_EQ(sample.Label.Bytes.rfind("^XA^FDQX2026000417|0C:8B:95:A1:F0:E2|356938035643809|", 0), 0u)
      << sample.Label.Bytes;

  ASSERT_TRUE(RunPassingJob());
  const LabelPreview last = ReadLabelPreview(Test.Ctx);
  ASSERT_TRUE(last.Job);
  EXPECT_EQ(last.Label.Bytes, "^XA^FDSN0001|00:11:22:33:44:55|490154203237518|test station^FS^XZ");
  EXPECT_EQ(last.Setup.Printer.Port, printer.Port());

  EXPECT_TRUE(PrintTestLabel(Test.Ctx, last).Printed());
  EXPECT_EQ(printer.WaitForConnections(1, std::chrono::seconds(30)), std::vector<std::string>{last.Label.Bytes});
  EXPECT_NE(Test.LogText().find("Test label: printed"), std::string::npos);

  // An address without a port makes the preview report a Problem naming the printer key; the test
  // print fails and the printer still holds one label.
  SetLabelKeys("zpl://127.0.0.1", "unit.zpl", "1");
  const LabelPreview wrong = ReadLabelPreview(Test.Ctx);
  EXPECT_NE(wrong.Problem.find("[Label] Printer="), std::string::npos) << wrong.Problem;
  EXPECT_FALSE(PrintTestLabel(Test.Ctx, wrong).Printed());
  EXPECT_EQ(printer.Labels().size(), 1u);
}

// A reprint from the window is the station's action: it joins the audit trail with who acted.
TEST_F(LabelStation, AReprintMarksTheLabelAndJoinsTheAuditTrailWithWhoActed) {
  // The reprint waits until the record marks the first label Printed, so it starts from a settled
  // label state.
  CLoopbackPrinter printer(Behaviour::Ready);
  SetLabelKeys(printer.Uri(), "unit.zpl", "1");
  StartLabels(Test.Ctx);
  ASSERT_TRUE(RunPassingJob());
  ASSERT_EQ(printer.WaitForConnections(1, std::chrono::seconds(30)).size(), 1u);
  record::CProductionRecord* record = Test.Ctx.Record.Get();
  ASSERT_TRUE(record);
  std::vector<record::JobRow> jobs;
  ASSERT_TRUE(Took(record->SearchJobs("SN0001", 10), jobs));
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_TRUE(WaitUntil([&] {
    std::optional<record::LabelStatus> label;
    return Took(record->LabelOf(jobs[0].Id), label) && label && label->State == record::LabelState::Printed;
  }));
  // Who supplies the operator and engineer names that the audit entry records.
  Test.Ctx.Who = [] { return AuditWho{"op-7", "anna"}; };

  // Two copies go out in one reprint. The newest audit entry, index 0, holds the LabelReprint
  // kind, both names and a detail with the copy count and the printer's answer.
  const label::ReprintOutcome outcome = ReprintJobLabel(Test.Ctx, jobs[0], 2);
  ASSERT_TRUE(outcome.Reprinted) << outcome.Message;
  EXPECT_EQ(printer.WaitForConnections(2, std::chrono::seconds(30)).size(), 2u);
  std::vector<record::AuditEntry> trail;
  ASSERT_TRUE(Took(record->ListAudit({}), trail));
  ASSERT_FALSE(trail.empty());
  EXPECT_EQ(trail[0].Event.Kind, record::AuditKind::LabelReprint);
  EXPECT_EQ(trail[0].Event.Operator, "op-7");
  EXPECT_EQ(trail[0].Event.Engineer, "anna");
  EXPECT_EQ(trail[0].Event.Detail, "reprinted 2 copies; the printer answered ready");
  EXPECT_NE(Test.LogText().find("reprinted: reprinted 2 copies"), std::string::npos);

  // With a silent printer the reprint fails, and the newest audit entry still carries the earlier
  // successful detail.
  printer.Behave(Behaviour::Silent);
  const label::ReprintOutcome fault = ReprintJobLabel(Test.Ctx, jobs[0], 1);
  EXPECT_FALSE(fault.Reprinted);
  ASSERT_TRUE(Took(record->ListAudit({}), trail));
  EXPECT_EQ(trail[0].Event.Detail, "reprinted 2 copies; the printer answered ready");
}
