/*
 * Shows a label preview and prints it once as a test. The constructor builds and lays out the
 * controls, translates them by their tagged ids, then calls the Read action once and shows the
 * result. That snapshot in preview_ feeds both the display and every test print. PrintTest runs
 * the PrintTest action on a CWorkerCall, and the function the worker returns calls ShowAnswer. The
 * destructor waits on that worker, so a print still under way ends before the dialog and its
 * controls go.
 */
#include "app/label/LabelDialog.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DialogControl.h"
#include "app/QtWindowPort.h"
#include "app/WorkerCall.h"
#include "settings/DialogTemplates.h"
#include "settings/IniLocalLan.h"
#include "text/SafeFormat.h"
#include "text/TextCodec.h"

namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// Looks the key up under a "LANG:" prefix and fills its placeholders through SafeFormat. For
// example, IDS_LABEL_SOURCE_JOB gets the job number as text.
QString LangText(CIniLocalLan& language, const char16_t* key, std::initializer_list<text::FormatArg> arguments = {}) {
  return QString::fromStdU16String(
      text::SafeFormat(language.GetLocalString(u"LANG:" + std::u16string(key)), arguments));
}

QLabel* MakeLabel(const char* text, int id, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  TagControl(label, id);
  return label;
}

// With auto-default off, a button that takes focus does not become the dialog's default, so Enter
// does not press it.
QPushButton* MakeButton(const char* text, int id, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  TagControl(button, id);
  button->setAutoDefault(false);
  return button;
}

// A setup with a problem shows "-" instead of a URI built from an unusable printer setting; the
// copies row follows the same rule.
QString PrinterText(const label::LabelSetup& setup) {
  if (!setup.Problem.empty()) return QStringLiteral("-");
  return Utf8(label::PrinterUri(setup.Printer));
}

}  // namespace

// Empty bytes or bytes that do not decode as PNG give none, and the dialog then shows the text box
// instead of a picture.
std::optional<QImage> RenderedLabelPreview(const LabelPreview& preview) {
  QImage picture;
  const auto& bytes = preview.Picture;
  if (bytes.empty() ||
      !picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "PNG")) {
    return std::nullopt;
  }
  return picture;
}

CLabelDialog::CLabelDialog(CIniLocalLan& language, LabelDialogActions actions, QWidget* parent)
    : QDialog(parent), language_(language), actions_(std::move(actions)), worker_(std::make_unique<CWorkerCall>(this)) {
  setWindowTitle(QStringLiteral("Label"));
  CreateControls();
  LayOut();
  CQtWindowPort port(this);
  (void)language_.TranslateWindow(port, false, IDD_LABEL, false);
  // Read runs only here: later prints use this same preview, not a fresh one.
  preview_ = actions_.Read();
  ShowPreview();
}

CLabelDialog::~CLabelDialog() { worker_->Wait(); }

void CLabelDialog::CreateControls() {
  printerCaption_ = MakeLabel("Printer:", IDC_LABEL_PRINTER_CAPTION, this);
  printer_ = MakeLabel("", IDC_LABEL_PRINTER, this);
  copiesCaption_ = MakeLabel("Copies per unit:", IDC_LABEL_COPIES_CAPTION, this);
  copies_ = MakeLabel("", IDC_LABEL_COPIES, this);
  templateCaption_ = MakeLabel("Template:", IDC_LABEL_TEMPLATE_CAPTION, this);
  template_ = MakeLabel("", IDC_LABEL_TEMPLATE, this);
  template_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  source_ = MakeLabel("", IDC_LABEL_SOURCE, this);
  text_ = new QPlainTextEdit(this);
  TagControl(text_, IDC_LABEL_PREVIEW);
  text_->setReadOnly(true);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  image_ = MakeLabel("", IDC_LABEL_IMAGE, this);
  image_->setAlignment(Qt::AlignCenter);
  status_ = MakeLabel("", IDC_LABEL_STATUS, this);
  status_->setWordWrap(true);
  test_ = MakeButton("Print test label", IDC_LABEL_TEST, this);
  close_ = MakeButton("Close", IDC_LABEL_CLOSE, this);
  connect(test_, &QPushButton::clicked, this, &CLabelDialog::PrintTest);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
}

