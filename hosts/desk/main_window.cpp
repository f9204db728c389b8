/*
 * Runs the desk's main window: a page strip beside a page view, with every menu, tool bar and
 * shortcut command built from one table. Each command calls Document, scan, edit or export
 * functions, records what it changed as a Step on the undo list, and calls refresh, which refills
 * the strip, the title and the current page and then enables commands by the lists at the top.
 * Undo and redo replay Steps through takeBack and doAgain. A scanning flag blocks document changes
 * while pages return, and closing waits for it to clear.
 */
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <exception>
#include <iterator>
#include <string_view>

#include "export.h"
#include "icon.h"
#include "page_strip.h"
#include "page_view.h"
#include "picture_import.h"
#include "scanner.h"
#include "tool_icons.h"

namespace desk {

namespace fs = std::filesystem;

// One command: the action's object name, which is its key in commands_ and in the lists below, the
// menu title it joins, its text, its default shortcut and what it runs.
struct MainWindow::Command {
  const char* name;
  const char* menu;
  const char* text;
  const char* shortcut;  // the default, in portable text
  std::function<void()> run;
};

namespace {

// Menus in menu-bar order; a command joins the one whose title equals its menu field exactly.
constexpr const char* kMenus[] = {"&File", "&Edit", "&Scan", "&Page", "&View", "&Help"};
// Where a menu's commands fall into groups: a separator comes before each of these.
constexpr const char* kGroupStarts[] = {"import", "quit", "settings", "mirrorLeftRight", "deskew", "moveEarlier",
                                        "copy", "delete", "zoomIn"};
// The tool bar, left to right; "|" is a separator. Scan comes first and says what it does.
constexpr const char* kToolBar[] = {"scan", "settings", "|", "new", "open", "export", "|", "undo", "redo", "|",
                                    "rotateLeft", "rotateRight", "deskew", "delete", "|", "fit", "actualSize"};
// Commands that work without a document, and those that need a page.
constexpr const char* kAlwaysAvailable[] = {"new", "open", "quit", "about", "settings", "calibrate"};
// Every command in neither list needs a current page, unless updateCommands gives it a rule of its
// own.
constexpr const char* kNeedDocument[] = {"scan", "import", "close"};
// While a scan returns into the document, nothing else may change it.
constexpr const char* kAvailableWhileScanning[] = {"quit", "about", "fit", "actualSize", "zoomIn", "zoomOut"};
// A document open read-only is looked at and exported.
constexpr const char* kAvailableReadOnly[] = {"new",    "open", "close",      "quit",   "about",  "settings",
                                              "calibrate", "export", "fit",  "actualSize", "zoomIn", "zoomOut"};
// The scanner's modes as SCAN_GetScanMode answers them, 1 to 4.
constexpr const char* kScanModeNames[] = {"Gray", "Black & White", "Halftone", "Colour"};
// A short export shows no progress window; a long one tells how far it is.
constexpr int kProgressDelayMs = 500;
// On each tick the progress dialog reads the pages done from ExportProgress.
constexpr int kProgressTickMs = 100;

// A linear search over a short list of Latin-1 names; it runs for every command on every refresh.
bool listed(const auto& names, const QString& name) {
  for (const char* listedName : names)
    if (name == QLatin1String(listedName)) return true;
  return false;
}

QString fileText(const fs::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

MainWindow::MainWindow(ScannerSession& scanner, DeskConfig& config, QWidget* parent)
    : QMainWindow(parent),
      scanner_(scanner),
      config_(config),
      strip_(new PageStrip(this)),
      view_(new PageView(this)),
      pageText_(new QLabel(this)),
      zoomText_(new QLabel(this)),
      recentMenu_(new QMenu(tr("Open &Recent"), this)) {
  setWindowIcon(deskIcon());
  setAcceptDrops(true);
  auto* pages = new QWidget(this);
  auto* layout = new QHBoxLayout(pages);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(strip_);
  layout->addWidget(view_, 1);
  setCentralWidget(pages);
  statusBar()->addWidget(pageText_, 1);
  statusBar()->addPermanentWidget(zoomText_);
  createCommands();
  createMenus();
  // Any change of row goes through showCurrentPage, so setCurrentPage anywhere loads and shows
  // that page.
  connect(strip_, &QListWidget::currentRowChanged, this, [this] { showCurrentPage(); });
  connect(strip_, &PageStrip::moveRequested, this, &MainWindow::movePages);
  connect(view_, &PageView::zoomChanged, this, [this] { updateZoomText(); });
  connect(view_, &PageView::areaChosen, this, &MainWindow::cropCurrentPage);
  // Falls back to 1000 by 760 when no geometry was saved or it cannot be restored.
  if (!restoreGeometry(config_.windowGeometry())) resize(1000, 760);
  updateScanButton();
  // Runs once now so the commands start enabled or disabled and the empty view shows its help.
  refresh(0);
}

MainWindow::~MainWindow() = default;

void MainWindow::createCommands() {
  const Command commands[] = {
      {"new", "&File", "&New Document…", "Ctrl+N", [this] { newDocument(); }},
      {"open", "&File", "&Open Document…", "Ctrl+O", [this] { chooseDocument(); }},
      {"close", "&File", "&Close Document", "Ctrl+W", [this] { closeDocument(); }},
      {"import", "&File", "&Import Pages…", "Ctrl+I", [this] { importPages(); }},
      {"export", "&File", "&Export…", "Ctrl+E", [this] { exportDocument(); }},
      {"quit", "&File", "&Quit", "Ctrl+Q", [this] { close(); }},
      {"undo", "&Edit", "&Undo", "Ctrl+Z", [this] { undo(); }},
      {"redo", "&Edit", "&Redo", "Ctrl+Shift+Z", [this] { redo(); }},
      {"scan", "&Scan", "&Scan", "Ctrl+Return", [this] { scan(); }},
      {"scanBacks", "&Scan", "Scan &Backs", "Ctrl+Shift+Return", [this] { scanBacks(); }},
      {"settings", "&Scan", "Scan &Settings…", "Ctrl+,", [this] { showSettingsSheet(); }},
      {"calibrate", "&Scan", "&Calibrate…", "", [this] { runCalibration(); }},
      {"rotateLeft", "&Page", "Rotate &Left", "Ctrl+L", [this] { turn(Turn::Left); }},
      {"rotateRight", "&Page", "Rotate &Right", "Ctrl+R", [this] { turn(Turn::Right); }},
      {"rotateHalf", "&Page", "Rotate &180°", "Ctrl+Shift+R", [this] { turn(Turn::Half); }},
      {"mirrorLeftRight", "&Page", "&Mirror Left to Right", "Ctrl+M", [this] { turn(Turn::MirrorLeftRight); }},
      {"mirrorTopBottom", "&Page", "Flip &Top to Bottom", "Ctrl+Shift+M", [this] { turn(Turn::MirrorTopBottom); }},
      {"deskew", "&Page", "Des&kew", "Ctrl+K", [this] { editCurrentPage(PageEdit::Deskew); }},
      {"cleanEdges", "&Page", "Clean &Edges", "Ctrl+Shift+K", [this] { editCurrentPage(PageEdit::CleanEdges); }},
      {"crop", "&Page", "Cro&p…", "Ctrl+Shift+X",
       [this] {
         view_->chooseArea();
         statusBar()->showMessage(tr("Drag a rectangle over the page to keep; Escape gives up."), 8000);
       }},
      {"moveEarlier", "&Page", "Move &Earlier", "Ctrl+Up", [this] { moveCurrent(-1); }},
      {"moveLater", "&Page", "Move L&ater", "Ctrl+Down", [this] { moveCurrent(1); }},
      {"reverseOrder", "&Page", "Re&verse Order", "Ctrl+Shift+V", [this] { reverseOrder(); }},
      {"copy", "&Page", "&Copy Page", "Ctrl+D",
       [this] {
         // The two copy commands differ only in the Document call that makes the page;
         // copyCurrentPage records the step and reports a failure.
         copyCurrentPage([this](int index) { return document_->copyPage(index, hostWindow()); },
                         tr("The page could not be copied"));
       }},
      {"copy256", "&Page", "Copy in &256 Colours", "Ctrl+Shift+D",
       [this] {
         copyCurrentPage([this](int index) { return document_->copyPageIn256Colours(index, hostWindow()); },
                         tr("The 256-colour copy could not be made"));
       }},
      {"delete", "&Page", "&Delete Page", "Del", [this] { deletePage(); }},
      {"fit", "&View", "&Fit to Window", "Ctrl+0", [this] { view_->fitToWindow(); }},
      {"actualSize", "&View", "&100 %", "Ctrl+1", [this] { view_->setZoom(1.0); }},
      {"zoomIn", "&View", "Zoom &In", "Ctrl++", [this] { view_->zoomIn(); }},
      {"zoomOut", "&View", "Zoom &Out", "Ctrl+-", [this] { view_->zoomOut(); }},
      {"about", "&Help", "&About Pelvane Desk", "", [this] { about(); }},
  };
  for (const Command& command : commands) addCommand(command);
}

void MainWindow::addCommand(const Command& command) {
  auto* action = new QAction(tr(command.text), this);
  const QString name = QString::fromLatin1(command.name);
  action->setObjectName(name);
  action->setIcon(commandIcon(name));
  // config_.shortcut gets the command name and its default parsed from portable text; an empty
  // default parses to an empty sequence.
  action->setShortcut(config_.shortcut(name, QKeySequence(QString::fromLatin1(command.shortcut))));
  // The tip drops access-key marks and the ellipsis: &Open Document… with Ctrl+O becomes Open
  // Document (Ctrl+O), the key in the platform's own text.
  QString tip = action->text().remove(QLatin1Char('&')).remove(QStringLiteral("…"));
  if (!action->shortcut().isEmpty())
    tip += QStringLiteral(" (%1)").arg(action->shortcut().toString(QKeySequence::NativeText));
  action->setToolTip(tip);
  // The menu title is kept as a property so createMenus can place the action later.
  action->setProperty("menu", QString::fromLatin1(command.menu));
  connect(action, &QAction::triggered, this, command.run);
  commands_[name] = action;
}

void MainWindow::createMenus() {
  for (const char* title : kMenus) {
    QMenu* menu = menuBar()->addMenu(tr(title));
    // Only direct QAction children are taken, which are the commands made in addCommand;
    // recent-menu items belong to the recent menu instead.
    for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (action->property("menu").toString() != QLatin1String(title)) continue;
      if (listed(kGroupStarts, action->objectName())) menu->addSeparator();
      menu->addAction(action);
      // Open Recent sits right after Open.
      if (action == command(QStringLiteral("open"))) menu->addMenu(recentMenu_);
    }
  }
  connect(recentMenu_, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);

  QToolBar* tools = addToolBar(tr("Tools"));
  tools->setObjectName(QStringLiteral("tools"));
  tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tools->setIconSize(QSize(22, 22));
  tools->setMovable(false);
  for (const char* name : kToolBar) {
    if (name == std::string_view("|"))
      tools->addSeparator();
    else
      tools->addAction(command(QString::fromLatin1(name)));
  }
  // The one button a person looks for first: larger, with its words, and saying
  // the mode and resolution the scan will use.
  scanButton_ = qobject_cast<QToolButton*>(tools->widgetForAction(command(QStringLiteral("scan"))));
  scanButton_->setObjectName(QStringLiteral("scanButton"));
  // Text beside the icon shows the iconText that updateScanButton writes.
  scanButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QFont bold = scanButton_->font();
  bold.setBold(true);
  scanButton_->setFont(bold);
  // Every command is added to the window too, so its shortcut is bound to the window itself.
  for (const auto& [name, action] : commands_) addAction(action);
}

void MainWindow::fillRecentMenu() {
  recentMenu_->clear();
  // The open document is left out of its own recent list, compared by absolute path as the config
  // is given them.
  const QString current = document_ ? fileText(fs::absolute(document_->folder())) : QString();
  int number = 0;
  for (const QString& folder : config_.recentDocuments()) {
    if (folder == current) continue;
    const QString title = QFileInfo(folder).completeBaseName();
    // Numbers count only entries shown, so after a skipped current document they still run 1, 2, 3
    // as access keys.
    QAction* item = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(++number).arg(title));
    item->setToolTip(folder);
    item->setStatusTip(folder);
    connect(item, &QAction::triggered, this, [this, folder] {
      // Whenever openDocument answers false, the folder is forgotten from the recent list.
      if (!openDocument(folder, false)) config_.forgetRecentDocument(folder);
    });
  }
  // An empty list still shows one disabled line, so the submenu never opens blank.
  if (number == 0) recentMenu_->addAction(tr("No recent documents"))->setEnabled(false);
}

void MainWindow::updateScanButton() {
  // Without a ready scanner both read as 0, which falls to the plain Scan label below.
  const short mode = scanner_.ready() ? SCAN_GetScanMode() : 0;
  const short resolution = scanner_.ready() ? SCAN_GetResolution() : 0;
  QAction* scan = command(QStringLiteral("scan"));
  // The tool bar's button shows the action's icon text; the menu keeps "Scan".
  if (mode < 1 || mode > static_cast<short>(std::size(kScanModeNames)) || resolution <= 0) {
    scan->setIconText(tr("Scan"));
    scan->setToolTip(tr("Scan the sheets in the feeder (%1)").arg(scan->shortcut().toString(QKeySequence::NativeText)));
    return;
  }
  // mode - 1 indexes kScanModeNames: mode 2 at 300 dpi reads Black & White, 300 dpi.
  const QString settings =
      tr("%1, %2 dpi").arg(tr(kScanModeNames[static_cast<std::size_t>(mode - 1)])).arg(resolution);
  // A button takes "&" for the mark of its access key: "Black & White" needs it doubled.
  scan->setIconText(tr("Scan  %1").arg(QString(settings).replace(QLatin1Char('&'), QLatin1String("&&"))));
  scan->setToolTip(tr("Scan the sheets in the feeder in %1 (%2); Scan Settings changes how")
                       .arg(settings, scan->shortcut().toString(QKeySequence::NativeText)));
}

QAction* MainWindow::command(const QString& name) const {
  const auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : found->second;
}

bool MainWindow::openDocument(const QString& folder, bool create) {
  if (scanning_) return false;
  const fs::path path = folder.toStdString();
  std::error_code code;
  // Opening the folder already open does nothing and answers true; with an error code,
  // fs::equivalent gives false instead of throwing when a path is missing.
  if (document_ && fs::equivalent(path, document_->folder(), code)) return true;  // open here already
  // Document::open can pose a question through this; Yes in the box answers true.
  const Document::RebuildQuestion ask = [this](const std::string& question) {
    return QMessageBox::question(this, QString::fromLatin1(kCaption), QString::fromStdString(question)) ==
           QMessageBox::Yes;
  };
  std::string error;
  std::unique_ptr<Document> opened = Document::open(path, create, error, Document::Access::Edit, ask);
  // Read-only is offered only when the edit open failed and another desk has the folder; on No, or
  // on any other failure, open's error is shown.
  if (!opened && Document::isOpenElsewhere(path) &&
      QMessageBox::question(this, QString::fromLatin1(kCaption),
                            tr("The document is open in another desk. Open it read-only? Its pages can be looked at "
                               "and exported here, not changed.")) == QMessageBox::Yes) {
    opened = Document::open(path, false, error, Document::Access::ReadOnly);
  } else if (!opened) {
    warn(QString::fromStdString(error));
  }
  if (!opened) return false;
  // The undo and redo lists and the last scanned stack belong to the previous document, so they go
  // with it.
  document_ = std::move(opened);
  undoable_.clear();
  redoable_.clear();
  lastStack_.clear();
  // Both the last folder and the recent list get the absolute path, which fillRecentMenu compares
  // against.
  config_.setLastFolder(fileText(fs::absolute(document_->folder())));
  config_.addRecentDocument(fileText(fs::absolute(document_->folder())));
  refresh(0);
  // Document counts the page files it adopted; they are only reported here.
  if (document_->adoptedPages() > 0)
    statusBar()->showMessage(
        tr("Page files without a record were added at the end: %1.").arg(document_->adoptedPages()), 8000);
  return true;
}

void MainWindow::closeDocument() {
  if (scanning_) return;
  document_.reset();
  undoable_.clear();
  redoable_.clear();
  lastStack_.clear();
  // Marks the last document closed, so none is reopened at the next start.
  config_.setLastFolderClosed();
  refresh(0);
}

int MainWindow::currentPage() const { return strip_->currentRow(); }

void MainWindow::setCurrentPage(int index) { strip_->setCurrentRow(index); }

void MainWindow::refresh(int current, const std::vector<int>& selected) {
  // The strip is refilled first, since currentPage() in showCurrentPage reads its row.
  strip_->fill(document_.get(), current, selected);
  // A read-only document gets a mark in the title; with no document the window shows only the
  // caption.
  const QString title = document_ && document_->readOnly()
                            ? tr("%1 (read-only)").arg(QString::fromStdString(document_->title()))
                            : document_ ? QString::fromStdString(document_->title()) : QString();
  setWindowTitle(document_ ? QStringLiteral("%1 — %2").arg(title, QString::fromLatin1(kCaption))
                           : QString::fromLatin1(kCaption));
  showCurrentPage();
}

void MainWindow::showCurrentPage() {
  const int index = currentPage();
  page_.reset();
  // loadPage may give nothing for a missing or unreadable file; the view then gets a null image
  // and shows the empty text set below.
  if (document_ && index >= 0) page_ = loadPage(document_->pagePath(index));
  view_->setImage(page_ ? page_->image : QImage());
  if (!document_) {
    pageText_->setText(tr("Create a document (Ctrl+N) or open one (Ctrl+O), then scan its pages."));
    view_->setEmptyText(tr("No document open"),
                        tr("Create a document with File › New Document (Ctrl+N), or open one with File › Open "
                           "Document (Ctrl+O) or File › Open Recent. Then put the sheets in the feeder and "
                           "press Scan."));
  } else if (index < 0) {
    pageText_->setText(tr("No pages yet: put the sheets in the feeder and press Scan."));
    view_->setEmptyText(document_->readOnly() ? tr("No pages") : tr("No pages yet"),
                        document_->readOnly()
                            ? tr("This document has no pages, and it is open read-only here.")
                            : tr("Put the sheets in the feeder and press Scan (Ctrl+Return), or import pictures "
                                 "with File › Import Pages (Ctrl+I) or by dropping them here."));
  } else {
    const QString facts = page_ ? describePage(*page_) : tr("the page file cannot be read");
    pageText_->setText(tr("Page %1 of %2 — %3").arg(index + 1).arg(strip_->count()).arg(facts));
    // Seen only where the page's file is gone or unreadable, in place of what an
    // empty view said before.
    view_->setEmptyText(tr("The page cannot be shown"),
                        tr("Its file %1 is missing or cannot be read.")
                            .arg(QString::fromStdString(document_->pagePath(index).string())));
  }
  updateCommands();
  updateZoomText();
}

void MainWindow::updateCommands() {
  const bool hasPage = document_ && currentPage() >= 0;
  for (const auto& [name, action] : commands_) {
    // kNeedDocument commands need only a document, every other one a current page, unless
    // kAlwaysAvailable lists it; the rules below then override single commands.
    const bool needed = listed(kNeedDocument, name) ? document_ != nullptr : hasPage;
    action->setEnabled(listed(kAlwaysAvailable, name) || needed);
  }
  command(QStringLiteral("undo"))->setEnabled(document_ && !undoable_.empty());
  command(QStringLiteral("redo"))->setEnabled(document_ && !redoable_.empty());
  command(QStringLiteral("export"))->setEnabled(document_ && strip_->count() > 0);
  // Copy in 256 Colours is offered only for 24-bit pages.
  command(QStringLiteral("copy256"))->setEnabled(hasPage && page_ && page_->depth == 24);
  command(QStringLiteral("moveEarlier"))->setEnabled(hasPage && currentPage() > 0);
  // Scan Backs stays available only while the last scanned stack is still the document's last
  // pages.
  command(QStringLiteral("scanBacks"))->setEnabled(lastStackEndsDocument());
  command(QStringLiteral("reverseOrder"))->setEnabled(document_ && strip_->count() > 1);
  command(QStringLiteral("moveLater"))->setEnabled(hasPage && currentPage() + 1 < strip_->count());
  // The scanning and read-only limits come last so they override every rule above.
  if (scanning_)
    for (const auto& [name, action] : commands_)
      if (!listed(kAvailableWhileScanning, name)) action->setEnabled(false);
  if (document_ && document_->readOnly())
    for (const auto& [name, action] : commands_)
      if (!listed(kAvailableReadOnly, name)) action->setEnabled(false);
  // Dragging in the strip reorders pages, so it follows the same limits.
  strip_->setDragEnabled(!scanning_ && !(document_ && document_->readOnly()));
}

void MainWindow::updateZoomText() {
  const QString percent = QStringLiteral("%1 %").arg(std::lround(view_->zoom() * 100));
  // A zoom of 0.354 reads 35 %, and Fit (35 %) while the view fits the page; with no page the text
  // is empty.
  zoomText_->setText(page_ ? (view_->fitting() ? tr("Fit (%1)").arg(percent) : percent) : QString());
}

void MainWindow::warn(const QString& text) {
  QMessageBox::warning(this, QString::fromLatin1(kCaption), text);
}

void MainWindow::warnFailure(const QString& what, int index) {
  // Callers pass -1 where no single page failed, and failureReason gets it as it is.
  warn(tr("%1: %2.").arg(what, QString::fromStdString(document_->failureReason(index))));
}

// Turns any std::exception from the work into a warning, so a command ends here instead of
// unwinding into the event loop.
void MainWindow::guarded(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& error) {
    warn(tr("The document's files could not be read or written: %1").arg(QString::fromLocal8Bit(error.what())));
  }
}

