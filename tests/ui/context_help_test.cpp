/*
 * Checks F1 and title-bar context help on a dialog of four id-tagged buttons under the offscreen
 * Qt platform. SetUp writes a two-topic help file and installs a table. That table gives one
 * button a pop-up topic and one a help-window topic. It points one button at a topic the file
 * lacks and leaves one out. The tests then find the shown pop-up or help window among the
 * top-level widgets by object name. TearDown closes whatever is shown and restores the help file
 * path and the UI seam.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "engine/scanner.h"
#include "platform/ui.h"
#include "ui/context_help.h"
#include "ui/control_id.h"
#include "ui/qt_ui.h"

namespace pelvane::ui {
namespace {

// Ids of the four buttons; each doubles as the button's label.
constexpr int kWithTopic = 1061;
constexpr int kWindowTopic = 1068;
constexpr int kTopicMissing = 1062;
constexpr int kNoHelp = 1063;

class ContextHelpTest : public ::testing::Test {
 protected:
  // The QApplication is made once per process and never deleted; argc and argv are static because
  // Qt keeps referring to them.
  static void SetUpTestSuite() {
    if (QApplication::instance()) return;
    // Has to be set before QApplication exists, or Qt picks a real display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "context_help_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }

  void SetUp() override {
    platform::setUi(std::make_shared<QtUi>());
    std::filesystem::create_directories(helpFile_.parent_path());
    std::ofstream(helpFile_) << "Test Help\n[19068] Apply\nTakes the values.\n[78010] Advanced\nMore settings.\n";
    // Saved so TearDown can put back whatever path other suites in this process expect.
    savedHelpFile_ = theApp().application.helpFilePath;
    theApp().application.helpFilePath = helpFile_.string();

    auto* layout = new QVBoxLayout(&dialog_);
    for (const int id : {kWithTopic, kWindowTopic, kTopicMissing, kNoHelp}) {
      auto* button = new QPushButton(QString::number(id), &dialog_);
      setControlId(button, id);
      layout->addWidget(button);
    }
    static constexpr HelpEntry kTopics[] = {
        {kWithTopic, 19068, true}, {kWindowTopic, 78010, false}, {kTopicMissing, 4242, true}};
    installContextHelp(&dialog_, kTopics);
    dialog_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
  }

  void TearDown() override {
    closeHelp();
    theApp().application.helpFilePath = savedHelpFile_;
    std::filesystem::remove_all(helpFile_.parent_path());
    platform::setUi(nullptr);
  }

  static QWidget* popup() {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == "helpPopup" && widget->isVisible()) return widget;
    return nullptr;
  }
  // Dereferences popup(), so callers assert a pop-up first.
  static QString popupText() { return popup()->findChild<QLabel*>("helpText")->text(); }
  static QTextBrowser* helpWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == "helpWindow" && widget->isVisible()) return static_cast<QTextBrowser*>(widget);
    return nullptr;
  }
  // Closes what help showed and gives the dialog the focus back, as a window manager would.
  void closeHelp() {
    if (QWidget* shown = popup()) shown->close();
    if (QTextBrowser* shown = helpWindow()) shown->close();
    // Lets the closes take effect before the dialog is activated again.
    QApplication::processEvents();
    dialog_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog_));
  }

  QPushButton* control(int id) { return findControl<QPushButton>(&dialog_, id); }
  void pressF1On(int id) {
    control(id)->setFocus();
    QTest::keyClick(control(id), Qt::Key_F1);
  }

  // A directory per test process: ctest runs this suite's tests side by side.
  std::filesystem::path helpFile_ = std::filesystem::temp_directory_path() /
                                    ("pelvane-context-help-" + std::to_string(getpid())) / "pelvane-context-help.hlp";
  std::string savedHelpFile_;
  QDialog dialog_;
};

TEST_F(ContextHelpTest, F1ShowsThePopupTopicAtTheFocusedControl) {
  EXPECT_TRUE(dialog_.windowFlags() & Qt::WindowContextHelpButtonHint);
  pressF1On(kWithTopic);
  QWidget* shown = popup();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(popupText().contains("Apply"));
  EXPECT_TRUE(popupText().contains("Takes the values."));
  const QPoint underControl = control(kWithTopic)->mapToGlobal(QPoint(0, control(kWithTopic)->height()));
  // The pop-up's top-left must lie within 6 pixels, by Manhattan distance, of the control's
  // bottom-left corner.
  EXPECT_LE((shown->geometry().topLeft() - underControl).manhattanLength(), 6) << "the pop-up opens at the control";
}

TEST_F(ContextHelpTest, TheTitleBarHelpButtonThenAClickShowsTheTopic) {
  QWhatsThis::enterWhatsThisMode();
  QTest::mouseClick(control(kWithTopic), Qt::LeftButton);
  // Leaving afterwards keeps help mode from lasting into TearDown if the click did not end it.
  QWhatsThis::leaveWhatsThisMode();
  ASSERT_NE(popup(), nullptr);
  EXPECT_TRUE(popupText().contains("Takes the values."));
}

TEST_F(ContextHelpTest, AnOrdinaryTopicOpensTheHelpWindow) {
  pressF1On(kWindowTopic);
  EXPECT_EQ(popup(), nullptr);
  ASSERT_NE(helpWindow(), nullptr);
  EXPECT_TRUE(helpWindow()->toPlainText().contains("More settings."));
  // The expected title is the help file's stem followed by " Help".
  EXPECT_EQ(helpWindow()->windowTitle(), "pelvane-context-help Help");
}

TEST_F(ContextHelpTest, AMissingTopicOrFileIsToldAndAControlWithoutHelpShowsNothing) {
  pressF1On(kNoHelp);
  EXPECT_EQ(popup(), nullptr);
  EXPECT_EQ(helpWindow(), nullptr);

  pressF1On(kTopicMissing);
  ASSERT_NE(popup(), nullptr);
  EXPECT_TRUE(popupText().contains("has no topic 4242")) << popupText().toStdString();
  // Needed between presses so F1 reaches a focused button in the active dialog rather than the
  // open pop-up.
  closeHelp();

  // With the file gone, both kinds of topic must report the file missing: the pop-up topic in a
  // pop-up, the window topic in the help window.
  std::filesystem::remove(helpFile_);
  pressF1On(kWithTopic);
  ASSERT_NE(popup(), nullptr);
  EXPECT_TRUE(popupText().contains("cannot be found")) << popupText().toStdString();
  closeHelp();
  pressF1On(kWindowTopic);
  ASSERT_NE(helpWindow(), nullptr);
  EXPECT_TRUE(helpWindow()->toPlainText().contains("cannot be found"));
}

}  // namespace
}  // namespace pelvane::ui
