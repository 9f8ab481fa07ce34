/*
 * Keeps a widget's numeric control id in its objectName, so finding a control by id is a findChild
 * on the decimal name. It also reads or sets the visible text of the four widget kinds that carry
 * one.
 */
#include "app/DialogControl.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

void TagControl(QWidget* widget, int id) {
  const QString text = QString::number(id);
  widget->setObjectName(text);
  widget->setAccessibleDescription(text);
}

int ControlId(const QWidget* widget) {
  bool ok = false;
  const int id = widget->objectName().toInt(&ok);
  // An untagged widget, whose objectName is empty or not a number, reports 0.
  return ok ? id : 0;
}

QWidget* FindControl(QWidget* window, int id) { return window->findChild<QWidget*>(QString::number(id)); }

QString WidgetText(const QWidget* widget) {
  // None of these four classes derives from another, so at most one cast succeeds; any other
  // widget gives an empty string.
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  return {};
}

void SetWidgetText(QWidget* widget, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget))
    edit->setText(text);
  else if (auto* label = qobject_cast<QLabel*>(widget))
    label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(text);
  else if (auto* group = qobject_cast<QGroupBox*>(widget))
    group->setTitle(text);
}