void MainWindow::newDocument() {
  // A save dialog lets a new name be typed; the replace question is skipped, since the chosen name
  // goes to openDocument with create set.
  const QString chosen = QFileDialog::getSaveFileName(this, tr("New Document"), QFileInfo(config_.lastFolder()).path(),
                                                      QString(), nullptr, QFileDialog::DontConfirmOverwrite);
  if (!chosen.isEmpty()) openDocument(fileText(Document::folderFor(chosen.toStdString())), true);
}

void MainWindow::chooseDocument() {
  const QString chosen =
      QFileDialog::getExistingDirectory(this, tr("Open Document"), QFileInfo(config_.lastFolder()).path());
  if (!chosen.isEmpty()) openDocument(chosen, false);
}

void MainWindow::importPages() {
  importFiles(
      QFileDialog::getOpenFileNames(this, tr("Import Pages"), QDir::homePath(), importFilter()));
}

namespace {

// The local files among dropped URLs.
QStringList droppedFiles(const QMimeData* data) {
  // Only local files count; other URLs are ignored, and null data gives an empty list.
  QStringList files;
  if (data)
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) files.append(url.toLocalFile());
  return files;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted only where the drop would import: an editable document, no scan running and
  // at least one local file.
  if (document_ && !document_->readOnly() && !scanning_ && !droppedFiles(event->mimeData()).isEmpty())
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList files = droppedFiles(event->mimeData());
  // The conditions are checked again, as they may have changed during the drag.
  if (files.isEmpty() || !document_ || document_->readOnly() || scanning_) return;
  event->acceptProposedAction();
  importFiles(files);
}

