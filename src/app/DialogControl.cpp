#include "app/DialogControl.h"

#include <QWidget>

void TagControl(QWidget* widget, int id) {
  const QString text = QString::number(id);
  widget->setObjectName(text);
  widget->setAccessibleDescription(text);
}

int ControlId(const QWidget* widget) {
  bool ok = false;
  const int id = widget->objectName().toInt(&ok);
  return ok ? id : 0;
}

QWidget* FindControl(QWidget* window, int id) {
  return window->findChild<QWidget*>(QString::number(id));
}
