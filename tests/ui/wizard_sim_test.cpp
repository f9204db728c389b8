// A host opens the calibration wizard through SCAN_DoCalibration and the virtual
// scanner, loaded by libpelvane.so as its model driver, calibrates from a white sheet.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <optional>

#include "pelvane/pelvane.h"
#include "ui/control_id.h"
#include "tests/support/temporary_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kText1 = 421;
constexpr int kNext = 1076;

class WizardWithVirtualScanner : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch().emplace("pelvane-wizard");
    directory() = scratch()->path();
    setenv("PELVANE_SYSTEM_DIR", directory().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", directory().c_str(), 1);
    setenv("Q480X_SIM_SHEET", "white", 1);
    setenv("PELVANE_UI", "qt", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  static void TearDownTestSuite() { scratch().reset(); }
  static std::optional<pelvane::test::TemporaryDir>& scratch() {
    static std::optional<pelvane::test::TemporaryDir> dir;
    return dir;
  }
  static fs::path& directory() {
    static fs::path path;
    return path;
  }
};

QWidget* openWizard() {
  QWidget* modal = QApplication::activeModalWidget();
  return modal && modal->windowTitle() == "Calibration Wizard" ? modal : nullptr;
}

TEST_F(WizardWithVirtualScanner, NextCalibratesAndFinishCloses) {
  static int argc = 1;
  static char name[] = "wizard_sim_test";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ASSERT_EQ(SCAN_ScanInit("Quillet"), 1);
  QWidget host;

  QString afterNext;
  QString finishLabel;
  bool seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* wizard = openWizard();
    if (!wizard) {
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    seen = true;
    QTest::mouseClick(pelvane::ui::findControl<QPushButton>(wizard, kNext), Qt::LeftButton);
    afterNext = pelvane::ui::findControl<QLabel>(wizard, kText1)->text();
    QPushButton* next = pelvane::ui::findControl<QPushButton>(wizard, kNext);
    finishLabel = next->text();
    QTest::mouseClick(next, Qt::LeftButton);
  });
  EXPECT_EQ(SCAN_DoCalibration(&host), 1);
  SCAN_ScanExit();

  EXPECT_TRUE(seen) << "the wizard opened modally";
  EXPECT_TRUE(afterNext.startsWith("The calibration data is updated successfully.")) << afterNext.toStdString();
  EXPECT_EQ(finishLabel, "&Finish");
  EXPECT_EQ(fs::file_size(directory() / "q480x.shd"), 11496u) << "the calibration was written";
}

// The virtual scanner measures the white sheet, but the calibration cannot be
// saved: the message box says so, and the failed page that follows speaks of the
// disk, not of the paper.
TEST_F(WizardWithVirtualScanner, ACalibrationThatCannotBeSavedDoesNotBlameThePaper) {
  static int argc = 1;
  static char name[] = "wizard_sim_test";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  const fs::path shading = directory() / "q480x.shd";
  fs::remove_all(shading);
  fs::create_directory(shading);  // a folder in its place: the new file cannot take its name
  ASSERT_EQ(SCAN_ScanInit("Quillet"), 1);
  QWidget host;

  QString message;
  QString failedPage;
  bool nextEnabled = true;
  QTimer::singleShot(0, [&] {
    QWidget* wizard = openWizard();
    if (!wizard) {
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    // The message box of the failure opens while Next is being handled.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      message = box->text();
      box->accept();
    });
    QTest::mouseClick(pelvane::ui::findControl<QPushButton>(wizard, kNext), Qt::LeftButton);
    failedPage = pelvane::ui::findControl<QLabel>(wizard, kText1)->text();
    nextEnabled = pelvane::ui::findControl<QPushButton>(wizard, kNext)->isEnabled();
    wizard->close();
  });
  EXPECT_EQ(SCAN_DoCalibration(&host), 1);
  SCAN_ScanExit();
  fs::remove_all(shading);

  EXPECT_TRUE(message.startsWith("The calibration was measured but could not be saved")) << message.toStdString();
  EXPECT_TRUE(failedPage.startsWith("The calibration process has failed: the calibration data could not be saved."))
      << failedPage.toStdString();
  EXPECT_FALSE(failedPage.contains("paper")) << failedPage.toStdString();
  EXPECT_FALSE(nextEnabled);
}

}  // namespace
