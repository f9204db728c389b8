#include "ui/context_help.h"

#include <QApplication>
#include <QHelpEvent>
#include <QShortcut>
#include <QWhatsThis>

#include "engine/help.h"
#include "ui/page_widgets.h"

namespace pelvane::ui {

namespace {

class ContextHelp final : public QObject {
 public:
  ContextHelp(QWidget* window, HelpTopicOf topicOf) : QObject(window), window_(window), topicOf_(std::move(topicOf)) {
    // A shortcut rather than a key filter: F1 reaches it whichever child has the focus.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
    f1->setContext(Qt::WindowShortcut);
    connect(f1, &QShortcut::activated, this, [this] { helpOnFocus(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    switch (event->type()) {
      case QEvent::QueryWhatsThis:
        return true;  // every control of the window can be asked
      case QEvent::WhatsThis: {
        const QPoint at = static_cast<QHelpEvent*>(event)->globalPos();
        QWidget* under = window_->childAt(window_->mapFromGlobal(at));
        // One click asks once, as with a shown text: the next click is an ordinary one.
        QWhatsThis::leaveWhatsThisMode();
        show(under ? under : window_, at);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  void helpOnFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != window_ && !window_->isAncestorOf(focus))) focus = window_;
    show(focus, focus->mapToGlobal(focus->rect().center()));
  }

  void show(QWidget* asked, const QPoint& globalPos) {
    const std::optional<HelpEntry> topic = topicOf_(asked, globalPos);
    if (!topic) return;
    const auto command = topic->popup ? platform::HelpCommand::ContextPopup : platform::HelpCommand::Context;
    pelvane::showHelp(asked, command, topic->topic);
  }

  QWidget* window_;
  HelpTopicOf topicOf_;
};

}  // namespace

void installContextHelp(QWidget* window, HelpTopicOf topicOf) {
  window->installEventFilter(new ContextHelp(window, std::move(topicOf)));
  window->setWindowFlag(Qt::WindowContextHelpButtonHint);
}

void installContextHelp(QWidget* window, std::span<const HelpEntry> table) {
  installContextHelp(window, [table](QWidget* asked, const QPoint&) { return findHelp(table, controlIdOf(asked)); });
}

}  // namespace pelvane::ui
