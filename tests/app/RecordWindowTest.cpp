// The production record window over a real record in a temporary folder, with the
// shipped English texts.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/DialogControl.h"
#include "app/LineServer.h"
#include "app/record/RecordWindow.h"
#include "record/ProductionRecord.h"
#include "settings/IniLocalLan.h"
#include "support/FaultyRecord.h"
#include "support/RecordResults.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"
#include "text/TextCodec.h"

namespace {

using record::JobResult;
using record::NewValue;
using record::ValueNote;

// A station name that CSV must quote, in more than ASCII.
const std::string kStation = "线 1, east";

class RecordWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test opens its own production.db in a fresh temporary folder, under the station name
    // that CSV must quote; a failed open stops the test with the record's error text.
    record::OpenResult opened = record::OpenProductionRecord(dir.File("production.db"), kStation);
    ASSERT_TRUE(opened.Record) << opened.Error;
    record = std::move(opened.Record);
    // The language comes from the built lang folder, so the window and these tests read the same
    // shipped English texts.
    ASSERT_TRUE(language.Load(text::FromUtf8(testpaths::BinDir() + "/lang/English.ini")));
  }

  // The dialog callbacks capture this and read exportFile only when the dialog is asked. Setting
  // exportFile after MakeWindow therefore still decides what the next Export click gets.
  std::unique_ptr<CRecordWindow> MakeWindow() {
    RecordWindowDialogs dialogs;
    dialogs.ChooseExportFile = [this](QWidget*, const QString& filter) {
      filters.push_back(filter);
      return exportFile;
    };
    // Every error box the window raises is noted, and its caption is checked to be the shipped
    // error caption each time.
    dialogs.ErrorBox = [this](QWidget*, const QString& text, const QString& caption) {
      errors.push_back(text);
      EXPECT_EQ(caption, Lang(u"IDS_ERROR_CAPTION"));
    };
    return std::make_unique<CRecordWindow>(*record, language, dialogs);
  }

  // Starts a write job with the given values. On Pass it marks every value written before
  // finishing; on Fail or Aborted it finishes with nothing marked; with no result the job stays
  // running. Returns the job id.
  int64_t WriteJob(const std::vector<NewValue>& values, std::optional<JobResult> result, int64_t elapsedMs = 10,
                   const std::string& detail = "") {
    int64_t job = 0;
    EXPECT_TRUE(Took(record->BeginWriteJob(values), job));
    // Comparing the optional with the enum is false for nullopt, so a running job never has its
    // values marked.
    if (result == JobResult::Pass) {
      for (const NewValue& value : values) EXPECT_TRUE(Ok(record->MarkWritten(job, value.Item)));
    }
    if (result) {
      EXPECT_TRUE(Ok(record->FinishJob(job, *result, elapsedMs, detail)));
    }
    return job;
  }

  // Jobs that only need to be there, the cheapest kind: a read job still running.
  void ReadJobs(int count) {
    // Read jobs are begun with no operator and never finished; their ids follow on from the last
    // job in the record.
    for (int i = 0; i < count; ++i) {
      int64_t job = 0;
      ASSERT_TRUE(Took(record->BeginReadJob(), job));
    }
  }

  // Shipped texts live under the LANG: section, so the key gets that prefix. An empty text fails
  // the test, so a key missing from the language file cannot pass unnoticed.
  QString Lang(const char16_t* key) {
    const QString text = QString::fromStdU16String(language.GetLocalString(u"LANG:" + std::u16string(key)));
    EXPECT_FALSE(text.isEmpty()) << QString::fromStdU16String(key).toStdString();
    return text;
  }
  QString Lang(const char16_t* key, const QString& first, const QString& second = QString()) {
    // Fills the first "%s" with first and every remaining "%s" with second. For example, a text
    // "%s jobs found for %s" with "2" and "E2" gives "2 jobs found for E2".
    return Lang(key).replace(Lang(key).indexOf("%s"), 2, first).replace("%s", second);
  }
  // The counters line beside the buttons.
  QString Counters(int passed, int failed, int total) {
    // The counters text has three "%s", filled in order with the passed, failed and total figures.
    // Counters(1, 0, 2) gives one passed, none failed, two in all.
    QString line = Lang(u"IDS_RECORD_COUNTERS");
    for (int figure : {passed, failed, total}) line.replace(line.indexOf("%s"), 2, QString::number(figure));
    return line;
  }

  TempDir dir;
  // It can be replaced during a test (by a counting wrapper, or by a server record in the shared
  // suite). A window must be made after any replacement so that it is built on the new record.
  std::unique_ptr<record::CProductionRecord> record;
  CIniLocalLan language;
  QString exportFile;  // what the file dialog answers; empty: cancelled
  // One entry per file dialog the window opened, in order; an empty list means no export was asked
  // for.
  std::vector<QString> filters;
  std::vector<QString> errors;
};

