#pragma once

// Control ids of the dialog resources are kept on the widgets, because help
// topics, tests and the layout rules refer to them: the object name is "ctl<id>"
// and the property "controlId" holds the number.

#include <QString>
#include <QWidget>

namespace pelvane::ui {

inline QString controlName(int id) { return QStringLiteral("ctl%1").arg(id); }

inline void setControlId(QWidget* widget, int id) {
  widget->setObjectName(controlName(id));
  widget->setProperty("controlId", id);
}

template <typename Widget>
Widget* findControl(const QWidget* dialog, int id) {
  return dialog->findChild<Widget*>(controlName(id));
}

}  // namespace pelvane::ui