void CLabelDialog::LayOut() {
  auto* facts = new QGridLayout;
  const std::pair<QLabel*, QLabel*> rows[] = {
      {printerCaption_, printer_}, {copiesCaption_, copies_}, {templateCaption_, template_}};
  // 3 is the number of entries in rows.
  for (int row = 0; row < 3; ++row) {
    facts->addWidget(rows[row].first, row, 0);
    facts->addWidget(rows[row].second, row, 1);
  }
  facts->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(status_, 1);
  buttons->addWidget(test_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(facts);
  layout->addWidget(source_);
  layout->addWidget(text_, 1);
  layout->addWidget(image_, 1);
  layout->addLayout(buttons);
  resize(640, 480);
}

void CLabelDialog::ShowPreview() {
  printer_->setText(PrinterText(preview_.Setup));
  copies_->setText(preview_.Setup.Problem.empty() ? QString::number(preview_.Setup.Copies) : QStringLiteral("-"));
  template_->setText(Utf8(preview_.Setup.TemplatePath));
  source_->setText(preview_.Job
                       ? LangText(language_, u"IDS_LABEL_SOURCE_JOB", {text::FromUtf8(std::to_string(*preview_.Job))})
                       : LangText(language_, u"IDS_LABEL_SOURCE_SAMPLE"));
  // A preview with a problem never shows a picture. Exactly one of the picture and the text box is
  // visible.
  const std::optional<QImage> image = preview_.Problem.empty() ? RenderedLabelPreview(preview_) : std::nullopt;
  image_->setVisible(image.has_value());
  text_->setVisible(!image);
  if (image) image_->setPixmap(QPixmap::fromImage(*image));
  // A ZPL printer draws its labels itself: the filled ZPL is the preview.
  text_->setPlainText(preview_.Label.Format == label::DocumentFormat::Zpl ? Utf8(preview_.Label.Bytes) : QString());
  test_->setEnabled(preview_.Problem.empty());
  if (!preview_.Problem.empty()) {
    SetStatus(LangText(language_, u"IDS_ERROR_LABEL_SETUP", {text::FromUtf8(preview_.Problem)}), true);
  }
}

void CLabelDialog::PrintTest() {
  // PrintTest is public and callable from tests as well as from the button. So it refuses here
  // itself: a preview with a problem never prints, and a click while the worker is busy is
  // ignored.
  if (!preview_.Problem.empty() || worker_->Busy()) return;
  (void)worker_->Run([this, print = actions_.PrintTest, preview = preview_] {
    const label::PrintAnswer answer = print(preview);
    return std::function<void()>([this, answer] { ShowAnswer(answer); });
  });
  test_->setEnabled(false);
  SetStatus(LangText(language_, u"IDS_LABEL_TEST_PRINTING"), false);
}

void CLabelDialog::WaitForPrint() { worker_->Wait(); }

void CLabelDialog::ShowAnswer(const label::PrintAnswer& answer) {
  answer.Printed() ? SetStatus(LangText(language_, u"IDS_LABEL_TEST_PRINTED"), false)
                   : SetStatus(LangText(language_, u"IDS_ERROR_LABEL_TEST", {text::FromUtf8(answer.Answer)}), true);
  // The button comes back whether the print succeeded or failed, so the operator can try again.
  test_->setEnabled(true);
}

void CLabelDialog::SetStatus(const QString& text, bool problem) {
  status_->setText(text);
  // An empty style sheet restores the label's default colour after an earlier error.
  status_->setStyleSheet(problem ? QStringLiteral("color: #c00000;") : QString());
}