QTableWidget* Table(CRecordWindow& window) { return FindControlAs<QTableWidget>(&window, IDC_RECORD_TABLE); }
QString Status(CRecordWindow& window) { return FindControlAs<QLabel>(&window, IDC_RECORD_STATUS)->text(); }
QPushButton* Button(CRecordWindow& window, int id) { return FindControlAs<QPushButton>(&window, id); }

// Collects the text of every column of one row, left to right, for comparison with a whole
// expected row.
QStringList RowTexts(CRecordWindow& window, int row) {
  QStringList texts;
  for (int column = 0; column < Table(window)->columnCount(); ++column) {
    texts << Table(window)->item(row, column)->text();
  }
  return texts;
}

// The job ids in the table, top to bottom; they must be the rows the window holds.
std::vector<int64_t> ShownJobs(CRecordWindow& window) {
  // Reads the first column as job ids, then checks them against the rows the window itself holds.
  // A table that drifts from Rows() therefore fails every test that uses this.
  std::vector<int64_t> shown;
  for (int row = 0; row < Table(window)->rowCount(); ++row) {
    shown.push_back(Table(window)->item(row, 0)->text().toLongLong());
  }
  std::vector<int64_t> held;
  for (const record::JobRow& row : window.Rows()) held.push_back(row.Id);
  EXPECT_EQ(shown, held);
  return shown;
}

// Inclusive on both ends: Descending(6, 1) gives 6, 5, 4, 3, 2, 1, and the result is empty when
// from is below to.
std::vector<int64_t> Descending(int64_t from, int64_t to) {
  std::vector<int64_t> ids;
  for (int64_t id = from; id >= to; --id) ids.push_back(id);
  return ids;
}

// Search goes through the box and the button, as an engineer would, so the window's own trimming
// and empty-search handling are exercised.
void Search(CRecordWindow& window, const QString& text) {
  FindControlAs<QLineEdit>(&window, IDC_RECORD_SEARCH_BOX)->setText(text);
  Button(window, IDC_RECORD_SEARCH)->click();
}

// Five items in mixed sources, with the three MACs in three spellings (lowercase with colons, bare
// digits, uppercase with dashes). The window is expected to show all three as twelve uppercase hex
// digits, and the 15-digit IMEI by its 14-digit body.
const std::vector<NewValue> kFullSet = {
    {ItemId::DS, "QDX000001", ItemSource::Auto},        {ItemId::WM, "00:11:22:33:44:5a", ItemSource::Auto},
    {ItemId::BM, "001122334460", ItemSource::Auto},     {ItemId::LM, "00-11-22-33-44-5B", ItemSource::Input},
    {ItemId::IM, "356938035643809", ItemSource::Input},
};

