#pragma once

#include <QDialog>

// The About box (dialog template 100): the program's name and version and an OK button.
class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};
