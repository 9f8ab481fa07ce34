/*
 * Builds the About box from dialog-template coordinates. DialogUnits converts them for the dialog
 * font, so the font is set before the units are measured.
 */
#include "app/AboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/DialogControl.h"
#include "app/DialogUnits.h"

namespace {

// Tagging the OK button with this id lets FindControl find it.
constexpr int kOkButton = 1;  // IDOK

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("关于 Quendrix"));
  setFont(QFont(QStringLiteral("MS Shell Dlg"), 9));
  const DialogUnits units(font());

  auto* text = new QLabel(QStringLiteral("Quendrix，1.0 版"), this);
  text->move(units.X(42), units.Y(14));
  text->adjustSize();

  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  TagControl(ok, kOkButton);
  ok->setGeometry(units.Rect(113, 41, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  setFixedSize(units.Size(170, 62));
}
