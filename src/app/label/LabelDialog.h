#pragma once

#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>
#include <optional>

#include "engine/LabelActions.h"

class CIniLocalLan;
class CWorkerCall;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Control ids of the label window (language section DIALOG_137).
enum LabelDialogControl : int {
  IDC_LABEL_PRINTER_CAPTION = 1140,
  IDC_LABEL_PRINTER = 1141,
  IDC_LABEL_COPIES_CAPTION = 1142,
  IDC_LABEL_COPIES = 1143,
  IDC_LABEL_TEMPLATE_CAPTION = 1144,
  IDC_LABEL_TEMPLATE = 1145,
  IDC_LABEL_SOURCE = 1146,
  IDC_LABEL_PREVIEW = 1147,
  IDC_LABEL_TEST = 1148,
  IDC_LABEL_CLOSE = 1149,
  IDC_LABEL_STATUS = 1150,
  IDC_LABEL_IMAGE = 1151,
};

// What the label window does through the station (see LabelActions.h), as functions so that
// tests give their own. Print blocks for the printer: the window calls it on a worker.
struct LabelDialogActions {
  std::function<LabelPreview()> Read;
  std::function<label::PrintAnswer(const LabelPreview&)> PrintTest;
};

// The label as a picture, for a printer whose labels this program draws itself; none for a
// ZPL printer, whose label shows as the filled ZPL text. Any thread.
std::optional<QImage> RenderedLabelPreview(const LabelPreview& preview);

// Setting > Label: the printer, the copies per unit and the template of config.ini's [Label],
// the label the template makes of the last unit that passed (or of sample values), and a
// button that prints it once as a test, on a worker: the status line shows the printer's
// answer. Window thread only.
class CLabelDialog : public QDialog {
  Q_OBJECT

 public:
  CLabelDialog(CIniLocalLan& language, LabelDialogActions actions, QWidget* parent = nullptr);
  // Waits for a test label still printing.
  ~CLabelDialog() override;

  // The button's action, also for tests: refused while a test label prints.
  void PrintTest();
  // Returns once a test label under way answered (serving the window's events meanwhile).
  void WaitForPrint();

 private:
  void CreateControls();
  void LayOut();
  void ShowPreview();
  void ShowAnswer(const label::PrintAnswer& answer);
  void SetStatus(const QString& text, bool problem);

  CIniLocalLan& language_;
  const LabelDialogActions actions_;
  LabelPreview preview_;
  QLabel* printerCaption_ = nullptr;
  QLabel* printer_ = nullptr;
  QLabel* copiesCaption_ = nullptr;
  QLabel* copies_ = nullptr;
  QLabel* templateCaption_ = nullptr;
  QLabel* template_ = nullptr;
  QLabel* source_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QLabel* image_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* test_ = nullptr;
  QPushButton* close_ = nullptr;
  std::unique_ptr<CWorkerCall> worker_;
};
