#pragma once

#include <QWidget>

// Marks a widget made from a dialog template with its numeric control id, so that
// window translation and tests find it by id: objectName and accessibleDescription both
// hold the id in decimal. The accessible name stays the visible text.
void TagControl(QWidget* widget, int id);

// The control id of a tagged widget, 0 for a widget without one.
int ControlId(const QWidget* widget);

// The tagged descendant of a window with the given id, or nullptr.
QWidget* FindControl(QWidget* window, int id);

template <typename Widget>
Widget* FindControlAs(QWidget* window, int id) {
  return qobject_cast<Widget*>(FindControl(window, id));
}

// The text a person reads on a control: an edit box's, a label's, a button's or a group
// box's title; empty for other widgets.
QString WidgetText(const QWidget* widget);
// Sets that text. A picture label (the lamp) keeps its picture: QLabel ignores a text it
// already has.
void SetWidgetText(QWidget* widget, const QString& text);
