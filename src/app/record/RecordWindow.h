#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "label/LabelReprint.h"
#include "record/JobColumns.h"
#include "record/RecordTypes.h"

class CIniLocalLan;
class CWorkerCall;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace record {
class CProductionRecord;
}

// Control ids of the production record window (language section DIALOG_136).
enum RecordWindowControl : int {
  IDC_RECORD_SEARCH_LABEL = 1120,
  IDC_RECORD_SEARCH_BOX = 1121,
  IDC_RECORD_SEARCH = 1122,
  IDC_RECORD_LATEST = 1123,
  IDC_RECORD_NEWER = 1124,
  IDC_RECORD_OLDER = 1125,
  IDC_RECORD_EXPORT = 1126,
  IDC_RECORD_CLOSE = 1127,
  IDC_RECORD_TABLE = 1128,
  IDC_RECORD_STATUS = 1129,
  IDC_RECORD_SCOPE = 1130,
  IDC_RECORD_COUNTERS = 1131,
  IDC_RECORD_REPRINT = 1132,
};

// Prints a passed job's label again, `copies` times (see ReprintJobLabel). Blocks for the
// printer: the window calls it on a worker thread.
using LabelReprinter = std::function<label::ReprintOutcome(const record::JobRow& job, int copies)>;

// The windows the record window opens, as functions so that tests answer in the
// operator's place.
struct RecordWindowDialogs {
  // The file to export to, or an empty text when the operator cancelled.
  std::function<QString(QWidget* owner, const QString& filter)> ChooseExportFile;
  std::function<void(QWidget* owner, const QString& text, const QString& caption)> ErrorBox;
  // How many copies to reprint, from 1 to `most`; nothing when the operator cancelled.
  std::function<std::optional<int>(QWidget* owner, const QString& text, const QString& caption, int most)> AskCopies;

  // The desktop's save-file dialog, a critical message box and a number box.
  static RecordWindowDialogs Interactive();
};

// The production record as the engineer browses it: the latest jobs, newest first, a page
// at a time (keyset paging, so only the page shown is ever in memory, whatever the size of
// the record); a search for a value or serial number in any item; the rows shown exported
// to CSV. A read that fails keeps the rows shown and says why in the status line.
// The last column says how each job's report to the factory's systems stands (pending,
// delivered, failed; empty without one). The counters beside the buttons are the ones the
// main window shows. A shared record (one
// with the line's pool) holds every station's jobs: a choice then shows this station's jobs
// and counters (the first choice) or the whole line's. A file has one station: no choice.
// A passed job selected can have its label printed again (Reprint label...), on a worker
// thread: the status line says what the printer answered; the window stays usable meanwhile.
// Window thread only; the record must outlive the window.
class CRecordWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kPageSize = 100;
  // The export's columns, then how the job's report to the factory's systems stands.
  static constexpr int kReportColumn = static_cast<int>(record::kJobColumns.size());
  static constexpr int kColumnCount = kReportColumn + 1;

  // Without `reprint` the window offers no reprint.
  CRecordWindow(record::CProductionRecord& record, CIniLocalLan& language, RecordWindowDialogs dialogs,
                QWidget* parent = nullptr, LabelReprinter reprint = {});
  // Waits for a reprint still printing.
  ~CRecordWindow() override;

  // The jobs in the table, in its order.
  const std::vector<record::JobRow>& Rows() const { return rows_; }

  // The buttons' actions, also for tests.
  void ShowLatest();
  void ShowOlder();
  void ShowNewer();
  // Finds the jobs holding the search box's text; an empty box shows the latest jobs.
  void Search();
  // Asks for a file and writes the rows shown to it as CSV (UTF-8, with the header line).
  void Export();
  // Which jobs and counters are shown, on a shared record: the search or the latest page
  // is shown again for the new choice.
  void ShowWholeLine(bool wholeLine);
  // Selects the row of the table at `row` (tests), as a click does.
  void SelectRow(int row);
  // Asks how many copies and reprints the selected job's label on a worker; refused while
  // one prints. The status line says the answer once it came.
  void Reprint();
  // Returns once a reprint under way answered (serving the window's events meanwhile).
  void WaitForReprint();

 private:
  void CreateControls();
  void LayOut();
  // The page of jobs older than `after`, newest first; 0: the latest page.
  void ShowOlderThan(int64_t after);
  // Reads one page; false (nothing changed, the status line says why) when the read failed.
  [[nodiscard]] bool ReadPage(record::JobQuery query, std::vector<record::JobRow>& page);
  void ShowPage(std::vector<record::JobRow> page, bool newer, bool older);
  void Show(std::vector<record::JobRow> rows);
  void FillTable();
  // The states of the shown jobs' reports by job, in one read of the record for the page;
  // none when it cannot be read (kept in reportProblem_).
  std::map<int64_t, std::vector<record::DeliveryState>> ReadReportStates();
  // The report cell of a job whose reports are in `states`; empty when it has none.
  QTableWidgetItem* ReportCell(const std::vector<record::DeliveryState>& states);
  // What the rows shown are, in the status line; the reports' read problem instead if the
  // table met one.
  void SetShownStatus(const QString& text);
  void SetStatus(const QString& text, bool problem);
  // The record's `message` in the status line, as a problem.
  void ShowReadProblem(const std::string& message);
  void ShowCounters();
  bool StationOnly() const;
  [[nodiscard]] bool WriteCsv(const QString& file) const;
  // The job selected, when it is one a reprint is offered for: a write job that passed.
  const record::JobRow* SelectedPass() const;
  void EnableReprint();
  void ShowReprinted(int64_t job, const label::ReprintOutcome& outcome);

  record::CProductionRecord& record_;
  CIniLocalLan& language_;
  RecordWindowDialogs dialogs_;
  LabelReprinter reprint_;
  std::vector<record::JobRow> rows_;
  std::string reportProblem_;  // why the page's reports could not be read; empty: they were

  QLineEdit* searchBox_ = nullptr;
  QPushButton* search_ = nullptr;
  QPushButton* latest_ = nullptr;
  QPushButton* newer_ = nullptr;
  QPushButton* older_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* reprintButton_ = nullptr;  // hidden without a reprinter
  QTableWidget* table_ = nullptr;
  QLabel* searchLabel_ = nullptr;
  QLabel* status_ = nullptr;
  QComboBox* scope_ = nullptr;  // shown on a shared record only
  QLabel* counters_ = nullptr;
  std::unique_ptr<CWorkerCall> worker_;
};
