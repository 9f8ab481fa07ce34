/*
 * Shows the production record as a table of jobs, with a search row above it and a status line,
 * counters and buttons below. Every change of view (a page, a search, a scope choice) reads jobs
 * from the record into rows_. FillTable then rebuilds the table from rows_, and it makes one more
 * read for those jobs' report states. Paging works on job ids: Older reads below the last id
 * shown, and Newer reads upward from the first id shown, oldest first, then reverses. Reprint
 * hands the reprinter to a CWorkerCall; the function the worker returns shows the outcome in the
 * status line.
 */
#include "app/record/RecordWindow.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "app/DialogControl.h"
#include "app/QtWindowPort.h"
#include "app/WorkerCall.h"
#include "label/LabelSetup.h"
#include "record/JobColumns.h"
#include "record/JobRowText.h"
#include "record/ProductionRecord.h"
#include "settings/DialogTemplates.h"
#include "settings/IniLocalLan.h"
#include "text/SafeFormat.h"
#include "text/TextCodec.h"

namespace {

using record::JobRow;

// Record texts are UTF-8 std::strings, which fromStdString decodes as UTF-8.
QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// The table shows the export's columns. Its header texts are the language file's; before
// translation they are the export's names with spaces for underscores.
QString ColumnHeader(const record::JobColumn& column) {
  // For example, a column named job_id gets the header "job id".
  return Utf8(record::JobColumnName(column)).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The result cell's ground: a job that wrote nothing lasting stands out from one that did.
// A job without a result keeps the table's own (an invalid colour would paint it black).
QColor ResultGround(record::JobResult result) {
  // Interrupted gets amber, while Fail and Aborted share the red ground.
  switch (result) {
    case record::JobResult::Pass: return QColor(200, 255, 200);
    case record::JobResult::Interrupted: return QColor(255, 230, 170);
    case record::JobResult::Fail:
    case record::JobResult::Aborted: return QColor(255, 200, 200);
  }
  // Every named result returns inside the switch; this covers values outside them.
  return {};
}

// A job's reports as one cell, the one that needs most attention shown: its text's key and
// ground. A job has one report per endpoint the station reported it to.
struct ReportShown {
  record::DeliveryState State;
  const char16_t* Key;
  QColor Ground;
};
// Ordered from most to least urgent. ReportCell takes the first entry whose state occurs among the
// job's reports. So a job with {Delivered, Pending} shows pending, and one Failed report outranks
// any others.
const ReportShown kReportsShown[] = {
    {record::DeliveryState::Failed, u"IDS_RECORD_REPORT_FAILED", QColor(255, 200, 200)},
    {record::DeliveryState::Pending, u"IDS_RECORD_REPORT_PENDING", QColor(255, 230, 170)},
    {record::DeliveryState::Delivered, u"IDS_RECORD_REPORT_DELIVERED", QColor(200, 255, 200)},
};

// The choice of jobs and counters on a shared record, in the order of the combo box.
constexpr int kStationScope = 0;
// ShowWholeLine maps its flag to these values, and StationOnly and ShowCounters test the combo's
// current index against them.
constexpr int kLineScope = 1;

// The first entry is the filter the save dialog starts with.
const QString kCsvFilter = QStringLiteral("CSV (*.csv);;All files (*)");

// Push buttons in a QDialog are auto-default, so Enter could press a focused one; turning that off
// leaves Enter to the search box's returnPressed.
QPushButton* MakeButton(const char* text, int id, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  TagControl(button, id);
  button->setAutoDefault(false);
  return button;
}

// Ids and counts reach SafeFormat as decimal UTF-16 text; for example, 100 becomes u"100".
std::u16string Number(int64_t number) { return QString::number(number).toStdU16String(); }

// The section is named: a plain key is looked up wherever the last lookup left the table.
std::u16string LangText(CIniLocalLan& language, const char16_t* key) {
  // For example, IDS_RECORD_SHOWN is looked up as LANG:IDS_RECORD_SHOWN.
  return language.GetLocalString(u"LANG:" + std::u16string(key));
}

// Fills the key's template from the language file with the arguments through text::SafeFormat, and
// returns it as a QString for the widgets.
QString Formatted(CIniLocalLan& language, const char16_t* key, std::initializer_list<text::FormatArg> arguments) {
  return QString::fromStdU16String(text::SafeFormat(LangText(language, key), arguments));
}

}  // namespace

RecordWindowDialogs RecordWindowDialogs::Interactive() {
  RecordWindowDialogs dialogs;
  dialogs.ChooseExportFile = [](QWidget* owner, const QString& filter) {
    // Suggests production.csv as the file name. The caller treats an empty result as a cancel.
    return QFileDialog::getSaveFileName(owner, QString(), QStringLiteral("production.csv"), filter);
  };
  dialogs.ErrorBox = [](QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.exec();
  };
  dialogs.AskCopies = [](QWidget* owner, const QString& text, const QString& caption, int most) {
    bool ok = false;
    // The box starts at 1 and is limited to 1..most in steps of 1; ok stays false when the
    // operator cancels.
    const int copies = QInputDialog::getInt(owner, caption, text, 1, 1, most, 1, &ok);
    return ok ? std::optional(copies) : std::nullopt;
  };
  return dialogs;
}

CRecordWindow::CRecordWindow(record::CProductionRecord& record, CIniLocalLan& language, RecordWindowDialogs dialogs,
                             QWidget* parent, LabelReprinter reprint)
    : QDialog(parent),
      record_(record),
      language_(language),
      dialogs_(std::move(dialogs)),
      reprint_(std::move(reprint)),
      worker_(std::make_unique<CWorkerCall>(this)) {
  setWindowTitle(QStringLiteral("Production record"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  CreateControls();
  LayOut();
  // Runs after CreateControls, so the tagged controls exist to take the language file's captions.
  CQtWindowPort port(this);
  (void)language_.TranslateWindow(port, false, IDD_RECORD, false);
  scope_->addItem(Formatted(language_, u"IDS_RECORD_SCOPE_STATION", {text::FromUtf8(record_.Station())}));
  scope_->addItem(QString::fromStdU16String(LangText(language_, u"IDS_RECORD_SCOPE_LINE")));
  // A record without a pool holds one station's jobs. The choice is then hidden and StationOnly
  // stays false, so reads are not filtered.
  scope_->setVisible(record_.HasPool());
  // Connected only after both addItem calls. The first addItem moves the index from -1 to 0, and
  // that change must not call ShowWholeLine before the window is filled.
  connect(scope_, &QComboBox::currentIndexChanged, this, [this](int index) { ShowWholeLine(index == kLineScope); });
  // The index is 0 here, so on a shared record both the first page and the counters start at this
  // station's scope.
  ShowLatest();
  ShowCounters();
}

// A running reprint's lambda captures this; waiting keeps the window alive until it has answered.
CRecordWindow::~CRecordWindow() { worker_->Wait(); }

void CRecordWindow::CreateControls() {
  searchLabel_ = new QLabel(QStringLiteral("Value or SN:"), this);
  TagControl(searchLabel_, IDC_RECORD_SEARCH_LABEL);
  searchBox_ = new QLineEdit(this);
  TagControl(searchBox_, IDC_RECORD_SEARCH_BOX);
  searchLabel_->setBuddy(searchBox_);
  search_ = MakeButton("Search", IDC_RECORD_SEARCH, this);
  latest_ = MakeButton("Latest", IDC_RECORD_LATEST, this);
  newer_ = MakeButton("< Newer", IDC_RECORD_NEWER, this);
  older_ = MakeButton("Older >", IDC_RECORD_OLDER, this);
  export_ = MakeButton("Export CSV...", IDC_RECORD_EXPORT, this);
  close_ = MakeButton("Close", IDC_RECORD_CLOSE, this);
  reprintButton_ = MakeButton("Reprint label...", IDC_RECORD_REPRINT, this);
  // EnableReprint also keeps the button disabled while there is no reprinter.
  reprintButton_->setVisible(static_cast<bool>(reprint_));

  // kColumnCount counts the export's columns plus the report column, which matches the header list
  // built below.
  table_ = new QTableWidget(0, kColumnCount, this);
  TagControl(table_, IDC_RECORD_TABLE);
  QStringList headers;
  for (const record::JobColumn& column : record::kJobColumns) headers << ColumnHeader(column);
  headers << QStringLiteral("Report");
  table_->setHorizontalHeaderLabels(headers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Whole-row selection lets SelectedPass take the row of the first selected item as the selected
  // job.
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setWordWrap(false);

  status_ = new QLabel(this);
  TagControl(status_, IDC_RECORD_STATUS);
  scope_ = new QComboBox(this);
  TagControl(scope_, IDC_RECORD_SCOPE);
  counters_ = new QLabel(this);
  TagControl(counters_, IDC_RECORD_COUNTERS);

  // Enter in the search box searches; it must not close the window.
  connect(searchBox_, &QLineEdit::returnPressed, this, &CRecordWindow::Search);
  connect(search_, &QPushButton::clicked, this, &CRecordWindow::Search);
  connect(latest_, &QPushButton::clicked, this, [this] {
    searchBox_->clear();
    ShowLatest();
  });
  connect(newer_, &QPushButton::clicked, this, &CRecordWindow::ShowNewer);
  connect(older_, &QPushButton::clicked, this, &CRecordWindow::ShowOlder);
  connect(export_, &QPushButton::clicked, this, &CRecordWindow::Export);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(reprintButton_, &QPushButton::clicked, this, &CRecordWindow::Reprint);
  // Every selection change checks again whether the selected row is a passed write job.
  connect(table_, &QTableWidget::itemSelectionChanged, this, &CRecordWindow::EnableReprint);
}

void CRecordWindow::LayOut() {
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(searchLabel_);
  searchRow->addWidget(searchBox_, 1);
  for (QPushButton* button : {search_, latest_}) searchRow->addWidget(button);
  searchRow->addWidget(scope_);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(status_, 1);
  buttonRow->addWidget(counters_);
  for (QPushButton* button : {reprintButton_, newer_, older_, export_, close_}) buttonRow->addWidget(button);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(searchRow);
  // The table takes the spare height; in the button row, the status label takes the spare width.
  layout->addWidget(table_, 1);
  layout->addLayout(buttonRow);
  resize(1100, 520);
}

// Because Newer is offered only when after is not 0, the latest page never enables Newer.
void CRecordWindow::ShowLatest() { ShowOlderThan(0); }

void CRecordWindow::ShowWholeLine(bool wholeLine) {
  const int index = wholeLine ? kLineScope : kStationScope;
  // When called with the choice the combo already has (including from its own signal), this falls
  // through. When called with the other choice, it sets the index and lets the signal call back
  // in.
  if (scope_->currentIndex() != index) {
    scope_->setCurrentIndex(index);  // shows the jobs through the signal
    return;
  }
  // A non-empty search box repeats the search under the new scope; otherwise paging restarts at
  // the latest page.
  searchBox_->text().trimmed().isEmpty() ? ShowLatest() : Search();
  ShowCounters();
}

void CRecordWindow::ShowOlder() {
  // The next older page starts below the oldest id shown; with nothing shown there is no key, and
  // the click does nothing.
  if (!rows_.empty()) ShowOlderThan(rows_.back().Id);
}

// A page read one row longer than shown tells whether an older page follows.
void CRecordWindow::ShowOlderThan(int64_t after) {
  record::JobQuery query;
  // Example: asking for 101 rows. If 101 come back, an older job exists, so Older is enabled and
  // the extra row is dropped. If 100 or fewer come back, Older is disabled.
  query.Limit = kPageSize + 1;
  query.After = after;
  std::vector<JobRow> page;
  if (!ReadPage(query, page)) return;
  const bool older = page.size() > kPageSize;
  page.resize(std::min<size_t>(page.size(), kPageSize));
  // A page that starts below a shown id has newer jobs above it, so Newer is offered.
  ShowPage(std::move(page), after != 0, older);
}

// The page above the one shown is read oldest first from its first row on; when that is
// not a full page, the page above is the latest page.
void CRecordWindow::ShowNewer() {
  // With nothing shown there is no key to page from.
  if (rows_.empty()) return ShowLatest();
  record::JobQuery query;
  query.Limit = kPageSize + 1;
  query.After = rows_.front().Id;
  query.OldestFirst = true;
  std::vector<JobRow> page;
  if (!ReadPage(query, page)) return;
  // Example: 100 shown, first id 500. The query asks for 101 jobs newer than 500, oldest first. If
  // 100 or fewer exist, the latest page already holds them all as a full page. If there are 101,
  // the nearest 100 are kept and reversed to newest first, and the 101st proves that newer jobs
  // remain.
  if (page.size() <= kPageSize) return ShowLatest();
  page.resize(kPageSize);
  std::reverse(page.begin(), page.end());
  ShowPage(std::move(page), true, true);
}

void CRecordWindow::Search() {
  const QString wanted = searchBox_->text().trimmed();
  if (wanted.isEmpty()) return ShowLatest();
  // Up to kMaxPage matches come from the whole record. On a failed read the rows shown stay, and
  // the status line says why.
  auto search = record_.SearchJobs(wanted.toStdString(), record::JobQuery::kMaxPage);
  if (!search) return ShowReadProblem(search.error().Message);
  std::vector<JobRow> found = std::move(*search);
  // Whether more jobs hold the text is the whole search's answer, whoever's they are.
  const bool more = found.size() >= static_cast<size_t>(record::JobQuery::kMaxPage);
  // The jobs that hold one value are few: this station's are picked from them here.
  if (StationOnly()) std::erase_if(found, [&](const JobRow& row) { return row.Station != record_.Station(); });
  // count is taken after the station filter, so the status reports this station's matches, while
  // "more" still reflects the unfiltered search.
  const size_t count = found.size();
  Show(std::move(found));
  // Search results are not a page in id order, so both paging buttons are disabled; Latest or an
  // empty search returns to paging.
  newer_->setEnabled(false);
  older_->setEnabled(false);
  const char16_t* key = more ? u"IDS_RECORD_FOUND_MORE" : u"IDS_RECORD_FOUND";
  SetShownStatus(Formatted(language_, key, {Number(count), wanted.toStdU16String()}));
}

// The record selects this station's jobs itself: a station with few jobs on a big line's
// record then costs one page, not a read through every other station's jobs.
bool CRecordWindow::ReadPage(record::JobQuery query, std::vector<JobRow>& page) {
  // query is taken by value, so the station filter goes only into this call's copy.
  if (StationOnly()) query.Station = record_.Station();
  auto read = record_.ListJobs(query);
  if (!read) {
    ShowReadProblem(read.error().Message);
    return false;
  }
  page = std::move(*read);
  return true;
}

// True only on a shared record with the first choice selected; on a record without a pool every
// read stays unfiltered.
bool CRecordWindow::StationOnly() const { return record_.HasPool() && scope_->currentIndex() == kStationScope; }

void CRecordWindow::ShowCounters() {
  // The whole line is chosen only when a pool exists and the second choice is picked; otherwise
  // the counters are the station's.
  const bool wholeLine = record_.HasPool() && scope_->currentIndex() == kLineScope;
  const auto scope = wholeLine ? record::CounterScope::AllStations : record::CounterScope::Station;
  const auto counters = record_.ReadCounters(scope);
  // A failed read blanks the counters, so figures from the previous scope are not left beside the
  // new choice.
  if (!counters) {
    counters_->clear();
    return ShowReadProblem(counters.error().Message);
  }
  counters_->setText(Formatted(language_, u"IDS_RECORD_COUNTERS",
                               {Number(counters->Passed), Number(counters->Failed), Number(counters->Total)}));
}

void CRecordWindow::ShowPage(std::vector<JobRow> page, bool newer, bool older) {
  Show(std::move(page));
  newer_->setEnabled(newer);
  older_->setEnabled(older);
  // The count is read from rows_ after Show has moved the page in.
  SetShownStatus(Formatted(language_, u"IDS_RECORD_SHOWN", {Number(rows_.size())}));
}

void CRecordWindow::Show(std::vector<JobRow> rows) {
  rows_ = std::move(rows);
  FillTable();
  // Export is enabled only while rows are shown.
  export_->setEnabled(!rows_.empty());
}

void CRecordWindow::FillTable() {
  // Cleared first so that a problem from an earlier page does not outlive it; ReadReportStates
  // sets it again if this page's reports fail.
  reportProblem_.clear();
  const auto reportStates = ReadReportStates();
  // Setting the count to 0 first drops every old item before the new rows are sized.
  table_->setRowCount(0);
  table_->setRowCount(static_cast<int>(rows_.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    // Indexes 0 to kReportColumn-1 line up with kJobColumns, so each cell takes the column
    // definition at the same index.
    for (int column = 0; column < kReportColumn; ++column) {
      const record::JobColumn& shown = record::kJobColumns[static_cast<size_t>(column)];
      auto* cell = new QTableWidgetItem(Utf8(record::JobColumnText(rows_[row], shown)));
      // Only the result cell is coloured, and only when the job has a result.
      if (shown.Field == record::JobField::Result && rows_[row].Result) {
        cell->setBackground(ResultGround(*rows_[row].Result));
      }
      table_->setItem(row, column, cell);
    }
    // A job without report entries gets an empty cell. So does every job when the reports could
    // not be read, because the map is then empty.
    const auto states = reportStates.find(rows_[row].Id);
    table_->setItem(row, kReportColumn,
                    ReportCell(states == reportStates.end() ? std::vector<record::DeliveryState>() : states->second));
  }
  table_->resizeColumnsToContents();
  // Column widths follow the new contents, and the view returns to the first row.
  table_->scrollToTop();
  // The old selection went with the old rows, so the reprint button is checked again.
  EnableReprint();
}

// One ReportsOfJobs call for all shown ids, grouped by job. A job reported to two endpoints
// collects two states, for example {Delivered, Failed}.
std::map<int64_t, std::vector<record::DeliveryState>> CRecordWindow::ReadReportStates() {
  std::vector<int64_t> jobs;
  jobs.reserve(rows_.size());
  for (const JobRow& row : rows_) jobs.push_back(row.Id);
  std::map<int64_t, std::vector<record::DeliveryState>> states;
  const auto reports = record_.ReportsOfJobs(jobs);
  if (!reports) {
    reportProblem_ = reports.error().Message;
    // The empty map leaves every report cell blank, and the message waits in reportProblem_ for
    // SetShownStatus.
    return states;
  }
  for (const record::ReportDelivery& report : *reports) states[report.Job].push_back(report.State);
  return states;
}

QTableWidgetItem* CRecordWindow::ReportCell(const std::vector<record::DeliveryState>& states) {
  auto* cell = new QTableWidgetItem;
  // The first match in kReportsShown's order wins. With no match, the cell has no text or ground.
  for (const ReportShown& shown : kReportsShown) {
    if (std::find(states.begin(), states.end(), shown.State) == states.end()) continue;
    cell->setText(QString::fromStdU16String(LangText(language_, shown.Key)));
    cell->setBackground(shown.Ground);
    break;
  }
  return cell;
}

void CRecordWindow::SetShownStatus(const QString& text) {
  // The reports' problem takes the place of the normal status, which explains the blank report
  // cells.
  if (!reportProblem_.empty()) return ShowReadProblem(reportProblem_);
  SetStatus(text, false);
}

void CRecordWindow::SetStatus(const QString& text, bool problem) {
  status_->setText(text);
  // A problem is shown in dark red; an empty style sheet returns to the default colour.
  status_->setStyleSheet(problem ? QStringLiteral("color: #c00000;") : QString());
}

void CRecordWindow::ShowReadProblem(const std::string& message) {
  SetStatus(Formatted(language_, u"IDS_ERROR_RECORD_READ", {text::FromUtf8(message)}), true);
}

void CRecordWindow::Export() {
  // With nothing shown there is nothing to export.
  if (rows_.empty()) return;
  const QString file = dialogs_.ChooseExportFile(this, kCsvFilter);
  // An empty name is the chooser's answer for a cancel.
  if (file.isEmpty()) return;
  if (!WriteCsv(file)) {
    dialogs_.ErrorBox(this, Formatted(language_, u"IDS_ERROR_RECORD_EXPORT", {file.toStdU16String()}),
                      QString::fromStdU16String(LangText(language_, u"IDS_ERROR_CAPTION")));
    return;
  }
  SetStatus(Formatted(language_, u"IDS_RECORD_EXPORTED", {Number(rows_.size()), file.toStdU16String()}), false);
}

// All or nothing: an export that fails half-way leaves no half file, nor harms one that
// was there.
bool CRecordWindow::WriteCsv(const QString& file) const {
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  // The whole CSV is built in memory, header first; it holds only the rows shown.
  std::string text = record::CsvHeaderLine();
  for (const JobRow& row : rows_) text += record::CsvLine(row);
  // A short write abandons the temporary file before anything replaces the target.
  if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    out.cancelWriting();
    return false;
  }
  // commit covers the final flush and the replacing of the target; false leaves an earlier file as
  // it was.
  return out.commit();
}

void CRecordWindow::SelectRow(int row) { table_->selectRow(row); }

const JobRow* CRecordWindow::SelectedPass() const {
  const QList<QTableWidgetItem*> selected = table_->selectedItems();
  if (selected.isEmpty()) return nullptr;
  const int row = selected.front()->row();
  // The bounds check guards the index into rows_.
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  const JobRow& job = rows_[static_cast<size_t>(row)];
  // Only write jobs that passed qualify; a job with no result compares unequal to Pass.
  return job.Kind == record::JobKind::Write && job.Result == record::JobResult::Pass ? &job : nullptr;
}

// Enabled only with a reprinter, no reprint running and a passed write job selected.
void CRecordWindow::EnableReprint() { reprintButton_->setEnabled(reprint_ && !worker_->Busy() && SelectedPass()); }

void CRecordWindow::Reprint() {
  const JobRow* selected = SelectedPass();
  // Checked again here because Reprint is public and can be called without the button.
  if (!reprint_ || !selected || worker_->Busy()) return;
  // The job is copied because the worker outlives this call, and paging can replace rows_
  // meanwhile.
  const JobRow job = *selected;
  const std::u16string number = Number(job.Id);
  const auto copies = dialogs_.AskCopies(
      this, Formatted(language_, u"IDS_RECORD_REPRINT_COPIES", {number, Number(label::kMaxCopies)}),
      QString::fromStdU16String(LangText(language_, u"IDS_RECORD_REPRINT_CAPTION")), label::kMaxCopies);
  if (!copies) return;
  // The printer may take seconds to answer, or none: the worker waits for it.
  (void)worker_->Run([this, reprint = reprint_, job, copies = *copies] {
    const label::ReprintOutcome outcome = reprint(job, copies);
    return std::function<void()>([this, id = job.Id, outcome] { ShowReprinted(id, outcome); });
  });
  // Runs right after Run, so the button follows the worker's busy state.
  EnableReprint();
  SetStatus(Formatted(language_, u"IDS_RECORD_REPRINTING", {number}), false);
}

void CRecordWindow::WaitForReprint() { worker_->Wait(); }

void CRecordWindow::ShowReprinted(int64_t job, const label::ReprintOutcome& outcome) {
  // A failed reprint shows the outcome's message as a problem, in red.
  const char16_t* key = outcome.Reprinted ? u"IDS_RECORD_REPRINTED" : u"IDS_ERROR_RECORD_REPRINT";
  SetStatus(Formatted(language_, key, {Number(job), text::FromUtf8(outcome.Message)}), !outcome.Reprinted);
  EnableReprint();
}