void MainWindow::importFiles(const QStringList& files) {
  if (!document_) return;
  PageOrder imported;
  int last = currentPage();
  guarded([&] {
    // One temporary folder holds the conversions of all non-BMP files; QTemporaryDir removes it
    // when the lambda ends.
    const QTemporaryDir converted(QDir::tempPath() + QStringLiteral("/pelvane-desk-import-XXXXXX"));
    for (const QString& file : files) {
      std::vector<fs::path> pictures{file.toStdString()};
      // BMP files are imported directly; others go through bmpPagesOf, which answers a list of
      // page files.
      if (!isBmp(pictures.front())) {
        if (!converted.isValid()) {
          warn(tr("No room to convert %1 in %2.").arg(file, QDir::tempPath()));
          continue;
        }
        QString error;
        pictures = bmpPagesOf(pictures.front(), converted.path().toStdString(), "picture", error);
        if (pictures.empty()) {
          warn(error);
          continue;
        }
      }
      bool cancelled = false;
      for (const fs::path& picture : pictures) {
        const std::optional<int> added = document_->importPage(picture, hostWindow(), cancelled);
        // Cancelling stops this file and, below, every file after it.
        if (cancelled) break;
        if (!added) {
          warn(tr("%1 is not a bitmap this program can read.").arg(file));
          // An unreadable page ends this file, but the next file is still tried.
          break;
        }
        last = *added;
        // Pages are recorded by name, which the Import step's undo and redo hand to takeOut and
        // putBack.
        imported.push_back(document_->pageName(last));
      }
      std::error_code code;
      for (const fs::path& picture : pictures)
        if (picture.parent_path() == fs::path(converted.path().toStdString())) fs::remove(picture, code);
      if (cancelled) break;
    }
  });
  // Also the pages in before a file error stopped the import go back together.
  if (!imported.empty()) record({Step::Kind::Import, imported});
  // The last imported page becomes current; with none, the page current before.
  guarded([&] { refresh(last); });
}

