#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "driver/scan_session.h"
#include "support/model_driver_table.h"
#include "ui/advance.h"
#include "ui/control_id.h"
#include "ui/filter.h"
#include "ui/hardware.h"
#include "ui/params.h"

namespace pelvane::ui {
namespace {

namespace fs = std::filesystem;

// Each test: a ScanApp bound to the model driver's entry points, the virtual scanner
// of this process behind them.
class Pages : public q480x::driver::ScannerFixture {
 protected:
  static void SetUpTestSuite() {
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ui_page_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }

  void SetUp() override {
    ScannerFixture::SetUp();
    bindModelDriver(app.driver);
    app.ApplyFactoryDefaults();
    app.SetScanSize(kLetterPreset);
  }

  // Runs `answer` on the next modal dialog once it is shown.
  static void whenModal(std::function<void(QDialog*)> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      answer(dialog);
    });
  }

  template <typename Widget>
  static Widget* control(const QWidget* window, int id) {
    auto* found = findControl<Widget>(window, id);
    EXPECT_NE(found, nullptr) << id;
    return found;
  }

  ScanApp app;
};

TEST_F(Pages, ImageOptionsAreDisabledButShowTheirValues) {
  app.settings.compress = 1;
  app.settings.trimEdge = 1;
  Params page(app, 0, {});
  for (int id : {params_id::kCompress, params_id::kTrimEdge, params_id::kDeskew}) {
    EXPECT_FALSE(control<QCheckBox>(&page, id)->isEnabled()) << id;
  }
  EXPECT_TRUE(control<QCheckBox>(&page, params_id::kCompress)->isChecked());
  EXPECT_TRUE(control<QCheckBox>(&page, params_id::kTrimEdge)->isChecked());
  EXPECT_FALSE(control<QCheckBox>(&page, params_id::kDeskew)->isChecked());
}

TEST_F(Pages, AdvancedSettingsHandsBackItsValuesOnlyOnOk) {
  const fs::path dir = systemDir.path();
  app.application.helpFilePath = (dir / "Quillet.hlp").string();
  app.settings.halftone = 0;
  app.settings.threshold = 100;
  Params page(app, 1, {});
  whenModal([](QDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Advanced Settings");
    EXPECT_EQ(findControl<QComboBox>(dialog, advanced_id::kHalftone)->count(), 3);
    EXPECT_EQ(findControl<QComboBox>(dialog, advanced_id::kPaperSource)->count(), 1);
    EXPECT_FALSE(findControl<QCheckBox>(dialog, advanced_id::kQualityScan)->isEnabled());
    EXPECT_FALSE(findControl<QSlider>(dialog, advanced_id::kExposure)->isEnabled());
    EXPECT_TRUE(findControl<PatternFrame>(dialog, advanced_id::kHalftonedPicture)->image().isNull())
        << "no pattern.src: no picture";
    findControl<QSlider>(dialog, advanced_id::kThreshold)->setValue(200);
    EXPECT_EQ(findControl<QLabel>(dialog, advanced_id::kThresholdText)->text(), "200");
    findControl<QComboBox>(dialog, advanced_id::kHalftone)->setCurrentIndex(2);
    dialog->reject();
  });
  QTest::mouseClick(control<QPushButton>(&page, params_id::kAdvanced), Qt::LeftButton);
  EXPECT_EQ(app.settings.threshold, 100);
  EXPECT_EQ(app.settings.halftone, 0);

  whenModal([](QDialog* dialog) {
    findControl<QSlider>(dialog, advanced_id::kThreshold)->setValue(200);
    QTest::mouseClick(findControl<QPushButton>(dialog, 1), Qt::LeftButton);
  });
  QTest::mouseClick(control<QPushButton>(&page, params_id::kAdvanced), Qt::LeftButton);
  EXPECT_EQ(app.settings.threshold, 200);
  EXPECT_EQ(app.settings.halftone, 1) << "halftone 0 is saved as the first pattern";
}

