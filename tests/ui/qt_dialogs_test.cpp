/*
 * Drives the Qt progress dialog, the scanning window, the scanning view and the Qt UI factory on
 * the offscreen platform with simulated clicks and keys. It checks titles, control texts, layout
 * geometry, cancel and abort flags and drawn pixels. One QApplication, made once for the suite,
 * serves every test, and controls are looked up by their numeric id through findControl. Each test
 * builds its widgets on the stack, so between tests only the application and the cursor state
 * carry over.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "platform/ui.h"
#include "ui/control_id.h"
#include "ui/progress_dialog.h"
#include "ui/qt_ui.h"
#include "ui/scanning_window.h"

namespace pelvane::ui {
namespace {

class QtDialogs : public ::testing::Test {
 protected:
  // If another suite in the same process already made an application, it is reused. Otherwise the
  // offscreen platform is chosen first, because Qt picks its platform plugin when QApplication is
  // constructed.
  static void SetUpTestSuite() {
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // These are static because QApplication keeps the argc reference and argv for as long as it
    // lives. The application is never deleted, so it outlives every test.
    static int argc = 1;
    static char name[] = "qt_dialogs_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
};

TEST_F(QtDialogs, ProgressDialogShowsThePercentAndStopsAfterCancel) {
  // The second argument selects the cancellable form; with false, the next test but one shows a
  // hidden Cancel button and no close box.
  OperationProgressDialog dialog(nullptr, true);
  EXPECT_EQ(dialog.windowTitle(), "Image Rotate & Flip");
  auto* percent = findControl<QLabel>(&dialog, OperationProgressDialog::kPercent);
  auto* progress = findControl<QProgressBar>(&dialog, OperationProgressDialog::kProgress);
  auto* cancel = findControl<QPushButton>(&dialog, OperationProgressDialog::kCancel);
  ASSERT_TRUE(percent && progress && cancel && findControl<QLabel>(&dialog, OperationProgressDialog::kText));
  // Before any update the label reads "100 %". update then pads the number to three characters, so
  // 5 becomes "  5 %" and 42 becomes " 42 %".
  EXPECT_EQ(percent->text(), "100 %");
  EXPECT_EQ(cancel->text(), "&Cancel");

  // update returns true for as long as the user has not cancelled.
  EXPECT_TRUE(dialog.update(5));
  EXPECT_EQ(percent->text(), "  5 %");
  EXPECT_EQ(progress->value(), 5);
  EXPECT_TRUE(dialog.update(42));
  EXPECT_EQ(percent->text(), " 42 %");

  // After the click, every later update returns false and leaves the label alone, so the last
  // value shown, 42, stays on screen.
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_FALSE(dialog.update(60));
  EXPECT_FALSE(dialog.update(70));
  EXPECT_EQ(percent->text(), " 42 %") << "a cancelled dialog keeps what it showed";
  EXPECT_TRUE(dialog.isVisible()) << "cancelling leaves the dialog open";
}

TEST_F(QtDialogs, ProgressDialogTakesEnterAndEscapeAsCancel) {
  // Each key gets a fresh dialog, so a cancel from Escape cannot hide whether Return also cancels.
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
    OperationProgressDialog dialog(nullptr, true);
    QTest::keyClick(&dialog, key);
    EXPECT_FALSE(dialog.update(1)) << key;
  }
}

TEST_F(QtDialogs, AProgressDialogThatCannotBeCancelledHasNoCancelAndNoCloseBox) {
  OperationProgressDialog dialog(nullptr, false);
  EXPECT_TRUE(findControl<QPushButton>(&dialog, OperationProgressDialog::kCancel)->isHidden());
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
  // Without a Cancel button Escape does nothing: update(100) still returns true and the label
  // still changes.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.update(100));
  EXPECT_EQ(findControl<QLabel>(&dialog, OperationProgressDialog::kPercent)->text(), "100 %");
}

TEST_F(QtDialogs, ScanningDialogFullFormHasThePictureFrame) {
  // {190, 230} is the room given to the picture. The frame comes out 8 pixels larger each way: 190
  // + 8 = 198 and 230 + 8 = 238.
  ScanningWindow window(nullptr, platform::ScanningForm::Full, {190, 230});
  EXPECT_EQ(window.windowTitle(), "Scanning... ");
  auto* frame = findControl<QWidget>(&window, ScanningWindow::kPicture);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->size(), QSize(198, 238));
  EXPECT_EQ(findControl<QLabel>(&window, ScanningWindow::kStatus)->text(), "Scanning ...");
  EXPECT_EQ(findControl<QLabel>(&window, ScanningWindow::kPercent)->text(), "0");
  EXPECT_EQ(findControl<QLabel>(&window, ScanningWindow::kPercentSign)->text(), "%");
  EXPECT_EQ(findControl<QPushButton>(&window, ScanningWindow::kAbort)->text(), "Abort");
  auto* bar = findControl<QProgressBar>(&window, ScanningWindow::kProgress);
  // The progress bar starts below the frame's bottom edge.
  EXPECT_GT(bar->y(), frame->geometry().bottom());
}

TEST_F(QtDialogs, ScanningDialogCompactFormMovesTheControlsUp) {
  ScanningWindow full(nullptr, platform::ScanningForm::Full, {190, 230});
  ScanningWindow compact(nullptr, platform::ScanningForm::Compact, {190, 230});
  // Returns the control's geometry in its parent's coordinates, so the same id can be compared
  // between the two windows.
  auto geometry = [](const ScanningWindow& w, int id) { return findControl<QWidget>(&w, id)->geometry(); };
  const QRect fullBar = geometry(full, ScanningWindow::kProgress);
  const QRect fullFrame = geometry(full, ScanningWindow::kPicture);
  // The vertical step from the progress bar to the percent row in the full form; the compact form
  // has to keep that same spacing.
  const int rowDistance = geometry(full, ScanningWindow::kPercent).y() - fullBar.y();

  EXPECT_TRUE(findControl<QWidget>(&compact, ScanningWindow::kPicture)->isHidden());
  const QRect bar = geometry(compact, ScanningWindow::kProgress);
  // In the compact form the bar moves up to where the hidden frame's top was, and keeps the full
  // form's x, width and height.
  EXPECT_EQ(bar, QRect(fullBar.x(), fullFrame.y(), fullBar.width(), fullBar.height()));
  for (int id : {ScanningWindow::kPercent, ScanningWindow::kPercentSign, ScanningWindow::kStatus}) {
    EXPECT_EQ(geometry(compact, id).y(), bar.y() + rowDistance) << id;
    EXPECT_EQ(geometry(compact, id).x(), geometry(full, id).x()) << id;
    EXPECT_EQ(geometry(compact, id).size(), geometry(full, id).size()) << id;
  }
  // Abort sits 8 pixels higher than the row of text.
  EXPECT_EQ(geometry(compact, ScanningWindow::kAbort).y(), bar.y() + rowDistance - 8);
  // The window is as wide as the bar plus its left margin twice, so the right margin equals the
  // left one.
  EXPECT_EQ(compact.width(), bar.x() + bar.width() + bar.x());
  EXPECT_LT(compact.height(), full.height());
  EXPECT_GE(compact.height(), geometry(compact, ScanningWindow::kAbort).bottom());
}

TEST_F(QtDialogs, AbortEnterAndEscapeSetTheAbortFlagAndKeepTheWindowOpen) {
  // way 0 clicks Abort, 1 presses Return and 2 presses Escape. Each round builds a new view, so
  // the flag always starts clear.
  for (int way = 0; way < 3; ++way) {
    QtScanningView view(nullptr, platform::ScanningForm::Compact, {190, 230});
    EXPECT_FALSE(view.pumpAbortRequested());
    if (way == 0) QTest::mouseClick(findControl<QPushButton>(view.window(), ScanningWindow::kAbort), Qt::LeftButton);
    if (way == 1) QTest::keyClick(view.window(), Qt::Key_Return);
    if (way == 2) QTest::keyClick(view.window(), Qt::Key_Escape);
    EXPECT_TRUE(view.pumpAbortRequested()) << way;
    // Reading the flag does not clear it.
    EXPECT_TRUE(view.pumpAbortRequested()) << "the flag stays set";
    EXPECT_TRUE(view.window()->isVisible());
  }
}

TEST_F(QtDialogs, ThePictureIsDrawnInsideARaisedFrame) {
  QtScanningView view(nullptr, platform::ScanningForm::Full, {190, 230});
  view.setPercent(37);
  EXPECT_EQ(findControl<QLabel>(view.window(), ScanningWindow::kPercent)->text(), "37");
  EXPECT_EQ(findControl<QProgressBar>(view.window(), ScanningWindow::kProgress)->value(), 37);

  // The picture is 8 x 4 pixels at 3 bytes each. The stride of 24 is exactly 8 * 3, so the rows
  // have no padding. The bytes are stored blue, green, red, which reads back as QColor(50, 100,
  // 200).
  constexpr int width = 8, height = 4, stride = 24;
  std::uint8_t rows[stride * height];
  for (int i = 0; i < stride * height; i += 3) {
    rows[i] = 200;      // blue
    rows[i + 1] = 100;  // green
    rows[i + 2] = 50;   // red
  }
  // The expectations below place the picture's top left at (4, 4) inside the frame. Columns 4 to
  // 11 hold the 8 pixels. Rows 4 and 5 are coloured and row 6 is not, which matches the last
  // argument of 2.
  view.showPicture(rows, width, height, stride, 2);
  const QImage shot = findControl<QWidget>(view.window(), ScanningWindow::kPicture)->grab().toImage();
  // The raised look: the left and top edges are white, the right and bottom edges black.
  EXPECT_EQ(shot.pixelColor(0, 50), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(50, 0), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(shot.width() - 1, 50), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(50, shot.height() - 1), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(4, 4), QColor(50, 100, 200));
  EXPECT_EQ(shot.pixelColor(11, 5), QColor(50, 100, 200));
  EXPECT_NE(shot.pixelColor(4, 6), QColor(50, 100, 200)) << "only the filled rows are shown";
}

TEST_F(QtDialogs, TheQtUiIsAvailableWithAnApplicationAndDisablesHostWindows) {
  EXPECT_TRUE(qtUiAvailable());
  auto qtUi = makeQtUi();
  QWidget host;
  // enableWindow sets the enabled state of the given widget directly.
  qtUi->enableWindow(&host, false);
  EXPECT_FALSE(host.isEnabled());
  qtUi->enableWindow(&host, true);
  EXPECT_TRUE(host.isEnabled());
  // This room is the same 190 x 230 that the scanning windows above are given.
  EXPECT_EQ(qtUi->scanningPictureRoom().width, 190);
  EXPECT_EQ(qtUi->scanningPictureRoom().height, 230);
  // Turning the wait cursor on pushes an override cursor, and turning it off removes it again,
  // leaving none.
  qtUi->setWaitCursor(true);
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  qtUi->setWaitCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace pelvane::ui
