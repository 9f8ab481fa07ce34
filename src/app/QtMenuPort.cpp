/*
 * Presents a Qt menu bar or menu as a MenuPort, whose items are the widget's actions by position.
 * A position outside the action list is treated as an absent item. Submenu ports are made on first
 * request and then kept, keyed by their QMenu.
 */
#include "app/QtMenuPort.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

CQtMenuPort::CQtMenuPort(QMenuBar* bar) : CQtMenuPort(static_cast<QWidget*>(bar)) {}

CQtMenuPort::CQtMenuPort(QMenu* menu) : CQtMenuPort(static_cast<QWidget*>(menu)) {}

CQtMenuPort::CQtMenuPort(QWidget* menu) : menu_(menu) {}

CQtMenuPort::~CQtMenuPort() = default;

int CQtMenuPort::ItemCount() const { return menu_ ? static_cast<int>(menu_->actions().size()) : 0; }

int CQtMenuPort::CommandId(int position) const {
  QAction* item = ItemAt(position);
  if (!item || item->isSeparator()) return 0;
  if (item->menu()) return -1;
  return item->data().toInt();
}

MenuPort* CQtMenuPort::Submenu(int position) {
  QAction* item = ItemAt(position);
  QMenu* submenu = item ? item->menu() : nullptr;
  if (!submenu) return nullptr;
  // operator[] inserts an empty slot on first use, so later requests for the same submenu return
  // the same port.
  std::unique_ptr<CQtMenuPort>& port = submenus_[submenu];
  if (!port) port.reset(new CQtMenuPort(submenu));
  return port.get();
}

void CQtMenuPort::SetItemText(int position, const std::u16string& text) {
  if (QAction* item = ItemAt(position)) item->setText(QString::fromStdU16String(text));
}

QAction* CQtMenuPort::ItemAt(int position) const {
  if (!menu_ || position < 0 || position >= ItemCount()) return nullptr;
  return menu_->actions().at(position);
}
