#include "ui/context_help.h"

#include <QDialog>
#include <QHelpEvent>
#include <QKeyEvent>

#include "engine/help.h"

namespace pelvane::ui {

namespace {

// The id of the control `widget` belongs to, looking up to (not past) `window`.
int controlIdOf(QWidget* widget, const QWidget* window) {
  for (; widget; widget = widget->parentWidget()) {
    if (const QVariant id = widget->property("controlId"); id.isValid()) return id.toInt();
    if (widget == window) break;
  }
  return 0;
}

// The widget with the control id itself, so the pop-up opens at the control.
QWidget* controlWidgetOf(QWidget* widget, const QWidget* window) {
  for (QWidget* at = widget; at && at != window; at = at->parentWidget())
    if (at->property("controlId").isValid()) return at;
  return widget;
}

class ContextHelp final : public QObject {
 public:
  ContextHelp(QWidget* window, HelpTopicOf topicOf) : QObject(window), window_(window), topicOf_(std::move(topicOf)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    switch (event->type()) {
      case QEvent::QueryWhatsThis:
        return true;  // every control of the window can be asked
      case QEvent::WhatsThis: {
        const auto* help = static_cast<QHelpEvent*>(event);
        QWidget* at = window_->childAt(window_->mapFromGlobal(help->globalPos()));
        showFor(at ? at : window_);
        return true;
      }
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
        showFor(window_->focusWidget() ? window_->focusWidget() : window_);
        return true;
      default:
        return false;
    }
  }

 private:
  void showFor(QWidget* widget) {
    const std::optional<HelpTopicRef> topic = topicOf_(controlIdOf(widget, window_));
    if (!topic) return;
    const auto command = topic->popup ? platform::HelpCommand::ContextPopup : platform::HelpCommand::Context;
    pelvane::showHelp(controlWidgetOf(widget, window_), command, topic->context);
  }

  QWidget* window_;
  HelpTopicOf topicOf_;
};

}  // namespace

void installContextHelp(QWidget* window, HelpTopicOf topicOf) {
  window->installEventFilter(new ContextHelp(window, std::move(topicOf)));
  if (qobject_cast<QDialog*>(window)) window->setWindowFlag(Qt::WindowContextHelpButtonHint);
}

}  // namespace pelvane::ui
