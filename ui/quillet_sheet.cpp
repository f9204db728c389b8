/*
 * Builds the DalvPro settings sheet: pages, title, Apply, Save As and Load buttons, unit button,
 * information labels, two vertical tool bars and the preview, then places them all from one
 * computed layout. Its own three buttons are routed through command, and every other id goes to
 * the base sheet. apply stores the active page before saving settings, and ok applies before
 * working out the end code, so OK always saves what is on screen.
 */
#include "ui/quillet_sheet.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "sheets/sheet_engine.h"
#include "resources/strings.h"
#include "ui/control_id.h"
#include "ui/text.h"
#include "ui/preview_frame.h"
#include "ui/help_controls.h"
#include "ui/named_settings_dialogs.h"
#include "ui/toolbar_images.h"

namespace pelvane::ui {

DalvPro::DalvPro(const SheetRequest& request) : SheetWindow(SheetStyle::DalvPro, request) {
  addPages(dalvProPages({this, request.allowImageOptions}));

  title_ = addLabel(tableText(kParameterSettingText), true);
  separator_ = new QFrame(this);
  separator_->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  apply_ = addButton(kOwnButton1, tableText(kApplyText));
  saveAs_ = addButton(kSaveAsButton, tableText(kSaveAsText));
  load_ = addButton(kLoadButton, tableText(kLoadText));
  unitButton_ = addButton(kUnitButton, QStringLiteral("In"));
  panelFrame_ = addEtchedFrame();
  infoFrame_ = addEtchedFrame();
  // The colour and unit labels are created but start hidden.
  colourLabel_ = addLabel(QStringLiteral("R: xxx\tG: xxx\tB: xxx"), false);
  colourLabel_->hide();
  widthLabel_ = addLabel(QStringLiteral("Width:  xxxx In"), true);
  heightLabel_ = addLabel(QStringLiteral("Height:  xxxx In"), true);
  imageSizeLabel_ = addLabel(QStringLiteral("Image Size:  xxxx KB"), true);
  freeSpaceLabel_ = addLabel(QStringLiteral("Free Disk Space:  xxxx KB"), true);
  unitLabel_ = addLabel(QStringLiteral("  In"), false);
  unitLabel_->hide();

  scanToolBar_ = addToolBar(kScanToolBar);
  modeToolBar_ = addToolBar(kModeToolBar);
  for (HelpToolBar* bar : {scanToolBar_, modeToolBar_}) {
    bar->setOrientation(Qt::Vertical);
    // Both bars use the image size of the scan bar bitmap.
    bar->setIconSize(toolBarImageSize(kScanBarBitmap));
  }
  scanToolBar_->addCommand(kStartScanCommand, toolBarImage(kScanBarBitmap, 0));
  scanToolBar_->addCommand(kCalibrateCommand, toolBarImage(kScanBarBitmap, 1));
  scanToolBar_->addCommand(kPreviewCommand, toolBarImage(kScanBarBitmap, 2));
  modeToolBar_->addCommand(kZoomModeCommand, toolBarImage(kModeBarBitmap, 0));
  modeToolBar_->addCommand(kSelectModeCommand, toolBarImage(kModeBarBitmap, 1));

  addPreview();
}

void DalvPro::command(int id) {
  switch (id) {
    case kOwnButton1: apply(); break;
    case kSaveAsButton: saveAs(); break;
    case kLoadButton: load(); break;
    default: SheetWindow::command(id); break;
  }
}

void DalvPro::apply() {
  // The active page's edits are stored first, so the settings saved next include them.
  storeActivePage();
  sheet::saveSettings();
  // apply resets endCode_ to 0; ok then ends the sheet through finish with its own code.
  endCode_ = 0;
}

void DalvPro::ok() {
  apply();
  const SheetPage* settingsPage = page(0);
  // With no page 0 the preset passed is 0; the code found, together with whether a scan start was
  // asked for, gives the sheet's end code.
  const int code = recommendationInForce(settingsPage ? settingsPage->chosenPreset() : 0, sheet::currentSettings(),
                                         sheet::driver().colourCapable());
  finish(endCodeOf(code, startScanRequested_));
}

void DalvPro::saveAs() { saveSettingsAsCommand(this, [this] { apply(); }); }

void DalvPro::load() {
  // Nothing is refreshed or redrawn when the load command returns false.
  if (!loadNamedSettingsCommand(this)) return;
  refreshActivePage();
  redraw(RedrawKind::Settings);
}

void DalvPro::layOut() {
  // Every rectangle comes from one call on the standard buttons' sizes, and the window is resized
  // before anything is placed in it.
  const DalvProLayout l = layOutDalvPro(standardButtons());
  resize(l.width, l.height);
  place(title_, l.title);
  place(separator_, l.separator);
  place(apply_, l.apply);
  place(saveAs_, l.saveAs);
  place(load_, l.load);
  place(ok_, l.ok);
  place(cancel_, l.cancel);
  place(unitButton_, l.unitButton);
  place(panelFrame_, l.panelFrame);
  place(horizontalRuler_, l.horizontalRuler);
  place(verticalRuler_, l.verticalRuler);
  // The preview takes its rectangle as four numbers through its own Place instead of place.
  preview_->Place(l.preview.x, l.preview.y, l.preview.width, l.preview.height);
  place(slider_, l.slider);
  place(scanToolBar_, l.scanToolBar);
  place(modeToolBar_, l.modeToolBar);
  place(infoFrame_, l.infoFrame);
  place(widthLabel_, l.widthLabel);
  place(heightLabel_, l.heightLabel);
  place(imageSizeLabel_, l.imageSizeLabel);
  place(freeSpaceLabel_, l.freeSpaceLabel);
}

}  // namespace pelvane::ui
