/*
 * Carries out the platform UI calls with Qt widgets: text arrives as local 8-bit strings, enums
 * are mapped to QMessageBox values and back, and each WindowHandle is used as the owning QWidget.
 * Progress goes through OperationProgressDialog behind a QPointer, so once Qt has deleted the
 * dialog every call becomes a no-op. Help is read from its file on each call and shown either as a
 * pop-up at the control or in one shared text browser that is rebuilt and scrolled to the topic's
 * anchor.
 */
#include "ui/qt_ui.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTextBrowser>
#include <cstdlib>

#include "platform/help_file.h"
#include "ui/help_popup.h"
#include "ui/progress_dialog.h"
#include "ui/scanning_window.h"

namespace pelvane::ui {

namespace {

// A null handle stays null and gives a dialog with no owner.
QWidget* widgetOf(platform::WindowHandle handle) { return static_cast<QWidget*>(handle); }

QString fromText(std::string_view text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::Icon iconOf(platform::MessageIcon icon) {
  switch (icon) {
    case platform::MessageIcon::Information: return QMessageBox::Information;
    case platform::MessageIcon::Warning: return QMessageBox::Warning;
    case platform::MessageIcon::Error: return QMessageBox::Critical;
    case platform::MessageIcon::Question: return QMessageBox::Question;
    case platform::MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons buttonsOf(platform::MessageButtons buttons) {
  switch (buttons) {
    case platform::MessageButtons::Ok: return QMessageBox::Ok;
    case platform::MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case platform::MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case platform::MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case platform::MessageButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
  }
  // Reached only by a value outside the enum, which falls back to a lone Ok.
  return QMessageBox::Ok;
}

platform::MessageAnswer answerOf(int button) {
  switch (button) {
    case QMessageBox::Cancel: return platform::MessageAnswer::Cancel;
    case QMessageBox::Yes: return platform::MessageAnswer::Yes;
    case QMessageBox::No: return platform::MessageAnswer::No;
    case QMessageBox::Retry: return platform::MessageAnswer::Retry;
    // exec returns the clicked StandardButton; Ok and any value not listed both answer Ok.
    default: return platform::MessageAnswer::Ok;
  }
}

class QtProgressDialog final : public platform::ProgressDialog {
 public:
  QtProgressDialog(QWidget* parent, bool cancellable) : dialog_(new OperationProgressDialog(parent, cancellable)) {}
  // Deleting through data() does nothing when the QPointer was already nulled by Qt deleting the
  // dialog, for example along with its parent.
  ~QtProgressDialog() override { delete dialog_.data(); }
  void setCaption(std::string_view caption) override {
    if (dialog_) dialog_->setWindowTitle(fromText(caption));
  }
  void setText(std::string_view text) override {
    if (dialog_) dialog_->setMessage(fromText(text));
  }
  // Once the dialog is gone the worker is told to carry on, not that it was cancelled.
  bool update(int percent) override { return !dialog_ || dialog_->update(percent); }

 private:
  QPointer<OperationProgressDialog> dialog_;
};

// One help window per process, reused by every help call.
QPointer<QTextBrowser>& helpWindow() {
  // Closing deletes the window (WA_DeleteOnClose) and nulls this pointer, so the next help call
  // builds a fresh one.
  static QPointer<QTextBrowser> window;
  return window;
}

QString paragraphsHtml(const platform::HelpTopic& topic) {
  QString html;
  for (const std::string& paragraph : topic.paragraphs)
    html += QStringLiteral("<p>%1</p>").arg(QString::fromStdString(paragraph).toHtmlEscaped());
  return html;
}

QString topicHtml(const platform::HelpTopic& topic) {
  // The anchor name is the context number itself, which showHelpWindow scrolls to.
  return QStringLiteral("<h3><a name=\"%1\">%2</a></h3>")
             .arg(topic.context)
             .arg(QString::fromStdString(topic.title).toHtmlEscaped()) +
         paragraphsHtml(topic);
}

// The whole file, each topic under an anchor named by its context number; a
// notice first when a topic was asked for that the file lacks.
QString helpFileHtml(const platform::HelpFile& help, const QString& notice) {
  QString html;
  if (!notice.isEmpty()) html += QStringLiteral("<p><b>%1</b></p>").arg(notice.toHtmlEscaped());
  html += QStringLiteral("<h2>%1</h2>").arg(QString::fromStdString(help.title).toHtmlEscaped());
  for (const platform::HelpTopic& topic : help.topics) html += topicHtml(topic);
  return html;
}

QTextBrowser* openHelpWindow(QWidget* parent) {
  QPointer<QTextBrowser>& window = helpWindow();
  if (!window) {
    // Owned by the caller's top-level window, so it goes with that window, but Qt::Window shows it
    // as a window of its own.
    window = new QTextBrowser(parent ? parent->window() : nullptr);
    window->setObjectName(QStringLiteral("helpWindow"));
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(520, 420);
  }
  return window;
}

void showHelpWindow(QWidget* parent, const std::string& file, platform::HelpCommand command,
                    std::uint32_t context) {
  QTextBrowser* window = openHelpWindow(parent);
  // For "docs/scan.v2.hlp" the title is "scan.v2 Help", since completeBaseName drops only the last
  // suffix.
  window->setWindowTitle(QFileInfo(QString::fromStdString(file)).completeBaseName() + QStringLiteral(" Help"));
  const auto help = platform::readHelpFile(file);
  if (!help) {
    // An unreadable file replaces whatever the window showed with a plain-text notice.
    window->setPlainText(QString::fromStdString(platform::missingHelpFileText(file)));
  } else {
    // Contents shows the file from the top; the other commands that reach here look up the
    // context.
    const bool wantsTopic = command != platform::HelpCommand::Contents;
    const bool missing = wantsTopic && !help->find(context);
    window->setHtml(helpFileHtml(
        *help, missing ? QString::fromStdString(platform::missingHelpTopicText(file, context)) : QString()));
    // A missing topic has no anchor, so the view stays at the top, where the notice is.
    if (wantsTopic && !missing) window->scrollToAnchor(QString::number(context));
  }
  window->show();
  window->raise();
}

// The pop-up topic at the control that asked.
void showHelpPopup(QWidget* control, const std::string& file, std::uint32_t context) {
  const auto help = platform::readHelpFile(file);
  // A missing file and a missing topic both become an escaped notice in the pop-up in place of
  // topic text.
  const platform::HelpTopic* topic = help ? help->find(context) : nullptr;
  QString html;
  if (topic)
    html = QStringLiteral("<b>%1</b>").arg(QString::fromStdString(topic->title).toHtmlEscaped()) +
           paragraphsHtml(*topic);
  else
    html = QString::fromStdString(help ? platform::missingHelpTopicText(file, context)
                                       : platform::missingHelpFileText(file))
               .toHtmlEscaped();
  HelpPopup::open(control, html);
}

bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as unset, so DISPLAY set to nothing does not claim a display.
  return value && *value;
}

}  // namespace

platform::MessageAnswer QtUi::messageBox(platform::WindowHandle parent, std::string_view text,
                                         std::string_view caption, platform::MessageButtons buttons,
                                         platform::MessageIcon icon) {
  // Modal: exec runs a nested event loop until a button is chosen.
  QMessageBox box(iconOf(icon), fromText(caption), fromText(text), buttonsOf(buttons), widgetOf(parent));
  return answerOf(box.exec());
}

std::unique_ptr<platform::ProgressDialog> QtUi::openProgressDialog(platform::WindowHandle parent,
                                                                   bool cancellable) {
  return std::make_unique<QtProgressDialog>(widgetOf(parent), cancellable);
}

std::unique_ptr<platform::ScanningView> QtUi::openScanningView(platform::WindowHandle parent,
                                                               platform::ScanningForm form) {
  return std::make_unique<QtScanningView>(widgetOf(parent), form, scanningPictureRoom());
}

void QtUi::setWaitCursor(bool on) {
  // Qt stacks override cursors, so each on needs one off; an off with none set does nothing.
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else if (QApplication::overrideCursor())
    QApplication::restoreOverrideCursor();
}

void QtUi::enableWindow(platform::WindowHandle window, bool enable) {
  if (window) widgetOf(window)->setEnabled(enable);
}

void QtUi::showHelp(platform::WindowHandle parent, std::string_view helpFile, platform::HelpCommand command,
                    std::uint32_t context) {
  if (command == platform::HelpCommand::Quit) {
    // close also deletes the window through WA_DeleteOnClose; with no window open, Quit does
    // nothing.
    if (QPointer<QTextBrowser>& window = helpWindow()) window->close();
    return;
  }
  const std::string file(helpFile);
  if (command == platform::HelpCommand::ContextPopup)
    showHelpPopup(widgetOf(parent), file, context);
  else
    showHelpWindow(widgetOf(parent), file, command, context);
}

bool qtUiAvailable() {
  // An existing QCoreApplication or QGuiApplication cannot host widgets, so only a QApplication
  // counts.
  if (QCoreApplication::instance()) return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  return environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY") || environmentSet("QT_QPA_PLATFORM");
}

std::shared_ptr<platform::Ui> makeQtUi() {
  if (!QCoreApplication::instance()) {
    // The application object lives as long as the process, as a host's own would.
    static int argc = 1;
    static char name[] = "pelvane";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  return std::make_shared<QtUi>();
}

}  // namespace pelvane::ui