void MainWindow::scan() {
  const PageOrder stack = scanIntoDocument();
  if (!stack.empty()) {
    lastStack_ = stack;
    updateCommands();  // Scan Backs pairs it now
  }
  // A close asked for during the scan happens now that the scan has returned.
  if (closeAfterScan_) close();
}

PageOrder MainWindow::scanIntoDocument() {
  if (!document_ || scanning_) return {};
  // Set before updateCommands, so every command outside kAvailableWhileScanning is disabled while
  // pages arrive.
  scanning_ = true;
  updateCommands();
  ScanReport report;
  guarded([&] {
    // scanStack refreshes to each page as it arrives and polls closeAfterScan_ to learn whether to
    // stop.
    scanStack(
        *document_, hostWindow(), report, [this](int index) { refresh(index); }, [this] { return closeAfterScan_; });
  });
  // The pages of one Scan come and go together; the image options' changes of
  // them are steps of their own after it.
  if (!report.pages.empty()) record({Step::Kind::Scan, report.pages});
  // Recorded after the Scan step, so Undo takes back the image options' edits before the scanned
  // pages go out.
  for (int edit = 0; edit < report.edits; ++edit) record({Step::Kind::Edit});
  guarded([&] {
    // Shows the last page when pages came in, otherwise the page current before.
    refresh(report.pages.empty() ? currentPage() : document_->pageCount() - 1);
    if (!report.error.empty()) warn(QString::fromLocal8Bit(report.error.c_str()));
    if (!report.pageProblems.empty()) {
      QStringList problems;
      for (const std::string& problem : report.pageProblems) problems.append(QString::fromStdString(problem));
      warn(tr("The scan's image options left these pages as scanned:\n%1").arg(problems.join(QLatin1Char('\n'))));
    }
  });
  scanning_ = false;
  updateCommands();
  return report.pages;
}

