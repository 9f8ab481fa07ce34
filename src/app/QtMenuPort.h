#pragma once

#include <map>
#include <memory>

#include "port/WindowPort.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The menu port over a Qt menu bar or menu, for menu translation.
//
// The items are the menu's actions in order. Their command ids:
//   - a separator has 0;
//   - an item that opens a submenu (QAction::menu()) has -1;
//   - every other item keeps its command id in QAction::data() as an int:
//       action->setData(ID_SETTING_MODE);
//     An item without such data answers 0 and is passed over like a separator.
// Submenus are ports owned by this one. A port must not outlive its menu.
class CQtMenuPort : public MenuPort {
 public:
  explicit CQtMenuPort(QMenuBar* bar);
  explicit CQtMenuPort(QMenu* menu);
  ~CQtMenuPort() override;

  int ItemCount() const override;
  int CommandId(int position) const override;
  MenuPort* Submenu(int position) override;
  void SetItemText(int position, const std::u16string& text) override;

 private:
  explicit CQtMenuPort(QWidget* menu);
  QAction* ItemAt(int position) const;

  QWidget* menu_;
  std::map<QMenu*, std::unique_ptr<CQtMenuPort>> submenus_;
};
