#pragma once

// The sheets' tool bar and slider. The tool bar answers help requests itself, by
// the button under the point; the slider leaves them to the sheet.

#include <QSlider>
#include <QToolBar>
#include <optional>

class QAction;

namespace pelvane::ui {

class HelpToolBar final : public QToolBar {
  Q_OBJECT

 public:
  HelpToolBar(int id, QWidget* parent);

  // A plain button sending `command`, showing `image`; its tool tip comes from the
  // sheet's table by the command.
  QAction* addCommand(int command, const QPixmap& image);
  // Shows `command`'s button pressed or released (no-op when the bar lacks it).
  void setPressed(int command, bool pressed);
  bool isPressed(int command) const;
  // The command of the first button whose rectangle holds `point` (client
  // coordinates, edges included), if any.
  std::optional<int> commandAt(const QPoint& point) const;

 signals:
  void command(int id);
};

class HelpSlider final : public QSlider {
  Q_OBJECT

 public:
  explicit HelpSlider(QWidget* parent);
};

}  // namespace pelvane::ui
