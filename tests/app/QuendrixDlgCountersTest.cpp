// The main window's counters and the production record's menu items, on a real window
// over the station's own record (production.db in the station folder).

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <regex>

#include "app/ControlIds.h"
#include "app/DialogControl.h"
#include "app/DialogUnits.h"
#include "app/QuendrixDlgTestStation.h"
#include "port/UiUpdate.h"
#include "record/ProductionRecord.h"
#include "support/LoopbackPrinter.h"
#include "support/RecordResults.h"

namespace {

using record::JobResult;

QString Counters(CQuendrixDlg& window) { return FindControlAs<QLabel>(&window, IDC_COUNTERS)->text(); }

void Trigger(CQuendrixDlg& window, int commandId) {
  QAction* action = window.MenuAction(commandId);
  ASSERT_NE(action, nullptr) << commandId;
  action->trigger();
}

// The counters as the window should show them, in the station's language.
QString Expected(Station& station, const QString& passed, const QString& failed, const QString& total) {
  const auto line = [&](const char16_t* key, const QString& figure) {
    const QString format = station.Text(key);
    EXPECT_TRUE(format.contains("%s")) << format.toStdString();
    return QString(format).replace("%s", figure);
  };
  return line(u"IDS_TEXT_COUNTER_PASSED", passed) + '\n' + line(u"IDS_TEXT_COUNTER_FAILED", failed) + '\n' +
         line(u"IDS_TEXT_COUNTER_TOTAL", total);
}

QString Expected(Station& station, int passed, int failed, int total) {
  return Expected(station, QString::number(passed), QString::number(failed), QString::number(total));
}

// A write job of this station that ended with `result`, as a job would leave it.
void RecordJob(record::CProductionRecord& record, JobResult result, const std::string& sn) {
  int64_t job = 0;
  ASSERT_TRUE(Took(record.BeginWriteJob({{ItemId::DS, sn, ItemSource::Input}}), job));
  ASSERT_TRUE(Ok(record.FinishJob(job, result, 10, result == JobResult::Pass ? "" : "Writing SN failed!")));
}

// Jobs a worker ended: the job posts its result and then its end.
void PostJobEnd(CQuendrixDlg& window, std::intptr_t result, int kind) {
  window.Port().PostUiUpdate(kind, kind == UI_RESULT ? result : 0);
  ServePosted();
}

TEST(QuendrixDlgCounters, StandRightOfTheResultLineBesideTheWriteButton) {
  CQuendrixDlg window{MainWindowDialogs{}};
  const DialogUnits units(window.font());
  const QRect counters = FindControl(&window, IDC_COUNTERS)->geometry();
  EXPECT_EQ(counters, units.Rect(252, 131, 66, 25));
  for (int neighbour : {IDC_RESULT, IDC_WRITE, IDC_LAMP, IDC_MESSAGE_LIST}) {
    EXPECT_FALSE(counters.intersects(FindControl(&window, neighbour)->geometry())) << neighbour;
  }
}

// Counters are kept in the record: a new window shows what the last run left, and every
// job's result or end, whichever the window handles, shows them anew.
TEST(QuendrixDlgCounters, ShowTheRecordsCountsAtStartUpAndAfterEveryJobEnd) {
  Station station;
  ASSERT_TRUE(station.Start());
  record::CProductionRecord* record = station.window->Context().Record.Get();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Counters(*station.window), Expected(station, 0, 0, 0));
  RecordJob(*record, JobResult::Pass, "SN1");
  RecordJob(*record, JobResult::Fail, "SN2");
  RecordJob(*record, JobResult::Aborted, "SN3");

  station.window.reset();  // the record closes with its window
  ASSERT_TRUE(station.Start(false));
  CQuendrixDlg& window = *station.window;
  record = window.Context().Record.Get();
  EXPECT_EQ(Counters(window), Expected(station, 1, 1, 3));

  struct End {
    JobResult Result;
    int Kind;
    std::intptr_t Posted;
    int Passed, Failed, Total;
  };
  const End ends[] = {
      {JobResult::Pass, UI_RESULT, RESULT_SUCCESS, 2, 1, 4},
      {JobResult::Fail, UI_RESULT, RESULT_FAIL, 2, 2, 5},
      {JobResult::Aborted, UI_JOB_DONE, 0, 2, 2, 6},  // a stopped job shows no result
  };
  int serial = 10;
  for (const End& end : ends) {
    RecordJob(*record, end.Result, "SN" + std::to_string(++serial));
    PostJobEnd(window, end.Posted, end.Kind);
    EXPECT_EQ(Counters(window), Expected(station, end.Passed, end.Failed, end.Total)) << serial;
  }
}

