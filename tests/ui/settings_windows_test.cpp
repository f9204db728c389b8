// The calibration wizard and the named-settings dialogs, clicked through offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "engine/scanner.h"
#include "platform/profile.h"
#include "platform/recording_ui.h"
#include "ui/advance.h"
#include "ui/calibration_wizard_dialog.h"
#include "ui/control_id.h"
#include "ui/named_settings_dialogs.h"
#include "tests/support/temporary_dir.h"

namespace pelvane::ui {
namespace {

namespace fs = std::filesystem;

class SettingsWindows : public ::testing::Test {
 protected:
  // Same one-time application setup as the other dialog tests: reuse an existing instance,
  // otherwise go offscreen before constructing one.
  static void SetUpTestSuite() {
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "settings_windows_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  // Each test gets a fresh scratch directory. The RecordingUi is installed as the platform UI, so
  // messages, wait-cursor depth and help calls are recorded instead of shown.
  void SetUp() override {
    scratch_.emplace("pelvane-windows");
    directory_ = scratch_->path();
    platform::setUi(recording_);
  }
  // The UI is uninstalled before the scratch directory is deleted with reset.
  void TearDown() override {
    platform::setUi(nullptr);
    scratch_.reset();
  }

  // Each call overwrites Quillet.INI with the given text and returns a Profile opened on that
  // file.
  platform::Profile profile(const std::string& text) const {
    std::ofstream(directory_ / "Quillet.INI") << text;
    return platform::Profile(directory_ / "Quillet.INI");
  }
  std::string profileText() const {
    std::ifstream in(directory_ / "Quillet.INI");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Held in an optional so that SetUp can make a new directory for each test and TearDown can
  // delete it by resetting it.
  std::optional<pelvane::test::TemporaryDir> scratch_;
  fs::path directory_;
  std::shared_ptr<platform::RecordingUi> recording_ = std::make_shared<platform::RecordingUi>();
};

// The wizard with its pictures from the library directory (drawn at build time).
struct Wizard {
  // The pictures are read from the build's data directory. The dialog is shown at once, so the
  // visibility checks in the tests have something to test.
  explicit Wizard(std::function<bool()> calibrate, std::string_view driver00 = "halmo.dll")
      : dialog(nullptr, driver00, PELVANE_DATA_DIR, std::move(calibrate)) {
    dialog.show();
  }
  // The text as shown, without the markup of its underlined letters.
  QString text(int id) const {
    // Parses the label's rich text and returns its plain text, so "<u>N</u>ext" compares as
    // "Next".
    QTextDocument shown;
    shown.setHtml(findControl<QLabel>(&dialog, id)->text());
    return shown.toPlainText();
  }
  QPushButton* button(int id) const { return findControl<QPushButton>(&dialog, id); }
  CalibrationWizardDialog dialog;
};

TEST_F(SettingsWindows, WizardThroughAFailedAndASuccessfulCalibration) {
  int calls = 0;
  bool answer = false;
  // The callback runs inside the Next click. At that moment it checks the calibrating page, the
  // disabled Next button and a wait-cursor depth of 1, then returns answer to choose the failure
  // or success page. It refers to wizard, which only works because it is called after
  // construction.
  Wizard wizard([&] {
    ++calls;
    EXPECT_EQ(wizard.text(CalibrationWizardDialog::kText1).toStdString(),
              "The scanner is updating the image calibration data...")
        << "the calibrating page shows while the driver works";
    EXPECT_FALSE(wizard.button(CalibrationWizardDialog::kNext)->isEnabled());
    EXPECT_EQ(recording_->waitCursorDepth, 1) << "the wait cursor";
    return answer;
  });
  QPushButton* next = wizard.button(CalibrationWizardDialog::kNext);
  QPushButton* back = wizard.button(CalibrationWizardDialog::kBack);
  ASSERT_TRUE(next && back && findControl<QWidget>(&wizard.dialog, CalibrationWizardDialog::kPicture));
  EXPECT_EQ(wizard.dialog.windowTitle(), "Calibration Wizard");
  EXPECT_EQ(wizard.text(CalibrationWizardDialog::kText1), "Insert a clean white paper into the scanner.");
  EXPECT_EQ(wizard.text(CalibrationWizardDialog::kText2), "When ready, press the Next button.");
  EXPECT_TRUE(findControl<QLabel>(&wizard.dialog, CalibrationWizardDialog::kText2)->text().contains("<u>N</u>ext"))
      << "the & of the text underlines the button's letter";
  EXPECT_EQ(next->text(), "&Next");
  EXPECT_FALSE(back->isEnabled());
  // picturesRead counts picture loads: 1 once the first page is up.
  EXPECT_EQ(wizard.dialog.picturesRead(), 1);

  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(wizard.text(CalibrationWizardDialog::kText1).startsWith("The calibration process has failed."));
  EXPECT_FALSE(next->isEnabled());
  EXPECT_TRUE(back->isEnabled());
  EXPECT_EQ(recording_->waitCursorDepth, 0);
  // The failure page adds a single read, which brings the count to 2.
  EXPECT_EQ(wizard.dialog.picturesRead(), 2) << "pages 5 and 9 share calib2.src";

  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(wizard.text(CalibrationWizardDialog::kText1), "Insert a clean white paper into the scanner.");
  EXPECT_TRUE(next->isEnabled());
  // The second run succeeds. Going Back and then Next to the success page brings the reads to 5.
  answer = true;
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_TRUE(wizard.text(CalibrationWizardDialog::kText1).startsWith("The calibration data is updated"));
  EXPECT_EQ(next->text(), "&Finish");
  EXPECT_TRUE(next->isEnabled());
  EXPECT_EQ(wizard.dialog.picturesRead(), 5);

  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_FALSE(wizard.dialog.isVisible());
  // Finish closes the dialog but leaves the result at Rejected.
  EXPECT_EQ(wizard.dialog.result(), QDialog::Rejected) << "Finish ends through the cancel path";
  EXPECT_EQ(calls, 2);
}

TEST_F(SettingsWindows, WizardPictureOrItsAbsenceIsDrawn) {
  Wizard wizard([] { return true; });
  QWidget* frame = findControl<QWidget>(&wizard.dialog, CalibrationWizardDialog::kPicture);
  const QImage drawn = frame->grab().toImage();
  // calib1.src has a light background; the frame's inside is the picture, not the dialog.
  EXPECT_NE(drawn.pixel(frame->width() / 2, frame->height() - 10), wizard.dialog.palette().window().color().rgb());

  // An empty driver name and a directory with no pictures: one read is still counted, and the
  // frame draws a text instead.
  CalibrationWizardDialog missing(nullptr, "", directory_, [] { return true; });
  missing.show();
  EXPECT_EQ(missing.picturesRead(), 1);
  QWidget* emptyFrame = findControl<QWidget>(&missing, CalibrationWizardDialog::kPicture);
  const QImage text = emptyFrame->grab().toImage();
  int dark = 0;
  // Counts dark pixels (gray below 128) in the block from x 2–59 and y 2–19.
  for (int y = 2; y < 20; ++y)
    for (int x = 2; x < 60; ++x) dark += qGray(text.pixel(x, y)) < 128;
  EXPECT_GT(dark, 10) << "\"Picture missing\" at the frame's top left";
}

TEST_F(SettingsWindows, SaveAsRefusesWithWarningsAndSavesATrimmedName) {
  // SetList is comma-separated with a trailing comma. The list shows the names sorted, so Letters
  // comes first.
  SaveSettingsAsDialog dialog(nullptr, profile("[Scan Settings]\nSetList=Photos,Letters,\n"));
  dialog.show();
  auto* edit = dialog.findChild<QLineEdit*>();
  auto* list = dialog.findChild<QListWidget*>();
  // Control id 1 is the Save button, as its "&Save" text shows.
  QPushButton* save = findControl<QPushButton>(&dialog, 1);
  ASSERT_TRUE(edit && list && save && findControl<QWidget>(&dialog, SaveSettingsAsDialog::kNameBox));
  EXPECT_EQ(dialog.windowTitle(), "Save As");
  EXPECT_EQ(save->text(), "&Save");
  EXPECT_EQ(edit->maxLength(), 20);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "Letters");
  EXPECT_EQ(edit->text(), "Letters") << "the first entry is selected";

  // A forbidden character gives one warning, and the dialog stays open.
  edit->setText("a:b");
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_EQ(recording_->messages.size(), 1u);
  EXPECT_EQ(recording_->messages[0].caption, "Save As");
  EXPECT_EQ(recording_->messages[0].icon, platform::MessageIcon::Warning);
  EXPECT_EQ(recording_->messages[0].text,
            "A setting name cannot contain any of these characters: \\ / : * ? \" < > | , ; ' ~ [ ] =");
  EXPECT_TRUE(dialog.isVisible());

  // The name is trimmed to "Maps". The written SetList is sorted and keeps its trailing comma, and
  // Current Setting is set to the new name.
  edit->setText("  Maps  ");
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.chosenName(), "Maps");
  const platform::Profile written(directory_ / "Quillet.INI");
  EXPECT_EQ(written.readString("Scan Settings", "SetList"), "Letters,Maps,Photos,");
  EXPECT_EQ(written.readString("Scan Settings", "Current Setting"), "Maps");
}

TEST_F(SettingsWindows, SaveAsDeleteTakesEffectAtOnceAndDisablesItselfWhenEmpty) {
  SaveSettingsAsDialog dialog(nullptr, profile("[Scan Settings]\nSetList=Photos,\n[Photos_SET]\nresolution=300\n"));
  dialog.show();
  auto* edit = dialog.findChild<QLineEdit*>();
  QPushButton* remove = findControl<QPushButton>(&dialog, SaveSettingsAsDialog::kDelete);
  // An unknown name only gives a message; nothing is removed.
  edit->setText("Nothing");
  QTest::mouseClick(remove, Qt::LeftButton);
  ASSERT_EQ(recording_->messages.size(), 1u);
  EXPECT_EQ(recording_->messages[0].text, "There is no such setting name.");

  edit->setText("Photos");
  // Deleting an existing name removes it from the list at once. The Delete button disables itself
  // when the list is empty.
  QTest::mouseClick(remove, Qt::LeftButton);
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_EQ(dialog.findChild<QListWidget*>()->count(), 0);
  // Even though Cancel (id 2) ends the dialog as Rejected, the deletion has already reached the
  // file: neither SetList nor the Photos section remains.
  QTest::mouseClick(findControl<QPushButton>(&dialog, 2), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(profileText().find("Photos"), std::string::npos) << profileText();
}

TEST_F(SettingsWindows, LoadChoosesByOkOrDoubleClick) {
  // "b,A," is shown sorted with A first, so row 0 is A, and OK (id 1) chooses it.
  LoadSettingsDialog dialog(nullptr, profile("[Scan Settings]\nSetList=b,A,\n"));
  dialog.show();
  auto* list = findControl<QListWidget>(&dialog, LoadSettingsDialog::kList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Load");
  EXPECT_EQ(list->currentRow(), 0);
  QTest::mouseClick(findControl<QPushButton>(&dialog, 1), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.chosenName(), "A");

  // Reopens the same file; the first Load did not change it, so row 1 is "b".
  LoadSettingsDialog again(nullptr, platform::Profile(directory_ / "Quillet.INI"));
  again.show();
  auto* entries = findControl<QListWidget>(&again, LoadSettingsDialog::kList);
  const QRect second = entries->visualItemRect(entries->item(1));
  QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, second.center());
  // A single click selects the second row, and the double click on it accepts the dialog with that
  // name.
  QTest::mouseDClick(entries->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(again.result(), QDialog::Accepted);
  EXPECT_EQ(again.chosenName(), "b");

  // An empty profile leaves OK disabled.
  LoadSettingsDialog empty(nullptr, profile(""));
  EXPECT_FALSE(findControl<QPushButton>(&empty, 1)->isEnabled()) << "nothing to load: OK would only reset the sheet";
}

// Each dialog has the title bar's help button and answers F1 on its controls with
// its own topic.
TEST_F(SettingsWindows, EveryDialogAnswersHelpOnItsControls) {
  LoadSettingsDialog load(nullptr, profile("[Scan Settings]\nSetList=A,\n"));
  SaveSettingsAsDialog saveAs(nullptr, profile("[Scan Settings]\nSetList=A,\n"));
  Wizard wizard([] { return true; });
  // The advanced dialog gets empty tables and a pattern path that does not exist.
  AdvancedSettingsDialog advanced(DriverTable{}, AdvancedValues{}, directory_ / "pattern.src");
  // Each row lists a dialog, a control in it and the help topic that F1 on that control must
  // request.
  const struct {
    QDialog* dialog;
    QWidget* control;
    std::uint32_t topic;
  } cases[] = {
      {&load, findControl<QWidget>(&load, LoadSettingsDialog::kList), 19067},
      {&saveAs, saveAs.findChild<QLineEdit*>(), 19069},
      {&saveAs, findControl<QWidget>(&saveAs, SaveSettingsAsDialog::kDelete), 19069},
      {&wizard.dialog, wizard.button(CalibrationWizardDialog::kNext), 16092},
      {&advanced, findControl<QWidget>(&advanced, advanced_id::kThreshold), 78012},
      {&advanced, findControl<QWidget>(&advanced, 2), 17002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog->windowTitle().toStdString());
    EXPECT_TRUE(c.dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    c.dialog->show();
    // The dialog must be the active window before the control takes focus, or the F1 key event
    // would not reach that control.
    c.dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.dialog));
    ASSERT_NE(c.control, nullptr);
    c.control->setFocus();
    // Clearing first means the last recorded call is the one made by this F1 press.
    recording_->calls.clear();
    QTest::keyClick(c.control, Qt::Key_F1);
    ASSERT_FALSE(recording_->calls.empty());
    EXPECT_TRUE(recording_->calls.back().ends_with(" popup " + std::to_string(c.topic))) << recording_->calls.back();
  }
}

}  // namespace
}  // namespace pelvane::ui
