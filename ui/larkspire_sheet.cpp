/*
 * Builds the Larkspire-style sheet window on the shared SheetWindow. It has its pages and two own
 * buttons, etched frames, information labels created hidden, one tool bar serving both for scan
 * commands and as the mode bar, and the preview. layOut positions every control from the
 * rectangles layOutPBPro returns and records the logo strip, which paintEvent then draws into.
 * command handles the two own buttons and passes every other id to SheetWindow.
 */
#include "ui/larkspire_sheet.h"

#include <algorithm>

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "sheets/sheet_engine.h"
#include "ui/control_id.h"
#include "ui/preview_frame.h"
#include "ui/help_controls.h"
#include "ui/logo.h"
#include "ui/text.h"
#include "ui/toolbar_images.h"

namespace pelvane::ui {

PBPro::PBPro(const SheetRequest& request) : SheetWindow(SheetStyle::PBPro, request) {
  addPages(pbProPages({this, request.allowImageOptions}), hostLogo().height());

  restoreDefaults_ = addButton(kOwnButton1, tableText(kRestoreDefaultsText));
  setUserDefault_ = addButton(kSetUserDefaultButton, tableText(kSetUserDefaultText));
  unitButton_ = addButton(kUnitButton, QStringLiteral("In"));
  panelFrame_ = addEtchedFrame();
  toolFrame_ = addEtchedFrame();
  infoFrame_ = addEtchedFrame();
  colourLabel_ = addLabel(QStringLiteral("R: xxx\tG: xxx\tB: xxx"), false);
  widthLabel_ = addLabel(QStringLiteral("Width:  xxxx In"), true);
  heightLabel_ = addLabel(QStringLiteral("Height:  xxxx In"), true);
  imageSizeLabel_ = addLabel(QStringLiteral("Image Size:  xxxx KB"), true);
  freeSpaceLabel_ = addLabel(QStringLiteral("Free Disk Space:  xxxx KB"), true);
  unitLabel_ = addLabel(QStringLiteral("  In"), false);
  // These stay hidden, yet layOut still gives each of them a position.
  for (QWidget* hidden : std::initializer_list<QWidget*>{infoFrame_, colourLabel_, widthLabel_, heightLabel_,
                                                         imageSizeLabel_, freeSpaceLabel_, unitLabel_})
    hidden->hide();

  scanToolBar_ = addToolBar(kScanToolBar);
  // The scan bar doubles as the mode bar, so code using modeToolBar_ reaches these same buttons.
  modeToolBar_ = scanToolBar_;
  scanToolBar_->setIconSize(toolBarImageSize(kSmallBarBitmap));
  // Each command takes the next image, 0 to 4, of the kSmallBarBitmap set, in the order the
  // buttons appear.
  scanToolBar_->addCommand(kStartScanCommand, toolBarImage(kSmallBarBitmap, 0));
  scanToolBar_->addCommand(kCalibrateCommand, toolBarImage(kSmallBarBitmap, 1));
  scanToolBar_->addCommand(kPreviewCommand, toolBarImage(kSmallBarBitmap, 2));
  scanToolBar_->addSeparator();
  scanToolBar_->addCommand(kZoomModeCommand, toolBarImage(kSmallBarBitmap, 3));
  scanToolBar_->addCommand(kSelectModeCommand, toolBarImage(kSmallBarBitmap, 4));

  addPreview();
}

void PBPro::command(int id) {
  switch (id) {
    case kOwnButton1: restoreDefaults(); break;
    case kSetUserDefaultButton: setUserDefault(); break;
    default: SheetWindow::command(id); break;
  }
}

void PBPro::ok() {
  // The active page is stored first so that its pending edits are part of the saved settings.
  storeActivePage();
  sheet::saveSettings();
  finish(endCodeOf(0, startScanRequested_));
}

void PBPro::restoreDefaults() {
  sheet::restoreUserDefault();
  // The page on show is refreshed so that its controls display the restored values.
  refreshActivePage();
}

void PBPro::setUserDefault() {
  // Storing first puts the active page's pending edits into the user default.
  storeActivePage();
  sheet::saveUserDefault();
}

void PBPro::layOut() {
  const PBProLayout l = layOutPBPro(standardButtons());
  resize(l.width, l.height);
  logoLeft_ = l.logoLeft;
  logoHeight_ = l.logoHeight;
  place(restoreDefaults_, l.restoreDefaults);
  place(setUserDefault_, l.setUserDefault);
  // The rules' 100 pixels fit the texts only at the original font: each button grows
  // to its text at the font in use, the second keeping its gap after the first.
  const int gap = l.setUserDefault.x - (l.restoreDefaults.x + l.restoreDefaults.width);
  restoreDefaults_->resize(std::max(restoreDefaults_->width(), restoreDefaults_->sizeHint().width()),
                           restoreDefaults_->height());
  setUserDefault_->setGeometry(std::max(l.setUserDefault.x, restoreDefaults_->geometry().right() + 1 + gap),
                               l.setUserDefault.y,
                               std::max(l.setUserDefault.width, setUserDefault_->sizeHint().width()),
                               l.setUserDefault.height);
  place(ok_, l.ok);
  place(cancel_, l.cancel);
  place(unitButton_, l.unitButton);
  place(panelFrame_, l.panelFrame);
  place(horizontalRuler_, l.horizontalRuler);
  place(verticalRuler_, l.verticalRuler);
  preview_->Place(l.preview.x, l.preview.y, l.preview.width, l.preview.height);
  place(slider_, l.slider);
  place(toolFrame_, l.toolFrame);
  place(scanToolBar_, l.toolBar);
  place(infoFrame_, l.infoFrame);
  place(widthLabel_, l.widthLabel);
  place(heightLabel_, l.heightLabel);
  place(imageSizeLabel_, l.imageSizeLabel);
  place(freeSpaceLabel_, l.freeSpaceLabel);
}

void PBPro::paintEvent(QPaintEvent* event) {
  SheetWindow::paintEvent(event);
  const QImage logo = hostLogo();
  // The logo area runs from logoLeft_ to the window's right edge and is logoHeight_ tall; when
  // logoPlacement returns no rectangle, nothing is drawn.
  const std::optional<Rect> at = logoPlacement(logoLeft_, width() - logoLeft_, logoHeight_, logo.width(), logo.height());
  if (!at) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(at->x, at->y, at->width, at->height), logo);
}

}  // namespace pelvane::ui