// The whole road: a device on the simulated bus written through the Write button.
TEST(QuendrixDlgCounters, CountADeviceWrittenOnTheBus) {
  Station station;
  station.Set("DSWR", "1");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  window.show();
  ASSERT_TRUE(WriteOneDevice(station, QStringLiteral("SN0001")));

  ASSERT_TRUE(station.messages.empty()) << station.messages.front().Text.toStdString();
  EXPECT_EQ(Counters(window), Expected(station, 1, 0, 1));
}

// A station whose record cannot be opened counts nothing, and the record's menu items say why.
TEST(QuendrixDlgCounters, WithoutARecordShowDashesAndTheMenuItemsTellWhy) {
  Station station;
  station.config += "\r\n[Production]\r\nDatabase=missing/production.db\r\n";
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  ASSERT_EQ(window.Context().Record.Get(), nullptr);
  EXPECT_EQ(Counters(window), Expected(station, "-", "-", "-"));
  PostJobEnd(window, RESULT_FAIL, UI_RESULT);
  EXPECT_EQ(Counters(window), Expected(station, "-", "-", "-"));

  for (int command : {ID_SETTING_RECORD, ID_SETTING_RESET_COUNTERS}) {
    station.messages.clear();
    Trigger(window, command);
    ASSERT_EQ(station.messages.size(), 1u) << command;
    EXPECT_TRUE(station.messages[0].Text.startsWith(station.Text(u"IDS_ERROR_RECORD_OPEN").section("%s", 0, 0)));
    EXPECT_TRUE(station.messages[0].Text.contains("missing")) << station.messages[0].Text.toStdString();
    EXPECT_EQ(station.messages[0].Icon, MessageIcon::Error);
  }
  EXPECT_TRUE(station.questions.empty());
  EXPECT_TRUE(station.recordWindows.empty());
}

TEST(QuendrixDlgCounters, ResetAsksAndZeroesOnlyOnYes) {
  struct Case {
    bool Yes;
    int Passed, Failed, Total;  // after the answer
  };
  for (const Case& answer : {Case{false, 2, 1, 3}, Case{true, 0, 0, 0}}) {
    SCOPED_TRACE(answer.Yes);
    Station station;
    ASSERT_TRUE(station.Start());
    CQuendrixDlg& window = *station.window;
    record::CProductionRecord& record = *window.Context().Record.Get();
    RecordJob(record, JobResult::Pass, "SN1");
    RecordJob(record, JobResult::Pass, "SN2");
    RecordJob(record, JobResult::Fail, "SN3");
    PostJobEnd(window, RESULT_FAIL, UI_RESULT);

    station.answerYes = answer.Yes;
    Trigger(window, ID_SETTING_RESET_COUNTERS);
    ASSERT_EQ(station.questions.size(), 1u);
    EXPECT_EQ(station.questions[0].Text, station.Text(u"IDS_ASK_RESET_COUNTERS"));
    EXPECT_EQ(Counters(window), Expected(station, answer.Passed, answer.Failed, answer.Total));
    record::Counters kept;
    ASSERT_TRUE(Took(record.ReadCounters(record::CounterScope::Station), kept));
    EXPECT_EQ(kept.Total, answer.Total);

    // Counting goes on from where the answer left it.
    RecordJob(record, JobResult::Pass, "SN4");
    PostJobEnd(window, RESULT_SUCCESS, UI_RESULT);
    EXPECT_EQ(Counters(window), Expected(station, answer.Passed + 1, answer.Failed, answer.Total + 1));
    EXPECT_TRUE(station.messages.empty());
  }
}

TEST(QuendrixDlgCounters, MenuItemsCarryTheirLanguageTexts) {
  Station station;
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  const std::pair<int, const char16_t*> items[] = {{ID_SETTING_RECORD, u"DIALOG_102:MENU_0_5"},
                                                   {ID_SETTING_RESET_COUNTERS, u"DIALOG_102:MENU_0_6"}};
  for (const auto& [command, key] : items) {
    QAction* action = window.MenuAction(command);
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isCheckable());
    const QString text = QString::fromStdU16String(window.Context().Language.GetValue(key));
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(action->text(), text);
  }
}