TEST_F(Pages, AdvancedSettingsDrawsThePatternChosen) {
  // A small gray ramp as the sample picture.
  const fs::path picture = systemDir.path() / "pattern.src";
  QImage ramp(64, 48, QImage::Format_RGB888);
  for (int y = 0; y < ramp.height(); ++y)
    for (int x = 0; x < ramp.width(); ++x) ramp.setPixel(x, y, qRgb(x * 4, x * 4, x * 4));
  ASSERT_TRUE(ramp.save(QString::fromStdString(picture.string()), "BMP"));
  AdvancedSettingsDialog dialog(app.driver, {0, 128, 1, 0, 0, 0}, picture);
  auto* halftoned = control<PatternFrame>(&dialog, advanced_id::kHalftonedPicture);
  EXPECT_FALSE(control<PatternFrame>(&dialog, advanced_id::kSamplePicture)->image().isNull());
  const QImage first = halftoned->image();
  ASSERT_EQ(first.size(), AdvancedSettingsDialog::kFrameSize);
  control<QComboBox>(&dialog, advanced_id::kHalftone)->setCurrentIndex(2);
  EXPECT_NE(halftoned->image(), first) << "the 4 x 4 pattern draws differently";
  EXPECT_EQ(halftoned->image().pixel(0, 0), qRgb(0, 0, 0)) << "the dark end stays black";
  EXPECT_EQ(halftoned->image().pixel(119, 0), qRgb(255, 255, 255)) << "the light end turns white";
}

TEST_F(Pages, ToolsPageKeepsItsOwnTextsAndStoresOnlyTheFilter) {
  PBFilter page(app, {});
  page.showSettings();
  EXPECT_EQ(control<QLabel>(&page, tone_id::kChannelLabel)->text(), "Color:");
  EXPECT_EQ(control<QCheckBox>(&page, tone_id::kInversion)->text(), "Inversion");
  EXPECT_EQ(findControl<QWidget>(&page, tone_id::kCurve), nullptr);
  EXPECT_EQ(findControl<QWidget>(&page, tone_id::kReset), nullptr);
  EXPECT_EQ(control<QComboBox>(&page, tone_id::kFilter)->count(), 1);
  app.settings.filterType = 3;
  page.showSettings();
  EXPECT_EQ(control<QComboBox>(&page, tone_id::kFilter)->currentText(), "None");
  page.storeSettings();
  EXPECT_EQ(app.settings.filterType, 0);
}

TEST_F(Pages, HardwarePagesShowTheCheckOfTheVirtualScanner) {
  Hardware quillet(app.driver);
  quillet.checkHardware();
  EXPECT_EQ(quillet.field(hardware_id::kModel)->text(), "Q480XA");
  EXPECT_EQ(quillet.field(hardware_id::kPort)->text(), "0x378");
  EXPECT_EQ(quillet.field(hardware_id::kDma)->text(), "---");
  EXPECT_EQ(quillet.field(hardware_id::kStatus)->text(), "Scanner ready.");
  EXPECT_TRUE(quillet.field(hardware_id::kFreeMemory)->text().endsWith(" MB"));
  EXPECT_TRUE(quillet.field(hardware_id::kIrq)->isHidden());

  PBHardware larkspire(app.driver);
  EXPECT_EQ(findControl<QLabel>(&larkspire, hardware_id::kDma), nullptr);
  useScanner(q480x::driver::sampleSheet(), sim::Fault::PortBusy);
  QTest::mouseClick(control<QPushButton>(&larkspire, hardware_id::kCheck), Qt::LeftButton);
  EXPECT_EQ(larkspire.field(hardware_id::kModel)->text(), "N/A");
  EXPECT_EQ(larkspire.field(hardware_id::kFirmware)->text(), "??.??");
  EXPECT_EQ(larkspire.field(hardware_id::kStatus)->text(), "Scanner not detected.");
  EXPECT_EQ(larkspire.field(hardware_id::kExplanation)->text(),
            "Make sure the scanner cable and power adapter are properly connected.");
}

}  // namespace
}  // namespace pelvane::ui