bool MainWindow::lastStackEndsDocument() const {
  if (!document_ || lastStack_.empty()) return false;
  const int count = document_->pageCount();
  const auto pages = static_cast<int>(lastStack_.size());
  // Compares names at the end: 3 pages scanned into a document of 10 match while indexes 7 to 9
  // are still those three, in order.
  return pages <= count && orderOf(*document_, count - pages, pages) == lastStack_;
}

// Both windows keep what they change in Pelvane's settings; the desk needs no answer.
void MainWindow::showSettingsSheet() {
  // Afterwards the scan button is updated for the mode and resolution now set.
  SCAN_ShowPropertyPage(hostWindow(), 1);
  updateScanButton();
}

void MainWindow::runCalibration() { SCAN_DoCalibration(hostWindow()); }

void MainWindow::turn(Turn turn) {
  const int index = currentPage();
  if (!document_ || index < 0) return;
  guarded([&] {
    const bool turned = document_->turnPage(index, turn, hostWindow());
    // Only a turn that took effect is recorded; the warning comes after refresh, so the view
    // behind it is current.
    if (turned) record({Step::Kind::Edit});
    refresh(index);
    if (!turned) warnFailure(tr("The page could not be changed"), index);
  });
}

void MainWindow::movePage(int from, int to) { movePages({from}, to); }