// The report column shows how each job's report stands: jobs 1 and 3 are reported, the read
// job and the running one have none.
TEST_F(RecordWindowTest, ListsTheLatestJobsNewestFirstInEveryColumn) {
  // Reports go to "mes", so write jobs get a report state. Jobs are 1 (full pass), 2 (read by "Zoë
  // 7"), 3 (failed write) and 4 (running rework); job 3 keeps the pending state it starts with.
  record->ReportTo("mes");
  WriteJob(kFullSet, JobResult::Pass, 1234);
  ASSERT_TRUE(Ok(record->MarkReport(1, "mes", record::DeliveryState::Delivered, "ok", "")));
  int64_t read = 0;
  ASSERT_TRUE(Took(record->BeginReadJob("Zoë 7"), read));
  ASSERT_TRUE(Ok(record->FinishJob(read, JobResult::Pass, 50, "")));
  WriteJob({{ItemId::DS, "QDX000002", ItemSource::Input}}, JobResult::Fail, 70, "Writing SN failed!");
  // With no result, job 4 stays running: no finished time, result or elapsed, and its rework note
  // shows in the detail column.
  WriteJob({{ItemId::DS, "QDX000003", ItemSource::Input, ValueNote::Rework}}, std::nullopt);

  auto window = MakeWindow();
  ASSERT_EQ(ShownJobs(*window), (std::vector<int64_t>{4, 3, 2, 1}));
  const std::vector<record::JobRow>& rows = window->Rows();
  const QString station = QString::fromStdString(kStation);
  const auto started = [&](size_t row) { return QString::fromStdString(rows[row].Started); };
  const auto finished = [&](size_t row) { return QString::fromStdString(rows[row].Finished); };
  // Fifteen columns per row: id, station, operator, started, finished, kind, result, elapsed ms,
  // SN, Wi-Fi, BT, LAN MAC, IMEI, detail and report. The times are taken from the window's own
  // rows, since they depend on when the jobs ran.
  const QStringList expected[] = {
      {"4", station, "", started(0), "", "write", "", "", "QDX000003", "", "", "", "", "sn rework", ""},
      {"3", station, "", started(1), finished(1), "write", "fail", "70", "QDX000002", "", "", "", "",
       "Writing SN failed!", Lang(u"IDS_RECORD_REPORT_PENDING")},
      {"2", station, "Zoë 7", started(2), finished(2), "read", "pass", "50", "", "", "", "", "", "", ""},
      {"1", station, "", started(3), finished(3), "write", "pass", "1234", "QDX000001", "00112233445A", "001122334460",
       "00112233445B", "35693803564380", "",  // the IMEI by its body, as the record keeps it
       Lang(u"IDS_RECORD_REPORT_DELIVERED")},
  };
  for (int row = 0; row < 4; ++row) EXPECT_EQ(RowTexts(*window, row), expected[row]) << row;
  // Rows 1 to 3 must carry their start as an ISO date with a T and a trailing Z.
  for (size_t row = 1; row < rows.size(); ++row) {
    EXPECT_TRUE(QString::fromStdString(rows[row].Started).contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT.*Z$")));
  }

  // A result that wrote nothing lasting stands out from a pass.
  const QTableWidget& table = *Table(*window);
  // Column 6 is the result. The failed write (row 1) is coloured apart from the passed write (row
  // 3), while the passed read (row 2) shares the pass colour.
  EXPECT_NE(table.item(1, 6)->background(), table.item(3, 6)->background());
  EXPECT_EQ(table.item(2, 6)->background(), table.item(3, 6)->background());
  EXPECT_EQ(table.item(0, 6)->background().style(), Qt::NoBrush) << "a running job keeps the table's ground";
  // A pending report and a delivered one are told apart by colour too.
  EXPECT_NE(table.item(1, CRecordWindow::kReportColumn)->background(),
            table.item(3, CRecordWindow::kReportColumn)->background());

  // The title and headers come from the DIALOG_136 section by their full keys, without the LANG:
  // prefix.
  EXPECT_EQ(window->windowTitle(), QString::fromStdU16String(language.GetValue(u"DIALOG_136:DIALOG_TITLE")));
  for (int column = 0; column < CRecordWindow::kColumnCount; ++column) {
    const std::u16string key = u"DIALOG_136:LISTVIEW_1128_Header_" + QString::number(column).toStdU16String();
    const QString header = table.horizontalHeaderItem(column)->text();
    EXPECT_FALSE(header.isEmpty()) << column;
    EXPECT_EQ(header, QString::fromStdU16String(language.GetValue(key))) << column;
  }
  // All four jobs fit one page, so the status counts 4 and neither paging button has anywhere to
  // go.
  EXPECT_EQ(Status(*window), Lang(u"IDS_RECORD_SHOWN", "4"));
  EXPECT_FALSE(Button(*window, IDC_RECORD_NEWER)->isEnabled());
  EXPECT_FALSE(Button(*window, IDC_RECORD_OLDER)->isEnabled());
}

TEST_F(RecordWindowTest, AnEmptyRecordShowsNoRowsAndNothingToExport) {
  auto window = MakeWindow();
  EXPECT_EQ(Table(*window)->rowCount(), 0);
  EXPECT_EQ(Status(*window), Lang(u"IDS_RECORD_SHOWN", "0"));
  // With no rows there is nothing to export, and no older page.
  EXPECT_FALSE(Button(*window, IDC_RECORD_EXPORT)->isEnabled());
  EXPECT_FALSE(Button(*window, IDC_RECORD_OLDER)->isEnabled());
}

// Keyset paging: a page is read from the last (or first) job shown on, so jobs added while
// the engineer pages neither shift nor repeat a page.
TEST_F(RecordWindowTest, PagesOlderAndNewerAPageAtATime) {
  // 2 * kPage + 30 read jobs give ids 1 to top in three pages: two full pages and a last page of
  // 30 (ids 30 down to 1).
  constexpr int kPage = CRecordWindow::kPageSize;
  ReadJobs(2 * kPage + 30);
  auto window = MakeWindow();

  // First and Last are the newest and oldest ids the step must show, and Newer and Older the
  // enabled states expected afterwards.
  struct Step {
    const char* Action;
    int Button;     // 0: none
    int AddBefore;  // jobs added before the step
    int64_t First, Last;
    bool Newer, Older;
  };
  const int64_t top = 2 * kPage + 30;
  // Step "newer after new jobs" adds ids top+1 to top+30 and then pages newer from 31 upward. It
  // must land on top down to top-kPage+1, the page above what was shown, not a shifted one, and
  // Newer stays on because the new jobs lie beyond. "latest" adds 5 more and jumps straight to
  // top+35.
  const Step steps[] = {
      {"opened", 0, 0, top, top - kPage + 1, false, true},
      {"older", IDC_RECORD_OLDER, 0, top - kPage, 31, true, true},
      {"oldest", IDC_RECORD_OLDER, 0, 30, 1, true, false},
      {"newer", IDC_RECORD_NEWER, 0, top - kPage, 31, true, true},
      {"newer after new jobs", IDC_RECORD_NEWER, 30, top, top - kPage + 1, true, true},
      {"newest", IDC_RECORD_NEWER, 0, top + 30, top + 31 - kPage, false, true},
      {"older again", IDC_RECORD_OLDER, 0, top + 30 - kPage, top + 31 - 2 * kPage, true, true},
      {"latest", IDC_RECORD_LATEST, 5, top + 35, top + 36 - kPage, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Action);
    ReadJobs(step.AddBefore);
    if (step.Button) Button(*window, step.Button)->click();
    EXPECT_EQ(ShownJobs(*window), Descending(step.First, step.Last));
    EXPECT_EQ(Button(*window, IDC_RECORD_NEWER)->isEnabled(), step.Newer);
    EXPECT_EQ(Button(*window, IDC_RECORD_OLDER)->isEnabled(), step.Older);
    // The status counts the rows on the page, First - Last + 1, for example 30 on the oldest page.
    EXPECT_EQ(Status(*window), Lang(u"IDS_RECORD_SHOWN", QString::number(step.First - step.Last + 1)));
  }
}

TEST_F(RecordWindowTest, SearchFindsAValueOrSerialNumberInAnyItem) {
  // Ids 1 and 2, then reads 3 to 5, then 6. Job 6 repeats job 2's SN so that one search finds two
  // jobs.
  const int64_t full = WriteJob(kFullSet, JobResult::Pass);                                          // 1
  const int64_t failed = WriteJob({{ItemId::DS, "QDX000002", ItemSource::Input}}, JobResult::Fail);  // 2
  ReadJobs(3);                                                                                       // 3..5
  const int64_t again = WriteJob({{ItemId::DS, "QDX000002", ItemSource::Input}}, JobResult::Pass);   // 6
  auto window = MakeWindow();

  struct Case {
    const char* Text;
    std::vector<int64_t> Jobs;
  };
  // Search matches whole values after the same normalising as the display: any MAC spelling,
  // surrounding blanks, the full 15-digit IMEI against its stored body. A prefix such as QDX00000
  // finds nothing.
  const Case cases[] = {
      {"QDX000001", {full}},         {"QDX000002", {again, failed}},  // every job that held it, newest first
      {"00:11:22:33:44:5a", {full}},                                  // a MAC in any form
      {" 001122334460 ", {full}},                                     // blanks around it
      {"00112233445B", {full}},      {"356938035643809", {full}},    {"QDX00000", {}},  // a value, not a part of one
      {"00112233445C", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    Search(*window, QString::fromUtf8(c.Text));
    EXPECT_EQ(ShownJobs(*window), c.Jobs);
    // The status quotes the search text trimmed and the number of jobs found.
    EXPECT_EQ(Status(*window),
              Lang(u"IDS_RECORD_FOUND", QString::number(c.Jobs.size()), QString::fromUtf8(c.Text).trimmed()));
    // A search result is one list, with no paging either way; Export is enabled only when
    // something was found.
    EXPECT_FALSE(Button(*window, IDC_RECORD_NEWER)->isEnabled());
    EXPECT_FALSE(Button(*window, IDC_RECORD_OLDER)->isEnabled());
    EXPECT_EQ(Button(*window, IDC_RECORD_EXPORT)->isEnabled(), !c.Jobs.empty());
  }

  // An empty search is no search: the latest jobs again.
  Search(*window, "  ");
  // A search of blanks only counts as no search and brings back the latest page, jobs 6 to 1.
  EXPECT_EQ(ShownJobs(*window), Descending(6, 1));

  // Enter in the box searches and leaves the window open; Latest empties the box.
  window->show();
  auto* box = FindControlAs<QLineEdit>(window.get(), IDC_RECORD_SEARCH_BOX);
  box->setText("QDX000001");
  // The key press goes to the box itself. Enter must run the search and must not act as a default
  // button that closes the window.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(box, &enter);
  EXPECT_EQ(ShownJobs(*window), std::vector<int64_t>{full});
  EXPECT_TRUE(window->isVisible());
  // Latest both empties the search box and shows the latest page again.
  Button(*window, IDC_RECORD_LATEST)->click();
  EXPECT_TRUE(box->text().isEmpty());
  EXPECT_EQ(ShownJobs(*window), Descending(6, 1));
}

TEST_F(RecordWindowTest, ExportWritesTheRowsShownAsCsv) {
  WriteJob(kFullSet, JobResult::Pass, 1234);
  WriteJob({{ItemId::DS, "QDX000002", ItemSource::Input}}, JobResult::Fail, 70, "Writing \"SN\" failed, line 2");
  WriteJob({{ItemId::DS, "QDX000002", ItemSource::Input, ValueNote::Rewrite}}, JobResult::Pass, 80);
  auto window = MakeWindow();
  // The search narrows the rows to jobs 3 and 2, and only those are exported.
  Search(*window, "QDX000002");
  ASSERT_EQ(ShownJobs(*window), (std::vector<int64_t>{3, 2}));

  exportFile = QString::fromStdString(dir.File("export.csv"));
  Button(*window, IDC_RECORD_EXPORT)->click();
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_TRUE(filters[0].contains("*.csv"));
  EXPECT_TRUE(errors.empty());
  const auto& rows = window->Rows();
  // The CSV has 14 columns and no report column, CRLF line ends and rows newest first. The station
  // is quoted for its comma. The failed job's detail is quoted with its inner quotes doubled,
  // missing items are empty fields, and the Rewrite note becomes "sn rewrite".
  const std::string expected =
      "job,station,operator,started,finished,kind,result,elapsed_ms,sn,wifi_mac,bt_mac,lan_mac,imei,detail\r\n"
      "3,\"线 1, east\",," +
      rows[0].Started + "," + rows[0].Finished +
      ",write,pass,80,QDX000002,,,,,sn rewrite\r\n"
      "2,\"线 1, east\",," +
      rows[1].Started + "," + rows[1].Finished +
      ",write,fail,70,QDX000002,,,,,\"Writing \"\"SN\"\" failed, line 2\"\r\n";
  EXPECT_EQ(dir.Read("export.csv"), expected);
  // The status names how many rows were written and the file they went to.
  EXPECT_EQ(Status(*window), Lang(u"IDS_RECORD_EXPORTED", "2", exportFile));

  // The latest page is exported whole, over the earlier file.
  Button(*window, IDC_RECORD_LATEST)->click();
  // After Latest the whole page of three jobs is written over the earlier file. That makes four
  // newlines in all, with the header.
  Button(*window, IDC_RECORD_EXPORT)->click();
  const std::string all = dir.Read("export.csv");
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4);
  EXPECT_NE(all.find("\r\n1,\"线 1, east\","), std::string::npos);
  // Job 1's normalised items end with an empty detail field just before the CRLF.
  EXPECT_NE(all.find(",00112233445A,001122334460,00112233445B,35693803564380,\r\n"), std::string::npos);
}

TEST_F(RecordWindowTest, ExportCancelledWritesNothingAndAFailedOneSaysSo) {
  WriteJob(kFullSet, JobResult::Pass);
  auto window = MakeWindow();
  const QString shown = Status(*window);

  // An empty answer means the dialog was cancelled: it was shown once, but no error is raised and
  // the status is unchanged.
  exportFile.clear();
  Button(*window, IDC_RECORD_EXPORT)->click();
  EXPECT_EQ(filters.size(), 1u);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Status(*window), shown);

  // A file in a folder that does not exist cannot be written. The error names the path, and the
  // folder is not created for it.
  exportFile = QString::fromStdString(dir.File("missing/export.csv"));
  Button(*window, IDC_RECORD_EXPORT)->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], Lang(u"IDS_ERROR_RECORD_EXPORT", exportFile));
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
  EXPECT_EQ(Status(*window), shown);
}

