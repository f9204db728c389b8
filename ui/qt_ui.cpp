#include "ui/qt_ui.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTextBrowser>
#include <cstdlib>

#include "ui/progress_dialog.h"
#include "ui/scanning_window.h"

namespace pelvane::ui {

namespace {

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
  return QMessageBox::Ok;
}

platform::MessageAnswer answerOf(int button) {
  switch (button) {
    case QMessageBox::Cancel: return platform::MessageAnswer::Cancel;
    case QMessageBox::Yes: return platform::MessageAnswer::Yes;
    case QMessageBox::No: return platform::MessageAnswer::No;
    case QMessageBox::Retry: return platform::MessageAnswer::Retry;
    default: return platform::MessageAnswer::Ok;
  }
}

class QtProgressDialog final : public platform::ProgressDialog {
 public:
  QtProgressDialog(QWidget* parent, bool cancellable) : dialog_(new OperationProgressDialog(parent, cancellable)) {}
  ~QtProgressDialog() override { delete dialog_.data(); }
  void setCaption(std::string_view caption) override {
    if (dialog_) dialog_->setWindowTitle(fromText(caption));
  }
  void setText(std::string_view text) override {
    if (dialog_) dialog_->setMessage(fromText(text));
  }
  bool update(int percent) override { return !dialog_ || dialog_->update(percent); }

 private:
  QPointer<OperationProgressDialog> dialog_;
};

// One help window per process, reused by every help call.
QPointer<QTextBrowser>& helpWindow() {
  static QPointer<QTextBrowser> window;
  return window;
}

void openHelp(QWidget* parent, const QString& file, platform::HelpCommand command, std::uint32_t context) {
  QPointer<QTextBrowser>& window = helpWindow();
  if (!window) {
    window = new QTextBrowser(parent ? parent->window() : nullptr);
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(520, 420);
  }
  const QFileInfo info(file);
  window->setWindowTitle(info.completeBaseName() + QStringLiteral(" Help"));
  if (info.isFile())
    window->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
  else
    window->setPlainText(QStringLiteral("The help file %1 cannot be found.").arg(file));
  if (command != platform::HelpCommand::Contents) window->scrollToAnchor(QString::number(context));
  window->show();
  window->raise();
}

bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

platform::MessageAnswer QtUi::messageBox(platform::WindowHandle parent, std::string_view text,
                                         std::string_view caption, platform::MessageButtons buttons,
                                         platform::MessageIcon icon) {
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
    if (QPointer<QTextBrowser>& window = helpWindow()) window->close();
    return;
  }
  openHelp(widgetOf(parent), fromText(helpFile), command, context);
}

bool qtUiAvailable() {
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
