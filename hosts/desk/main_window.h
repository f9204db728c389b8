#pragma once

// The desk's main window: the document's thumbnail strip beside the page view, the
// commands in menus and on the tool bar, each with a keyboard shortcut.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "desk_config.h"
#include "document.h"
#include "export.h"
#include "export_dialog.h"
#include "page_commands.h"
#include "page_order.h"
#include "page_image.h"

class QLabel;
class QMenu;
class QMessageBox;
class QToolButton;

namespace desk {

class PageStrip;
class PageView;
class ScannerSession;

inline constexpr const char* kCaption = "Pelvane Desk";

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(ScannerSession& scanner, DeskConfig& config, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Opens (or creates) a document folder; a message tells why when it cannot.
  bool openDocument(const QString& folder, bool create);
  void closeDocument();
  Document* document() const { return document_.get(); }
  int currentPage() const;
  void setCurrentPage(int index);

  // The command of that name ("scan", "rotateLeft", ...), for menus, tests and shortcuts.
  QAction* command(const QString& name) const;
  PageStrip* strip() const { return strip_; }
  PageView* view() const { return view_; }

  // Imports the pictures as pages at the end, as one step of Undo.
  void importFiles(const QStringList& files);
  // Scans the feeder's stack into the document, as one step of Undo.
  void scan();
  // Scans the backs of the last stack and puts each behind its front.
  void scanBacks();
  // Turns round the order of the selected pages, or of all when one is selected.
  void reverseOrder();
  void turn(Turn turn);
  void movePage(int from, int to);
  // Moves the pages to the place of page `onto` (Document::movePages).
  void movePages(const std::vector<int>& pages, int onto);
  // Exports the pages at those indexes (all when none are named) in the format.
  bool exportTo(ExportDialog::Format format, const QString& destination, const std::vector<int>& pages = {},
                const PdfOptions& options = {});

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Pictures dropped from a file manager are imported as pages.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Command;
  void createCommands();
  void addCommand(const Command& command);
  void createMenus();
  // The documents opened recently, but the one open here.
  void fillRecentMenu();
  // The Scan button's words: the mode and resolution the scanner's settings hold.
  void updateScanButton();
  void newDocument();
  void chooseDocument();
  void importPages();
  void showSettingsSheet();
  void runCalibration();
  void moveCurrent(int step);
  void deletePage();
  void undo();
  void redo();
  // Deskew, Clean Edges or Compress on the current page, then shows what came of it.
  void editCurrentPage(PageEdit edit);
  void cropCurrentPage(const QRect& area);
  void showEditResult(const EditResult& result, int index);
  // Puts the whole document in `order`, remembering the one before for Undo.
  void rearrange(const PageOrder& order, int current);
  // Runs `copy` on the current page and shows the copy, or tells `failure`.
  void copyCurrentPage(const std::function<std::optional<int>(int)>& copy, const QString& failure);
  void exportDocument();
  // Runs `work` off the window's thread while a progress window counts `pages`;
  // its Cancel tells `progress`.
  void runWithProgress(const QString& text, int pages, ExportProgress& progress, const std::function<void()>& work);
  void about();
  void refresh(int current, const std::vector<int>& selected = {});
  void showCurrentPage();
  void updateCommands();
  void updateZoomText();
  // Asks, without holding up the scan, whether to close once the page being scanned is in.
  void askToCloseAfterScan();
  void warn(const QString& text);
  // Tells that `what` failed and why, from what the document finds (page `index`'s file, its folders, the disk).
  void warnFailure(const QString& what, int index);
  // Runs a command on the document, telling the user of a file error it meets.
  void guarded(const std::function<void()>& work);
  HostWindow hostWindow() { return static_cast<QWidget*>(this); }

  ScannerSession& scanner_;
  DeskConfig& config_;
  std::unique_ptr<Document> document_;
  std::optional<PageImage> page_;
  std::map<QString, QAction*> commands_;
  // A page operation as Undo and Redo see it. Each way goes through the
  // document's own whole-old-or-whole-new steps: pages taken out (kept until the
  // document closes) or put back in their places, a page's picture swapped with
  // its kept version, the records put in an order.
  struct Step {
    enum class Kind { Delete, Edit, Order, Copy, Scan, Import } kind;
    PageOrder pages = {};   // the page deleted, or the pages the copy, scan or import added
    PageOrder before = {};  // of the whole document, around an Order step
    PageOrder after = {};
  };
  // A new operation: Undo can take it back, and what was undone cannot be redone.
  void record(Step step);
  // The order of the whole document became `after` from `before`.
  void recordOrder(const PageOrder& before);
  // Takes the step back or does it again; answers the page to show, or nothing.
  std::optional<int> takeBack(const Step& step);
  std::optional<int> doAgain(const Step& step);
  static QString undoFailure(Step::Kind kind);
  // Scans a stack into the document, recorded as one step; answers the pages it added.
  PageOrder scanIntoDocument();
  // Whether the pages of the last Scan are still the document's last, for Scan Backs to pair.
  bool lastStackEndsDocument() const;
  std::vector<Step> undoable_;  // last first
  std::vector<Step> redoable_;
  PageOrder lastStack_;  // the pages of the last Scan: the fronts that Scan Backs pairs
  PageStrip* strip_;
  PageView* view_;
  QLabel* pageText_;
  QLabel* zoomText_;
  QMenu* recentMenu_;
  QToolButton* scanButton_ = nullptr;
  bool scanning_ = false;
  bool closeAfterScan_ = false;
  QPointer<QMessageBox> closeQuestion_;
};

}  // namespace desk
