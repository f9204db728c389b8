#include "ui/help_controls.h"

#include <QAction>
#include <QToolButton>

#include "sheets/sheets.h"
#include "ui/control_id.h"
#include "ui/text.h"

namespace pelvane::ui {

namespace {

constexpr const char* kCommandProperty = "command";

}  // namespace

HelpToolBar::HelpToolBar(int id, QWidget* parent) : QToolBar(parent) {
  setControlId(this, id);
  setMovable(false);
  setFloatable(false);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setContentsMargins(0, 0, 0, 0);
  // Buttons fit the image closely, as the sheets' fixed bar sizes expect.
  setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 0px; border: none; }"
                               "QToolButton { padding: 1px; margin: 0px; }"));
}

QAction* HelpToolBar::addCommand(int id, const QPixmap& image) {
  QAction* action = addAction(QIcon(image), QString());
  action->setToolTip(fromView(toolTipText(id)));
  action->setProperty(kCommandProperty, id);
  if (QWidget* button = widgetForAction(action)) setControlId(button, id);
  connect(action, &QAction::triggered, this, [this, id] { emit command(id); });
  return action;
}

// A check state, not the button's transient down state, which a click, a repaint
// of a disabled sheet or a page change would lose.
void HelpToolBar::setPressed(int id, bool pressed) {
  for (QAction* action : actions()) {
    if (action->property(kCommandProperty).toInt() != id) continue;
    action->setCheckable(true);
    action->setChecked(pressed);
  }
}

bool HelpToolBar::isPressed(int id) const {
  for (QAction* action : actions()) {
    if (action->property(kCommandProperty).toInt() != id) continue;
    if (const auto* button = qobject_cast<QToolButton*>(widgetForAction(action))) return button->isChecked();
  }
  return false;
}

std::optional<int> HelpToolBar::commandAt(const QPoint& point) const {
  for (QAction* action : actions()) {
    if (action->isSeparator()) continue;
    const QWidget* button = widgetForAction(action);
    if (button && button->geometry().contains(point)) return action->property(kCommandProperty).toInt();
  }
  return std::nullopt;
}

HelpSlider::HelpSlider(QWidget* parent) : QSlider(Qt::Vertical, parent) {
  setControlId(this, kPreviewSlider);
  setTickPosition(QSlider::NoTicks);
  setInvertedAppearance(true);  // 0 at the top, as the preview grows downwards
  setRange(0, kSliderMaximum);
  setTickInterval(kSliderTickFrequency);
  setPageStep(kSliderPageSize);
  setValue(kSliderStart);
}

}  // namespace pelvane::ui