void MainWindow::movePages(const std::vector<int>& pages, int onto) {
  if (!document_ || scanning_ || pages.empty()) return;
  guarded([&] {
    // The whole order is taken before the move and compared with the one after it in recordOrder.
    const PageOrder before = orderOf(*document_, 0, document_->pageCount());
    const std::optional<std::vector<int>> moved = document_->movePages(pages, onto);
    recordOrder(before);  // also a move that stopped half-way can be taken back
    if (!moved) {
      refresh(currentPage());
      warnFailure(tr("The pages could not be moved"), -1);
      return;
    }
    // The moved pages stay selected and the last of them becomes current.
    refresh(moved->back(), *moved);
  });
}

void MainWindow::moveCurrent(int step) { movePage(currentPage(), currentPage() + step); }

void MainWindow::deletePage() {
  const int index = currentPage();
  if (!document_ || index < 0) return;
  guarded([&] {
    // The name is taken first, since after deleting the index no longer names this page.
    const std::string name = document_->pageName(index);
    if (document_->deletePage(index)) {
      record({Step::Kind::Delete, {name}});
      statusBar()->showMessage(tr("Page deleted; Undo brings it back until the document closes."), 5000);
    } else {
      refresh(index);
      warnFailure(tr("The page could not be deleted"), index);
      return;
    }
    // The same index now shows the page that follows the deleted one.
    refresh(index);
  });
}

void MainWindow::record(Step step) {
  // A new step clears the redo list, since those steps no longer follow from the present state.
  undoable_.push_back(std::move(step));
  redoable_.clear();
}

void MainWindow::recordOrder(const PageOrder& before) {
  PageOrder after = orderOf(*document_, 0, document_->pageCount());
  // An order step keeps both full orders, so undo and redo can arrange either at once; an
  // unchanged order records nothing.
  if (after != before) record({Step::Kind::Order, {}, before, std::move(after)});
}

std::optional<int> MainWindow::takeBack(const Step& step) {
  switch (step.kind) {
    case Step::Kind::Delete: return document_->putBack(step.pages);
    case Step::Kind::Edit: return document_->undoEdit();
    case Step::Kind::Order:
      // Undoing an order keeps the current row.
      if (arrange(*document_, 0, step.before)) return currentPage();
      return std::nullopt;
    case Step::Kind::Copy:
    case Step::Kind::Scan:
    case Step::Kind::Import: {
      const std::optional<int> first = document_->takeOut(step.pages);
      if (!first) return std::nullopt;
      // After pages are taken out, the page before the first of them is shown: first at 5 shows 4,
      // first at 0 shows 0.
      return std::max(0, *first - 1);  // the page before them
    }
  }
  return std::nullopt;
}

std::optional<int> MainWindow::doAgain(const Step& step) {
  switch (step.kind) {
    case Step::Kind::Delete: {
      const std::optional<int> page = document_->takeOut(step.pages);
      if (!page) return std::nullopt;
      // Redoing a delete shows the page now in its place, or the last page: deleting the last of 5
      // again shows index 3.
      return std::min(*page, document_->pageCount() - 1);
    }
    case Step::Kind::Edit: return document_->redoEdit();
    case Step::Kind::Order:
      if (arrange(*document_, 0, step.after)) return currentPage();
      return std::nullopt;
    case Step::Kind::Copy:
    case Step::Kind::Scan:
    case Step::Kind::Import: return document_->putBack(step.pages);
  }
  return std::nullopt;
}

QString MainWindow::undoFailure(Step::Kind kind) {
  switch (kind) {
    case Step::Kind::Delete: return tr("The deleted page could not be put back");
    case Step::Kind::Edit: return tr("The page as it was before the change could not be put back");
    case Step::Kind::Order: return tr("The pages could not be put back in their order");
    case Step::Kind::Copy: return tr("The copy could not be taken out");
    case Step::Kind::Scan: return tr("The scanned pages could not be taken out");
    case Step::Kind::Import: return tr("The imported pages could not be taken out");
  }
  return {};
}

