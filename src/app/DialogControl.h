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
