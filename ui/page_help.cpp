/*
 * Installs an event filter on a page and its controls that turns F1 or a What's This request into
 * a pop-up topic from the host help file. The topic is chosen by the page's topic function for the
 * control's id.
 */
#include "ui/page_help.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "engine/scanner.h"
#include "platform/ui.h"

namespace pelvane::ui {

namespace {

// The control id of a widget or of the nearest control around it inside the page.
int controlIdOf(const QWidget* widget, const QWidget* page) {
  // The walk stops at the page, so the page's own id never counts; 0 means no control id was
  // found.
  for (; widget != nullptr && widget != page; widget = widget->parentWidget()) {
    const QVariant id = widget->property("controlId");
    if (id.isValid()) return id.toInt();
  }
  return 0;
}

class PageHelp final : public QObject {
 public:
  PageHelp(QWidget* page, const ScanApp& app, HelpTopicOf topicOf)
      : QObject(page), page_(page), app_(app), topicOf_(std::move(topicOf)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool f1 = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1;
    if (!f1 && event->type() != QEvent::WhatsThis) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    const int topic = topicOf_(controlIdOf(widget, page_));
    if (topic != 0) {
      platform::ui().showHelp(page_->window(), app_.application.helpFilePath,
                              platform::HelpCommand::ContextPopup, static_cast<std::uint32_t>(topic));
    }
    // The event is consumed even when the topic is 0, so the control does not see it.
    return true;
  }

 private:
  QWidget* page_;
  const ScanApp& app_;
  HelpTopicOf topicOf_;
};

}  // namespace

void installPageHelp(QWidget* page, const ScanApp& app, HelpTopicOf topicOf) {
  auto* help = new PageHelp(page, app, std::move(topicOf));
  page->installEventFilter(help);
  // findChildren sees only the widgets that exist now, so call this after the page's controls are
  // built.
  for (QWidget* child : page->findChildren<QWidget*>()) child->installEventFilter(help);
}

}  // namespace pelvane::ui