void MainWindow::undo() {
  if (!document_ || undoable_.empty()) return;
  guarded([&] {
    // A copy, because the step moves from one list to the other below.
    const Step last = undoable_.back();
    const std::optional<int> index = takeBack(last);
    if (index) {  // a failed undo can be tried again
      undoable_.pop_back();
      redoable_.push_back(last);
    }
    // The page the step returned, or the current one when it failed.
    refresh(index.value_or(currentPage()));
    if (!index) {
      warnFailure(undoFailure(last.kind), -1);
    } else if (last.kind == Step::Kind::Scan || last.kind == Step::Kind::Import) {
      // Many pages may go at one key press: say so, and how they come back.
      const QString what = last.kind == Step::Kind::Scan ? tr("scan") : tr("import");
      const QString redoKey = command(QStringLiteral("redo"))->shortcut().toString(QKeySequence::NativeText);
      statusBar()->showMessage(
          last.pages.size() == 1
              ? tr("The page of the %1 was taken out; Redo (%2) brings it back.").arg(what, redoKey)
              : tr("The %1 pages of the %2 were taken out; Redo (%3) brings them back.")
                    .arg(last.pages.size())
                    .arg(what, redoKey),
          8000);
    }
  });
}

void MainWindow::redo() {
  if (!document_ || redoable_.empty()) return;
  guarded([&] {
    const Step next = redoable_.back();
    const std::optional<int> index = doAgain(next);
    if (index) {
      redoable_.pop_back();
      undoable_.push_back(next);
      statusBar()->clearMessage();  // an Undo's word that Redo brings pages back is past
    }
    refresh(index.value_or(currentPage()));
    if (!index) warnFailure(tr("The change could not be made again"), -1);
  });
}

void MainWindow::rearrange(const PageOrder& order, int current) {
  const PageOrder before = orderOf(*document_, 0, document_->pageCount());
  // An order equal to the present one is neither arranged nor recorded.
  if (order == before) return;
  if (!arrange(*document_, 0, order)) warn(tr("The pages could not all be moved; the order is partly changed."));
  // Recorded even after a partial arrange, so whatever did move can be taken back.
  recordOrder(before);
  refresh(current);
}

void MainWindow::scanBacks() {
  if (!document_ || scanning_ || !lastStackEndsDocument()) return;
  // The fronts are taken before the backs are scanned.
  const PageOrder fronts = lastStack_;
  const PageOrder backs = scanIntoDocument();
  if (closeAfterScan_) {
    close();
    return;
  }
  // No backs came in, so there is nothing to pair.
  if (!document_ || backs.empty()) return;
  guarded([&] {
    const PageOrder all = orderOf(*document_, 0, document_->pageCount());
    const auto stacks = static_cast<std::ptrdiff_t>(fronts.size() + backs.size());
    PageOrder scanned = fronts;
    scanned.insert(scanned.end(), backs.begin(), backs.end());
    // The fronts and then the backs must be the document's last pages; anything moved in between
    // leaves the backs at the end.
    if (static_cast<std::ptrdiff_t>(all.size()) < stacks || PageOrder(all.end() - stacks, all.end()) != scanned) {
      warn(tr("The fronts are no longer the last pages before the backs, so the backs stay at the end."));
      return;
    }
    if (backs.size() != fronts.size())
      warn(tr("%1 backs for %2 fronts: the backs are paired from the first front on.").arg(backs.size()).arg(fronts.size()));
    // No step of its own: the scan's Undo takes the backs out from between the
    // fronts, and its Redo puts them back there, where they were taken from.
    const int first = static_cast<int>(all.size() - static_cast<std::size_t>(stacks));
    // withBacksInterleaved gives the order for the pages from that index on.
    if (!arrange(*document_, first, withBacksInterleaved(fronts, backs)))
      warn(tr("The pages could not all be moved; the order is partly changed."));
    refresh(first);
  });
}

void MainWindow::reverseOrder() {
  if (!document_) return;
  guarded([&] {
    PageOrder order = orderOf(*document_, 0, document_->pageCount());
    std::vector<int> chosen = strip_->selectedPages();
    // With fewer than two pages selected, the whole document is reversed.
    if (chosen.size() < 2) {
      chosen.clear();
      for (int i = 0; i < document_->pageCount(); ++i) chosen.push_back(i);
    }
    std::sort(chosen.begin(), chosen.end());
    PageOrder names;
    for (int index : chosen) names.push_back(order[static_cast<std::size_t>(index)]);
    std::reverse(names.begin(), names.end());
    // The selected places keep their positions and trade pages: selecting indexes 2, 5 and 7 swaps
    // the pages at 2 and 7, and 5 keeps its own.
    for (std::size_t i = 0; i < chosen.size(); ++i) order[static_cast<std::size_t>(chosen[i])] = names[i];
    rearrange(order, currentPage());
  });
}

void MainWindow::editCurrentPage(PageEdit edit) {
  const int index = currentPage();
  if (!document_ || index < 0) return;
  guarded([&] {
    // The wait cursor covers editPage only, not the warning or message that follows.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const EditResult result = editPage(*document_, index, edit, hostWindow());
    QApplication::restoreOverrideCursor();
    showEditResult(result, index);
  });
}

void MainWindow::cropCurrentPage(const QRect& area) {
  const int index = currentPage();
  if (!document_ || index < 0 || scanning_) return;
  guarded([&] { showEditResult(cropPage(*document_, index, area, hostWindow()), index); });
}

void MainWindow::showEditResult(const EditResult& result, int index) {
  // Only an edit that changed the page becomes a step; a failure warns, any other outcome shows
  // its message in the status bar.
  if (result.changed()) record({Step::Kind::Edit});
  if (result.outcome == EditResult::Outcome::Failed) {
    warn(result.message);
  } else {
    const QString undo = result.changed() ? tr(" Undo (Ctrl+Z) puts the page back as it was.") : QString();
    statusBar()->showMessage(result.message + undo, 8000);
  }
  refresh(index);
}