// Setting > Label and the record window's reprint work through the station's [Label],
// which they read whatever Enabled= says.
TEST(QuendrixDlgCounters, SettingLabelAndTheRecordWindowPrintThroughTheStationsLabelKeys) {
  Station station;
  CLoopbackPrinter printer(CLoopbackPrinter::Behaviour::Ready);
  station.dir.Write("unit.zpl", "^XA^FD{sn}^FS^XZ");
  station.config += "\r\n[Label]\r\nPrinter=" + printer.Uri() + "\r\nTemplate=unit.zpl\r\nCopies=2\r\nEnabled=0\r\n";
  ASSERT_TRUE(station.Start());
  QAction* label = station.window->MenuAction(ID_SETTING_LABEL);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(),
            QString::fromStdU16String(station.window->Context().Language.GetValue(u"DIALOG_102:MENU_0_14")));
  Trigger(*station.window, ID_SETTING_LABEL);
  ASSERT_TRUE(station.labelActions);
  const LabelPreview preview = station.labelActions->Read();
  EXPECT_EQ(preview.Problem, "");
  EXPECT_EQ(preview.Label.Bytes, "^XA^FDQX2026000417^FS^XZ");
  EXPECT_EQ(preview.Setup.Copies, 2);
  EXPECT_TRUE(station.labelActions->PrintTest(preview).Printed());
  EXPECT_EQ(printer.WaitForConnections(1, std::chrono::seconds(30)), std::vector<std::string>{preview.Label.Bytes});

  Trigger(*station.window, ID_SETTING_RECORD);
  ASSERT_TRUE(station.reprinter);
  record::JobRow unknown;
  unknown.Id = 99;
  unknown.Result = JobResult::Pass;
  const label::ReprintOutcome outcome = station.reprinter(unknown, 1);
  EXPECT_FALSE(outcome.Reprinted);
  EXPECT_EQ(outcome.Message, "job 99 has no label");
}

TEST(QuendrixDlgCounters, ProductionRecordOpensTheWindowOnTheStationsRecord) {
  Station station;
  ASSERT_TRUE(station.Start());
  Trigger(*station.window, ID_SETTING_RECORD);
  ASSERT_EQ(station.recordWindows.size(), 1u);
  EXPECT_EQ(station.recordWindows[0], station.window->Context().Record.Get());
  EXPECT_TRUE(station.messages.empty());
}

}  // namespace

namespace {

// A selected Auto range under its warning threshold adds the fewest values left, in amber;
// a range above it, an Input item or a threshold of 0 adds nothing. The values left are
// what the range gives: a stored count it cannot give warns all the same.
TEST(QuendrixDlgCounters, ShowTheFewestValuesLeftInAmberWhileARangeRunsLow) {
  const struct {
    const char* Name;
    const char* Source;
    const char* Threshold;
    const char* End;
    const char* Left;  // nullptr: nothing shown
  } cases[] = {
      {"under the default threshold", "1", "", "SN0100", "57"},
      {"threshold 0", "1", "0", "SN0100", nullptr},
      {"an Input item", "0", "", "SN0100", nullptr},
      {"threshold 40", "1", "40", "SN0100", nullptr},
      {"a stored count the range does not give", "1", "40", "SN0050", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Station station;
    station.Set("DSWR", "1");
    station.Set("DSAI", c.Source);
    station.Set("DSSC", "SN0044");
    station.Set("DSSD", c.End);
    station.Set("DSSR", "57");
    station.config = std::regex_replace(station.config, std::regex("\\[System\\]\n"),
                                        std::string("[System]\nDSLW=") + c.Threshold + "\n");
    ASSERT_TRUE(station.Start());
    const QString counters = Counters(*station.window);
    const QString prefix = QString(station.Text(u"IDS_TEXT_COUNTER_LEFT")).section("%u", 0, 0);
    EXPECT_EQ(counters.contains(prefix), c.Left != nullptr) << counters.toStdString();
    if (c.Left) {
      const QString left = QString(station.Text(u"IDS_TEXT_COUNTER_LEFT")).replace("%u", c.Left);
      EXPECT_TRUE(counters.contains(left)) << counters.toStdString();
    }
    EXPECT_EQ(counters.contains("#FFBF00"), c.Left != nullptr);
  }
}

}  // namespace

// The label sender's pending count adds an amber line while labels wait, and goes with
// the last of them.
TEST(QuendrixDlgCounters, ShowTheLabelsWaitingToPrintInAmber) {
  Station station;
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  const QString pending = QString(station.Text(u"IDS_TEXT_LABEL_PENDING")).replace("%s", "3");
  window.Port().PostUiUpdate(UI_LABELS, 3);
  ServePosted();
  EXPECT_TRUE(Counters(window).contains(pending.toHtmlEscaped())) << Counters(window).toStdString();
  EXPECT_TRUE(Counters(window).contains("#FFBF00"));
  window.Port().PostUiUpdate(UI_LABELS, 0);
  ServePosted();
  EXPECT_EQ(Counters(window), Expected(station, 0, 0, 0));
}