// A record that cannot be read (here a table gone under the window) leaves the rows shown
// as they were and says why.
TEST_F(RecordWindowTest, AReadThatFailsKeepsTheRowsAndSaysWhy) {
  // Five more jobs than a page, so Older has a page to read when the tables are gone.
  ReadJobs(CRecordWindow::kPageSize + 5);
  auto window = MakeWindow();
  const std::vector<int64_t> before = ShownJobs(*window);

  // A second connection renames both tables under the open window, so every later read of jobs
  // fails.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(dir.File("production.db").c_str(), &raw), SQLITE_OK);
  for (const char* sql : {"ALTER TABLE jobs RENAME TO gone", "ALTER TABLE job_values RENAME TO gone_too"}) {
    ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  sqlite3_close(raw);

  // Older, Latest and Search each fail in turn. The box holds "SN1" only for Search, so Older and
  // Latest are plain page reads. Each failure keeps the earlier rows and puts the read-error text,
  // with the database's file name, in the status.
  for (int button : {IDC_RECORD_OLDER, IDC_RECORD_LATEST, IDC_RECORD_SEARCH}) {
    SCOPED_TRACE(button);
    FindControlAs<QLineEdit>(window.get(), IDC_RECORD_SEARCH_BOX)->setText(button == IDC_RECORD_SEARCH ? "SN1" : "");
    Button(*window, button)->click();
    EXPECT_EQ(ShownJobs(*window), before);
    // Only the text before the first "%s" is fixed, since the rest carries the record's own error.
    EXPECT_TRUE(Status(*window).startsWith(Lang(u"IDS_ERROR_RECORD_READ").section("%s", 0, 0)));
    EXPECT_TRUE(Status(*window).contains("production.db")) << Status(*window).toStdString();
  }
}

// Jobs whose reports cannot be read are shown all the same, and the status line says why.
TEST_F(RecordWindowTest, JobsAreShownWhenTheirReportsCannotBeReadAndTheStatusSaysWhy) {
  ReadJobs(3);
  auto window = MakeWindow();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(dir.File("production.db").c_str(), &raw), SQLITE_OK);
  // Only the reports table goes, so the jobs can still be read while their report states cannot.
  ASSERT_EQ(sqlite3_exec(raw, "ALTER TABLE reports RENAME TO gone", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);

  Button(*window, IDC_RECORD_LATEST)->click();
  EXPECT_EQ(ShownJobs(*window), (std::vector<int64_t>{3, 2, 1}));
  EXPECT_TRUE(Status(*window).startsWith(Lang(u"IDS_ERROR_RECORD_READ").section("%s", 0, 0)));
  // The status counts how many shown jobs had reports that could not be read, here all 3.
  EXPECT_TRUE(Status(*window).contains("cannot read the reports of 3 jobs")) << Status(*window).toStdString();
}

// A page reads its jobs' reports in one call to the record, whatever its size, and each row
// shows how its own job's report stands.
TEST_F(RecordWindowTest, APageReadsItsReportsInOneCallAndEachRowShowsItsOwn) {
  // Twenty more write jobs than a page, with a read job after every tenth, so both the latest and
  // the older page hold write and read jobs mixed.
  constexpr int kJobs = CRecordWindow::kPageSize + 20;
  record->ReportTo("mes");
  const std::pair<record::DeliveryState, const char16_t*> kStates[] = {
      {record::DeliveryState::Pending, u"IDS_RECORD_REPORT_PENDING"},
      {record::DeliveryState::Delivered, u"IDS_RECORD_REPORT_DELIVERED"},
      {record::DeliveryState::Failed, u"IDS_RECORD_REPORT_FAILED"},
  };
  std::map<int64_t, QString> expected;
  for (int i = 1; i <= kJobs; ++i) {
    const int64_t job = WriteJob({{ItemId::DS, "QDX" + std::to_string(i), ItemSource::Input}}, JobResult::Fail);
    // i % 3 picks the state: 1 gives Delivered, 2 gives Failed and 0 stays Pending. For example,
    // job i = 3 is never marked and must show pending.
    const auto& [state, key] = kStates[i % 3];
    if (state != record::DeliveryState::Pending) {
      ASSERT_TRUE(Ok(record->MarkReport(job, "mes", state, "", "")));
    }
    expected[job] = Lang(key);
    // A read job has no report, so its report cell is expected empty.
    if (i % 10 == 0) {  // a read job now and then, which has no report
      int64_t read = 0;
      ASSERT_TRUE(Took(record->BeginReadJob(), read));
      expected[read] = QString();
    }
  }
  // The wrapper counts every call made to the record it wraps. Putting it in record's place makes
  // the window built next go through it.
  auto counted = std::make_unique<CFaultyRecord>(std::move(record));
  std::map<std::string, int, std::less<>> calls;
  counted->OnCall([&](std::string_view call) { ++calls[std::string(call)]; });
  record = std::move(counted);

  auto window = MakeWindow();
  for (int older = 0; older < 2; ++older) {
    SCOPED_TRACE(older ? "older page" : "latest page");
    if (older) Button(*window, IDC_RECORD_OLDER)->click();
    // Each page costs exactly one batched ReportsOfJobs call, 1 after the latest page and 2 after
    // Older, and never a per-job ReportsOf.
    EXPECT_EQ(calls["ReportsOfJobs"], older + 1);
    EXPECT_EQ(calls["ReportsOf"], 0);
    const std::vector<int64_t> shown = ShownJobs(*window);
    ASSERT_FALSE(shown.empty());
    for (size_t row = 0; row < shown.size(); ++row) {
      EXPECT_EQ(Table(*window)->item(static_cast<int>(row), CRecordWindow::kReportColumn)->text(), expected[shown[row]])
          << "job " << shown[row];
    }
  }
}

}  // namespace