void MainWindow::copyCurrentPage(const std::function<std::optional<int>(int)>& copy, const QString& failure) {
  const int index = currentPage();
  if (!document_ || index < 0) return;
  guarded([&] {
    const std::optional<int> made = copy(index);
    if (made) record({Step::Kind::Copy, {document_->pageName(*made)}});
    refresh(made.value_or(index));
    if (!made) warnFailure(failure, index);
  });
}

void MainWindow::exportDocument() {
  if (!document_) return;
  // The base is the document's title in the folder that holds the document.
  ExportDialog dialog(fileText(document_->folder().parent_path() / document_->title()), strip_->count(),
                      strip_->selectedPages(), this);
  if (dialog.exec() == QDialog::Accepted)
    exportTo(dialog.format(), dialog.destination(), dialog.pages(), dialog.pdfOptions());
}

bool MainWindow::exportTo(ExportDialog::Format format, const QString& destination, const std::vector<int>& chosen,
                          const PdfOptions& options) {
  if (!document_ || destination.isEmpty()) return false;
  std::vector<fs::path> pages;
  // An empty choice exports every page; indexes outside the document are skipped.
  if (chosen.empty())
    for (int i = 0; i < document_->pageCount(); ++i) pages.push_back(document_->pagePath(i));
  for (int index : chosen)
    if (index >= 0 && index < document_->pageCount()) pages.push_back(document_->pagePath(index));
  const QString stem = QString::fromStdString(document_->title());
  ExportProgress progress;
  QString error;
  bool written = false;
  // The export runs on a worker thread, sharing progress with the timer that reads it.
  runWithProgress(tr("Exporting the pages…"), static_cast<int>(pages.size()), progress, [&] {
    written = format == ExportDialog::Format::Pdf ? exportPdf(pages, destination, options, progress, error)
                                                  : exportPngs(pages, destination, stem, progress, error);
  });
  if (!written) {
    warn(error);
    return false;
  }
  // The two texts take their arguments differently: the plural takes the count first, then the
  // place.
  statusBar()->showMessage(
      (pages.size() == 1 ? tr("Exported the page to %1") : tr("Exported %1 pages to %2").arg(pages.size()))
          .arg(destination),
      8000);
  return true;
}

void MainWindow::runWithProgress(const QString& text, int pages, ExportProgress& progress,
                                 const std::function<void()>& work) {
  QProgressDialog dialog(text, tr("Cancel"), 0, pages, this);
  // Window-modal, so the main window takes no input while the loop below runs.
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setMinimumDuration(kProgressDelayMs);
  // Cancel only asks the export to stop through ExportProgress; the loop still waits for the
  // thread to end.
  connect(&dialog, &QProgressDialog::canceled, this, [&progress] { progress.cancel(); });
  QEventLoop waiting;
  // work runs on the new thread, so it touches no widget; what it writes, such as written and
  // error, is read after wait().
  std::unique_ptr<QThread> worker(QThread::create(work));
  connect(worker.get(), &QThread::finished, &waiting, &QEventLoop::quit);
  QTimer ticks;
  connect(&ticks, &QTimer::timeout, &dialog, [&] {
    if (!dialog.wasCanceled()) dialog.setValue(progress.pagesDone());
  });
  ticks.start(kProgressTickMs);
  worker->start();
  // This local loop keeps the window painting and the progress dialog answering until the thread
  // finishes.
  waiting.exec();
  // wait() makes sure the thread has fully ended before worker is destroyed.
  worker->wait();
}

void MainWindow::about() {
  // Zero-filled, so a call that writes nothing leaves empty text.
  char version[24] = {};
  char model[100] = {};
  // The version is read only when a ready scanner reported its model.
  const bool found = scanner_.ready() && SCAN_GetModel(model, sizeof model) != 0;
  if (found) SCAN_GetVersion(version);
  QMessageBox::about(this, tr("About Pelvane Desk"),
                     tr("<p><b>Pelvane Desk</b> scans stacks of sheets into document folders through the "
                        "Pelvane library, and turns, orders and exports their pages.</p><p>Scanner: %1</p>")
                         .arg(found ? QStringLiteral("%1, firmware %2").arg(QString::fromLatin1(model),
                                                                            QString::fromLatin1(version))
                                    : tr("none found")));
}

void MainWindow::askToCloseAfterScan() {
  // A question already showing is not asked again.
  if (closeQuestion_) return;
  closeQuestion_ = new QMessageBox(
      QMessageBox::Question, QString::fromLatin1(kCaption),
      tr("A scan is running. Stop after the page being scanned and close the window? Every page scanned is kept."),
      QMessageBox::Yes | QMessageBox::No, this);
  closeQuestion_->setDefaultButton(QMessageBox::Yes);
  closeQuestion_->setAttribute(Qt::WA_DeleteOnClose);
  connect(closeQuestion_, &QMessageBox::finished, this, [this](int answer) {
    if (answer != QMessageBox::Yes) return;
    closeAfterScan_ = true;
    // If the scan ended while the question was open, the window closes now; otherwise scan() or
    // scanBacks() closes it when the scan returns.
    if (!scanning_) close();
  });
  closeQuestion_->open();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The scan is still returning into the document: it ends first.
  if (scanning_) {
    // The close is refused while scanning; the person is asked once instead.
    event->ignore();
    if (!closeAfterScan_) askToCloseAfterScan();
    return;
  }
  config_.setWindowGeometry(saveGeometry());
  // Geometry is saved and written out before the document is released.
  config_.sync();
  // Releasing the document here closes it before the window itself is destroyed.
  document_.reset();
  event->accept();
}

}  // namespace desk
