#pragma once

#include "port/WindowPort.h"

class QWidget;

// The window port over a Qt window built from a dialog template, for window translation.
//
// The controls are the window's descendants tagged with a control id (TagControl of
// app/DialogControl.h), visited depth-first in child order; untagged widgets are passed
// over but their children are visited, and child windows (dialogs, popup menus) are not
// part of the window. A control's kind follows its Qt class:
//   QAbstractButton, QGroupBox          -> Button   (text, or the group box's title)
//   QLabel                              -> Static   (text)
//   QTreeView, QTableView with a header -> ListView (the model's horizontal header texts)
//   anything else                       -> Other    (no text)
// The caption is the window title. The port keeps a plain pointer: it must not outlive
// the window.
class CQtWindowPort : public WindowPort {
 public:
  explicit CQtWindowPort(QWidget* window);

  std::u16string Caption() const override;
  void SetCaption(const std::u16string& caption) override;
  void VisitControls(const std::function<bool(ControlPort&)>& visit) override;

 private:
  QWidget* window_;
};