namespace {

// The station-or-line choice, which is hidden when the record has only one station.
QComboBox* Scope(CRecordWindow& window) { return FindControlAs<QComboBox>(&window, IDC_RECORD_SCOPE); }
QString CountersText(CRecordWindow& window) { return FindControlAs<QLabel>(&window, IDC_RECORD_COUNTERS)->text(); }

// The record of a shared line on a server: this station's jobs beside a "west" station's.
class SharedRecordWindowTest : public RecordWindowTest {
 protected:
  // One server serves the whole suite; each test still gets its own database from FreshDatabase.
  static void SetUpTestSuite() { LineServer::Start(); }
  static void TearDownTestSuite() { LineServer::Stop(); }

  // The base SetUp opens a file record and the language. Here record is then replaced by this
  // station's record on a fresh server database, and west is opened on the same database.
  void SetUp() override {
    RecordWindowTest::SetUp();
    const std::string uri = LineServer::FreshDatabase();
    ASSERT_FALSE(uri.empty());
    // Each pair names a station and the member that receives its record, so both stations are
    // opened the same way.
    for (auto [station, opened] : {std::pair{kStation, &record}, std::pair{std::string("west"), &west}}) {
      record::OpenResult result = record::OpenProductionRecord(uri, station);
      ASSERT_TRUE(result.Record) << result.Error;
      *opened = std::move(result.Record);
    }
  }
  // Other suites need the server running again, whatever this test left.
  void TearDown() override {
    // A test that stopped the server may have failed before starting it again. Starting it here
    // keeps the later suites that need it working.
    if (serverStopped) {
      EXPECT_TRUE(LineServer::Cluster().Start()) << LineServer::Cluster().Error();
    }
  }

