/*
 * Implements the settings sheet shared by both sheet styles: a modal dialog whose tab widget holds
 * the pages, with OK, Cancel and a hidden standard Apply placed below it. Child buttons and tool
 * bars send their ids to command(), which dispatches them, while subclasses supply layOut() and
 * ok(). Layout waits for the first showEvent: until then, children sit at a provisional rectangle.
 * That first showEvent calls layOut(), enters the current page and shows the free disk space. A
 * tab change stores the page being left and fills the page being entered. Help requests walk up
 * from the asked widget to a tool bar, then a page, and finally the sheet's own table.
 */
#include "ui/sheet_window.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "engine/results.h"
#include "sheets/sheet_engine.h"
#include "ui/context_help.h"
#include "ui/control_id.h"
#include "ui/text.h"
#include "ui/preview_frame.h"
#include "ui/help_controls.h"
#include "ui/page_widgets.h"

namespace pelvane::ui {

namespace {

// The standard sheet: tabs at (7, 7), its buttons below them, right-aligned.
constexpr int kMargin = 7;
constexpr int kStandardButtonWidth = 75;
constexpr int kStandardButtonHeight = 23;
constexpr int kStandardButtonGap = 6;
// The smallest page area; a page whose size hint is larger makes the area larger.
constexpr QSize kSmallestPageArea{340, 330};
// Where children go before the first showing lays them out.
constexpr QRect kProvisional{20, 400, 60, 20};

}  // namespace

SheetWindow::SheetWindow(SheetStyle style, const SheetRequest& request)
    : QDialog(static_cast<QWidget*>(request.parent)), style_(style) {
  setWindowTitle(QString::fromLocal8Bit(request.caption.c_str()));
  setModal(true);
  setContextMenuPolicy(Qt::PreventContextMenu);
  installContextHelp(this, [this](QWidget* asked, const QPoint& globalPos) { return helpAbout(asked, globalPos); });
}

short SheetWindow::run() {
  // exec()'s result is ignored; the end code is whatever finish() last stored, and Cancel keeps
  // the code already held.
  exec();
  return endCode_;
}

void SheetWindow::addPages(const SheetPages& pages, int logoHeight) {
  tabs_ = new QTabWidget(this);
  QSize area = kSmallestPageArea;
  for (SheetPage* page : pages) {
    tabs_->addTab(page, page->title());
    // The area takes the largest width and height among the hints; for example, a 360×300 page
    // with the 340×330 floor gives 360×330.
    area = area.expandedTo(page->sizeHint());
  }
  tabs_->move(kMargin, kMargin);
  connect(tabs_, &QTabWidget::currentChanged, this, &SheetWindow::pageChanged);
  ok_ = addButton(kOkButton, QStringLiteral("OK"));
  cancel_ = addButton(kCancelButton, QStringLiteral("Cancel"));
  standardApply_ = addButton(kStandardApply, QStringLiteral("&Apply"));
  ok_->setDefault(true);

  // The shortfall depends on where the buttons land, so the sheet is placed once, measured, then
  // placed again taller if needed.
  placeStandardSheet(area);
  // The preview panel grows with the sheet's width; the page area grows to hold it.
  if (const int shortfall = pageAreaShortfall(style_, standardButtons(), logoHeight); shortfall > 0)
    placeStandardSheet(area + QSize(0, shortfall));
}

void SheetWindow::placeStandardSheet(const QSize& pageArea) {
  // The tab widget is the page area plus 4 pixels each way, plus the tab bar's height.
  tabs_->resize(pageArea + QSize(4, tabs_->tabBar()->sizeHint().height() + 4));
  const int buttonsTop = tabs_->geometry().bottom() + 1 + kMargin;
  // Apply's right edge lines up with the tabs' right edge, and Cancel and OK step 81 pixels left
  // each. For example, a right edge at 350 puts Apply at 276, Cancel at 195 and OK at 114.
  const int applyLeft = tabs_->geometry().right() + 1 - kStandardButtonWidth;
  const int step = kStandardButtonWidth + kStandardButtonGap;
  ok_->setGeometry(applyLeft - 2 * step, buttonsTop, kStandardButtonWidth, kStandardButtonHeight);
  cancel_->setGeometry(applyLeft - step, buttonsTop, kStandardButtonWidth, kStandardButtonHeight);
  standardApply_->setGeometry(applyLeft, buttonsTop, kStandardButtonWidth, kStandardButtonHeight);
  resize(tabs_->geometry().right() + 1 + kMargin, buttonsTop + kStandardButtonHeight + kMargin);
}

StandardButtons SheetWindow::standardButtons() const {
  const QRect apply = standardApply_->geometry();
  return {apply.right() + 1, apply.top(), ok_->geometry().top(), ok_->height()};
}

QPushButton* SheetWindow::addButton(int id, const QString& text) {
  auto* button = new QPushButton(text, this);
  setControlId(button, id);
  // With auto-default off, only OK is the default button for Enter.
  button->setAutoDefault(false);
  button->setGeometry(kProvisional);
  // The unit button answers tool-tip requests as the tool bars' buttons do.
  if (id == kUnitButton) button->setToolTip(fromView(toolTipText(id)));
  // Every button reports its click as its id to command(), so an override of command() sees the
  // ids of all buttons.
  connect(button, &QPushButton::clicked, this, [this, id] { command(id); });
  return button;
}

QFrame* SheetWindow::addEtchedFrame() {
  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  frame->setGeometry(kProvisional);
  // Lowered so that the frame sits behind the sibling controls it surrounds.
  frame->lower();
  return frame;
}

QLabel* SheetWindow::addLabel(const QString& text, bool centred) {
  auto* label = new QLabel(text, this);
  if (centred) label->setAlignment(Qt::AlignCenter);
  label->setGeometry(kProvisional);
  return label;
}

HelpToolBar* SheetWindow::addToolBar(int id) {
  auto* bar = new HelpToolBar(id, this);
  bar->setGeometry(kProvisional);
  connect(bar, &HelpToolBar::command, this, &SheetWindow::command);
  return bar;
}

void SheetWindow::addPreview() {
  horizontalRuler_ = new Ruler(kHorizontalRuler, this);
  verticalRuler_ = new Ruler(kVerticalRuler, this);
  slider_ = new HelpSlider(this);
  preview_ = new cpvframe(this);
  // The label pointers are passed as they stand at this call, so a label made after it is not
  // among them.
  preview_->Attach({horizontalRuler_, verticalRuler_, unitLabel_, colourLabel_, widthLabel_, heightLabel_,
                    imageSizeLabel_});
  preview_->Redraw(RedrawKind::ScanArea);
  connect(preview_, &cpvframe::scanAreaChanged, this, [this] { command(kScanAreaChanged); });
  // Queued, so select mode is set from the event loop rather than now; setPreviewMode uses
  // modeToolBar_, which must exist by then.
  QMetaObject::invokeMethod(this, [this] { command(kSelectModeCommand); }, Qt::QueuedConnection);
}

void SheetWindow::redraw(RedrawKind kind) { preview_->Redraw(kind); }

int SheetWindow::activePageIndex() const { return tabs_->currentIndex(); }

SheetPage* SheetWindow::page(int index) const { return qobject_cast<SheetPage*>(tabs_->widget(index)); }

int SheetWindow::pageCount() const { return tabs_->count(); }

void SheetWindow::command(int id) {
  switch (id) {
    case kOkButton: ok(); break;
    case kStartScanCommand:
      // Start Scan sets this flag before ok(), so ok() can tell it apart from a plain OK.
      startScanRequested_ = true;
      ok();
      break;
    // Cancel ends with the code already held, which is kNoCodeYet unless something set another.
    case kCancelButton: finish(endCode_); break;
    case kScanAreaChanged:
      if (SheetPage* active = page(activePageIndex())) active->scanAreaChanged();
      break;
    case kCalibrateCommand: runCalibration(); break;
    case kPreviewCommand: runPreviewScan(); break;
    case kZoomModeCommand: setPreviewMode(kZoomMode); break;
    case kSelectModeCommand: setPreviewMode(kSelectMode); break;
    case kColourModeCommand: setPreviewMode(kColourMode); break;
    case kUnitButton: toggleUnit(); break;
    default: break;
  }
}

void SheetWindow::setPreviewMode(int mode) {
  preview_->SetMode(mode);
  // Colour mode releases both Zoom and Select.
  modeToolBar_->setPressed(kZoomModeCommand, mode == kZoomMode);
  modeToolBar_->setPressed(kSelectModeCommand, mode == kSelectMode);
}

void SheetWindow::finish(short code) {
  endCode_ = code;
  // The dialog always ends as Accepted; the sheet's result is carried only by endCode_.
  QDialog::done(QDialog::Accepted);
}

// Escape and the close box both take the Cancel path.
void SheetWindow::reject() { command(kCancelButton); }

void SheetWindow::storeActivePage() {
  if (SheetPage* active = page(activePageIndex())) active->storeSettings();
}

void SheetWindow::refreshActivePage() {
  if (SheetPage* active = page(activePageIndex())) active->showSettings();
}

void SheetWindow::toggleUnit() {
  unitIsInch_ = !unitIsInch_;
  // SetUnit receives 1 for inches and 0 for centimetres.
  preview_->SetUnit(unitIsInch_ ? 1 : 0);
  unitButton_->setText(unitIsInch_ ? QStringLiteral("In") : QStringLiteral("Cm"));
}

void SheetWindow::runPreviewScan() {
  const std::int32_t result = sheet::runPreviewScan(style_, this, slider_->value());
  // On a failed scan the old preview stays as it was.
  if (scanSucceeded(result)) preview_->Redraw(RedrawKind::NewPreview);
}

void SheetWindow::runCalibration() {
  // Nothing happens when no calibration wizard is registered.
  if (const CalibrationWizard* wizard = calibrationWizard()) (*wizard)(this);
}

void SheetWindow::showFreeDiskSpace() {
  // A sheet without a free-space label skips both the text and the redraw.
  if (!freeSpaceLabel_) return;
  freeSpaceLabel_->setText(fromView(freeDiskSpaceText(sheet::freeBytesNearHelpFile())));
  preview_->Redraw(RedrawKind::Activated);
}

void SheetWindow::place(QWidget* widget, const Rect& rect) {
  widget->setGeometry(rect.x, rect.y, rect.width, rect.height);
}

void SheetWindow::pageChanged(int index) {
  // On the first call currentPage_ is −1, for which the tab widget returns no page, so nothing is
  // stored; reselecting the same tab stores nothing either.
  if (SheetPage* left = page(currentPage_); left && currentPage_ != index) left->storeSettings();
  currentPage_ = index;
  if (SheetPage* entered = page(index)) entered->showSettings();
}

std::optional<HelpEntry> SheetWindow::helpAbout(QWidget* asked, const QPoint& globalPos) const {
  const int id = controlIdOf(asked);
  // Walks up from the asked widget toward the sheet, stopping at the first tool bar or page.
  for (QWidget* w = asked; w && w != this; w = w->parentWidget()) {
    if (auto* bar = qobject_cast<HelpToolBar*>(w)) {
      const std::optional<int> button = bar->commandAt(bar->mapFromGlobal(globalPos));
      const std::optional<std::uint32_t> topic = button ? toolBarHelpTopic(*button) : std::nullopt;
      // A point on no button, or a button without a topic, gives no help at all.
      if (!topic) return std::nullopt;
      return HelpEntry{*button, *topic};
    }
    if (auto* page = qobject_cast<SheetPage*>(w)) {
      if (std::optional<HelpEntry> entry = page->helpTopic(id)) return entry;
      // A page that has no entry for this id leaves the answer to the sheet's table.
      break;
    }
  }
  return HelpEntry{id, sheetHelpTopic(style_, id)};
}

bool SheetWindow::event(QEvent* event) {
  // Each activation after the first layout refreshes the free-space text.
  if (event->type() == QEvent::WindowActivate && laidOut_) showFreeDiskSpace();
  return QDialog::event(event);
}

void SheetWindow::showEvent(QShowEvent* event) {
  if (!laidOut_) {
    // The hidden button keeps its geometry, so standardButtons() can still use it as the layout's
    // anchor.
    standardApply_->hide();
    layOut();
    laidOut_ = true;
    // Enters the first page through pageChanged, which only fills it, since nothing was on top
    // before.
    pageChanged(tabs_->currentIndex());
    showFreeDiskSpace();
    // The sheet opens with the focus on its tabs, as a property sheet does, so Enter
    // is OK rather than whichever page button would come first.
    tabs_->tabBar()->setFocus(Qt::OtherFocusReason);
  }
  QDialog::showEvent(event);
}

}  // namespace pelvane::ui