  // A finished write job for the west station, with nothing marked written, so it shows up in the
  // line's jobs and counters.
  void WestJob(const std::string& sn, JobResult result) {
    int64_t job = 0;
    ASSERT_TRUE(Took(west->BeginWriteJob({{ItemId::DS, sn, ItemSource::Input}}), job));
    ASSERT_TRUE(Ok(west->FinishJob(job, result, 10, "")));
  }
  QString CountersLine(int passed, int failed, int total) { return Counters(passed, failed, total); }

  std::unique_ptr<record::CProductionRecord> west;
  bool serverStopped = false;
};

std::set<std::string> Stations(CRecordWindow& window) {
  std::set<std::string> stations;
  for (const record::JobRow& row : window.Rows()) stations.insert(row.Station);
  return stations;
}

// Jobs alternate between stations: 1 and 4 are this station's, 2 and 3 are west's. Each station
// has one pass and one fail.
TEST_F(SharedRecordWindowTest, ShowsThisStationsOrTheWholeLinesJobsAndCounters) {
  WriteJob({{ItemId::DS, "E1", ItemSource::Input}}, JobResult::Pass);  // 1
  WestJob("W1", JobResult::Pass);                                      // 2
  WestJob("W2", JobResult::Fail);                                      // 3
  WriteJob({{ItemId::DS, "E2", ItemSource::Input}}, JobResult::Fail);  // 4
  auto window = MakeWindow();
  ASSERT_FALSE(Scope(*window)->isHidden());
  ASSERT_EQ(Scope(*window)->count(), 2);
  EXPECT_EQ(Scope(*window)->itemText(0), Lang(u"IDS_RECORD_SCOPE_STATION", QString::fromStdString(kStation)));
  EXPECT_EQ(Scope(*window)->itemText(1), Lang(u"IDS_RECORD_SCOPE_LINE"));

  struct Step {
    int Scope;
    QString Search;
    std::vector<int64_t> Jobs;
    QString Counters;
  };
  // Counters follow the scope, not the search: a search for W1 in line scope still counts 2, 2, 4.
  // Switching back to the station keeps the search W1, which finds nothing there.
  const Step steps[] = {
      {0, "", {4, 1}, CountersLine(1, 1, 2)},
      {1, "", {4, 3, 2, 1}, CountersLine(2, 2, 4)},
      {1, "W1", {2}, CountersLine(2, 2, 4)},
      {0, "W1", {}, CountersLine(1, 1, 2)},  // the search is shown again for the choice
      {0, "E2", {4}, CountersLine(1, 1, 2)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Search.toStdString() + " in scope " + std::to_string(step.Scope));
    // Steps with no search text leave the previous search in place, so the scope change alone
    // redoes it.
    if (!step.Search.isEmpty()) Search(*window, step.Search);
    Scope(*window)->setCurrentIndex(step.Scope);
    EXPECT_EQ(ShownJobs(*window), step.Jobs);
    EXPECT_EQ(CountersText(*window), step.Counters);
  }
  // The last search, E2 in the station's scope, found one job.
  EXPECT_EQ(Status(*window), Lang(u"IDS_RECORD_FOUND", "1", "E2"));
}

// Another station's jobs between this station's never shorten a page.
TEST_F(SharedRecordWindowTest, PagesOfThisStationsJobsPassOverTheOtherStations) {
  // Pairs of jobs alternate, this station's at odd ids 1, 3, … and west's at even ones. The newest
  // own job is 2 * kPairs - 1.
  constexpr int kPairs = CRecordWindow::kPageSize + 30;
  for (int i = 0; i < kPairs; ++i) {
    ReadJobs(1);
    int64_t job = 0;
    ASSERT_TRUE(Took(west->BeginReadJob(), job));
  }
  const auto ownJobs = [](int64_t newest, int count) {
    std::vector<int64_t> ids;
    for (int i = 0; i < count; ++i) ids.push_back(newest - 2 * i);
    return ids;
  };
  auto window = MakeWindow();
  const int64_t newest = 2 * kPairs - 1;
  EXPECT_EQ(ShownJobs(*window), ownJobs(newest, CRecordWindow::kPageSize));
  EXPECT_TRUE(Button(*window, IDC_RECORD_OLDER)->isEnabled());
  Button(*window, IDC_RECORD_OLDER)->click();
  // The older page holds the remaining 30 own jobs, odd ids 59 down to 1, and there is nothing
  // older.
  EXPECT_EQ(ShownJobs(*window), ownJobs(59, 30));
  EXPECT_FALSE(Button(*window, IDC_RECORD_OLDER)->isEnabled());
  Button(*window, IDC_RECORD_NEWER)->click();
  EXPECT_EQ(ShownJobs(*window), ownJobs(newest, CRecordWindow::kPageSize));
  // Every row shown is this station's, even though west's jobs sit between them.
  EXPECT_EQ(Stations(*window), std::set<std::string>{kStation});
}

// A server gone leaves the rows shown as they were and says why; reads reach it again by
// themselves once it is back.
TEST_F(SharedRecordWindowTest, AServerGoneKeepsTheRowsAndItsReturnShowsTheJobsAgain) {
  // A full first page plus 5 older jobs, so Older has something to find once the server is back.
  ReadJobs(CRecordWindow::kPageSize + 5);
  auto window = MakeWindow();
  const std::vector<int64_t> before = ShownJobs(*window);
  ASSERT_EQ(before.size(), static_cast<size_t>(CRecordWindow::kPageSize));

  ASSERT_TRUE(LineServer::Cluster().Stop()) << LineServer::Cluster().Error();
  // Marked at once, so TearDown starts the server again even if an assertion below ends the test.
  serverStopped = true;
  for (int button : {IDC_RECORD_OLDER, IDC_RECORD_SEARCH}) {
    SCOPED_TRACE(button);
    FindControlAs<QLineEdit>(window.get(), IDC_RECORD_SEARCH_BOX)->setText(button == IDC_RECORD_SEARCH ? "SN1" : "");
    Button(*window, button)->click();
    EXPECT_EQ(ShownJobs(*window), before);
    EXPECT_TRUE(Status(*window).startsWith(Lang(u"IDS_ERROR_RECORD_READ").section("%s", 0, 0)));
  }

  ASSERT_TRUE(LineServer::Cluster().Start()) << LineServer::Cluster().Error();
  serverStopped = false;
  // The window is neither remade nor reopened: the next read reaches the restarted server by
  // itself and finds the older jobs 5 to 1.
  Button(*window, IDC_RECORD_OLDER)->click();
  EXPECT_EQ(ShownJobs(*window), Descending(5, 1));
  EXPECT_EQ(Status(*window), Lang(u"IDS_RECORD_SHOWN", "5"));
}

// A file has one station: no choice, and the counters are the station's.
TEST_F(RecordWindowTest, OnAFileRecordOffersNoChoiceAndShowsTheStationsCounters) {
  WriteJob({{ItemId::DS, "E1", ItemSource::Input}}, JobResult::Pass);
  // The aborted job counts toward the total but is neither passed nor failed, hence Counters(1, 0,
  // 2).
  WriteJob({{ItemId::DS, "E2", ItemSource::Input}}, JobResult::Aborted);
  auto window = MakeWindow();
  EXPECT_TRUE(Scope(*window)->isHidden());
  EXPECT_EQ(CountersText(*window), Counters(1, 0, 2));
}

}  // namespace
