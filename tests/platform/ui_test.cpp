/*
 * Tests the user-interface seam. It checks how ui() picks an implementation on first use from
 * PELVANE_UI and a registered Qt backend, and that messages and the wait cursor reach whichever
 * implementation is in force. It checks RecordingUi's scripted answers. It checks ConsoleUi's
 * output to stderr on a plain stream and on a terminal, and its handling of Ctrl-C. CapturedStderr
 * and a pseudo-terminal stand in for the user's screen.
 */
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "platform/console_ui.h"
#include "platform/recording_ui.h"
#include "platform/ui.h"
#include "support.h"
#include "support/mapped_libraries.h"

namespace platform {
namespace {

using test::CapturedStderr;
using test::ScopedEnv;

// Each test starts and ends with no implementation in force and no Qt backend.
class UiSeamTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Registering empty functions clears the Qt backend, and setUi(nullptr) drops the current choice
  // so the next ui() chooses anew.
  static void reset() {
    registerQtUi({}, {});
    setUi(nullptr);
  }
};

// A type of its own lets dynamic_cast tell a Qt choice apart from a console one.
class FakeQtUi : public RecordingUi {};

// In the table, "console" always gives the console. "qt" gives the Qt backend whenever one is
// registered, even when it reports it cannot run. Unset gives Qt only when it is registered and
// can run. The "no Qt" warning appears only when Qt is asked for and none is registered.
TEST_F(UiSeamTest, ChoiceAtFirstUse) {
  const struct {
    const char* name;
    std::optional<std::string> requested;
    bool registered;
    bool available;
    bool expectQt;
    bool expectWarning;
  } cases[] = {
      {"console asked", "console", true, true, false, false},
      {"qt asked", "qt", true, false, true, false},
      {"qt asked, none loaded", "qt", false, false, false, true},
      {"unset, qt can run", std::nullopt, true, true, true, false},
      {"unset, qt cannot run", std::nullopt, true, false, false, false},
      {"unset, none loaded", std::nullopt, false, false, false, false},
  };
  for (const auto& c : cases) {
    reset();
    ScopedEnv env("PELVANE_UI", c.requested);
    if (c.registered)
      registerQtUi([&] { return c.available; }, [] { return std::make_shared<FakeQtUi>(); });
    CapturedStderr err;
    Ui& chosen = ui();
    // A second call must return the same object, so the choice is made once.
    EXPECT_EQ(&ui(), &chosen) << c.name;
    EXPECT_EQ(dynamic_cast<FakeQtUi*>(&chosen) != nullptr, c.expectQt) << c.name;
    EXPECT_EQ(dynamic_cast<ConsoleUi*>(&chosen) != nullptr, !c.expectQt) << c.name;
    // text() puts stderr back before reading, so the warning is complete.
    EXPECT_EQ(err.text().find("no Qt") != std::string::npos, c.expectWarning) << c.name;
  }
}

// The Qt plugin is loaded only when a window is wanted, and then serves the seam.
TEST_F(UiSeamTest, QtPluginLoadsWhenAWindowIsWanted) {
#ifndef PELVANE_QT_PLUGIN
  GTEST_SKIP() << "built without the Qt windows";
#else
  setQtPlugin(PELVANE_QT_PLUGIN);
  ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  {
    ScopedEnv console("PELVANE_UI", "console");
    EXPECT_FALSE(ui().showsWindows());
    // Choosing the console must leave the Qt libraries unmapped.
    EXPECT_FALSE(mapped::qtMapped());
  }
  // Dropping the choice lets the next ui() choose again under PELVANE_UI=qt, which loads the
  // plugin.
  setUi(nullptr);
  ScopedEnv qt("PELVANE_UI", "qt");
  EXPECT_TRUE(ui().showsWindows());
  EXPECT_TRUE(mapped::qtMapped());
#endif
}

TEST_F(UiSeamTest, MessagesAndWaitCursorGoThroughTheImplementationInForce) {
  auto recording = std::make_shared<RecordingUi>();
  setUi(recording);
  showMessage("ReverseCommand_LPT err 002", "Q480X");
  {
    WaitCursor wait;
    // A WaitCursor raises the depth for its lifetime and lowers it again on destruction.
    EXPECT_EQ(recording->waitCursorDepth, 1);
  }
  EXPECT_EQ(recording->waitCursorDepth, 0);
  ASSERT_EQ(recording->messages.size(), 1u);
  EXPECT_EQ(recording->messages[0].caption, "Q480X");
  EXPECT_EQ(recording->messages[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(recording->messages[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(recording->showed("ReverseCommand_LPT err 002"));
  // The call log shows the message first, then the cursor turned on and off in that order.
  EXPECT_EQ(recording->calls, (std::vector<std::string>{"message Q480X: ReverseCommand_LPT err 002",
                                                        "wait cursor on", "wait cursor off"}));
}

TEST(Ui, PictureRoomIsTheFullFormFrameLessItsMargins) {
  const PictureRoom room = ConsoleUi().scanningPictureRoom();
  EXPECT_EQ(room.width, 190);
  EXPECT_EQ(room.height, 230);
}

TEST(RecordingUi, AnswersCancelsAndAbortsOnCue) {
  RecordingUi recording;
  recording.nextAnswer = MessageAnswer::No;
  EXPECT_EQ(recording.messageBox(nullptr, "Replace?", "Pelvane", MessageButtons::YesNo, MessageIcon::Question),
            MessageAnswer::No);

  // With cancelAfterUpdates set to 2, the first two updates return true and every later one
  // returns false.
  recording.cancelAfterUpdates = 2;
  {
    auto progress = recording.openProgressDialog(nullptr, true);
    progress->setText("Rotating");
    EXPECT_TRUE(progress->update(10));
    EXPECT_TRUE(progress->update(20));
    EXPECT_FALSE(progress->update(30));
    EXPECT_FALSE(progress->update(40));
  }
  {
    auto steady = recording.openProgressDialog(nullptr, false);
    for (int percent : {50, 60, 70}) EXPECT_TRUE(steady->update(percent));
  }
  // Updates refused after the cancel are not recorded, while the non-cancellable dialog's updates
  // all are.
  EXPECT_EQ(recording.progressUpdates, (std::vector<int>{10, 20, 50, 60, 70}));

  // With abortAfterUpdates set to 1, the first pump reports no abort and every later pump reports
  // one.
  recording.abortAfterUpdates = 1;
  auto view = recording.openScanningView(nullptr, ScanningForm::Full);
  view->setPercent(5);
  EXPECT_FALSE(view->pumpAbortRequested());
  EXPECT_TRUE(view->pumpAbortRequested());
  EXPECT_TRUE(view->pumpAbortRequested());
  EXPECT_EQ(recording.scanningPercents, (std::vector<int>{5}));

  recording.enableWindow(nullptr, false);
  EXPECT_EQ(recording.disabledWindows, 1);
  recording.enableWindow(nullptr, true);
  // disabledWindows counts disables minus enables.
  EXPECT_EQ(recording.disabledWindows, 0);
  // Entry 0 of the log is the earlier message box, so the progress calls start at index 1.
  EXPECT_EQ(recording.calls.at(1), "progress open cancellable");
  EXPECT_EQ(recording.calls.at(2), "progress text Rotating");
}

TEST(ConsoleUi, MessagesGoToStderrWithTheDefaultAnswer) {
  // The console never asks: it answers Ok for Ok choices, Yes for Yes choices and Cancel for
  // RetryCancel. The printed text is "caption: text" on every case, whatever the buttons.
  const struct {
    MessageButtons buttons;
    MessageAnswer answer;
  } cases[] = {
      {MessageButtons::Ok, MessageAnswer::Ok},          {MessageButtons::OkCancel, MessageAnswer::Ok},
      {MessageButtons::YesNo, MessageAnswer::Yes},      {MessageButtons::YesNoCancel, MessageAnswer::Yes},
      {MessageButtons::RetryCancel, MessageAnswer::Cancel},
  };
  ConsoleUi console;
  for (const auto& c : cases) {
    CapturedStderr err;
    EXPECT_EQ(console.messageBox(nullptr, "coding error #9606171237", "Pelvane", c.buttons, MessageIcon::Error),
              c.answer);
    EXPECT_EQ(err.text(), "Pelvane: coding error #9606171237\n");
  }
}

TEST(ConsoleUi, ProgressOnAPlainStreamPrintsEveryTenPercent) {
  ConsoleUi console;
  CapturedStderr err;
  {
    auto progress = console.openProgressDialog(nullptr, true);
    progress->setText("Copying");
    // Every multiple of 5 is sent twice, yet output appears once per multiple of 10, giving eleven
    // lines from 0 to 100.
    for (int percent = 0; percent <= 100; percent += 5) {
      EXPECT_TRUE(progress->update(percent));
      EXPECT_TRUE(progress->update(percent));
    }
  }
  std::string expected;
  for (int percent = 0; percent <= 100; percent += 10) expected += "Copying: " + std::to_string(percent) + " %\n";
  EXPECT_EQ(err.text(), expected);
}

// On a terminal the bar is redrawn in place, once per change of the percentage.
TEST(ConsoleUi, ProgressOnATerminalRedrawsOnlyOnChange) {
  int master = -1;
  int slave = -1;
  // A pseudo-terminal makes stderr a terminal, so the console draws its redrawn bar instead of
  // plain lines.
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(slave, STDERR_FILENO);
  {
    ConsoleUi console;
    auto progress = console.openProgressDialog(nullptr, false);
    progress->setText("Rotating");
    // Five distinct values (0, 1, 2, 50 and 100) must give five redraws, each starting with a
    // carriage return.
    for (int percent : {0, 0, 1, 1, 1, 2, 50, 50, 100, 100}) EXPECT_TRUE(progress->update(percent));
  }
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(slave);

  std::string screen;
  char buffer[4096];
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, got);
  ::close(master);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\r'), 5 + 1) << screen;  // + the tty's CR of the last newline
  // At 50 % the bar is 30 cells wide, with 15 filled and 15 empty.
  EXPECT_NE(screen.find("Rotating [###############---------------]  50 %"), std::string::npos) << screen;
  EXPECT_NE(screen.find("100 %"), std::string::npos);
}

// Ctrl-C while a dialog is open cancels it instead of ending the process, and the
// handler that was there before comes back when the dialog closes.
int outsideInterrupts = 0;
// Counts the interrupts that reach the handler installed before the dialogs.
void countOutside(int) { ++outsideInterrupts; }

TEST(ConsoleUi, InterruptCancelsOpenDialogs) {
  struct sigaction outside {};
  outside.sa_handler = countOutside;
  sigemptyset(&outside.sa_mask);
  struct sigaction before {};
  // Installs the outside handler and keeps the previous one so it can be put back at the end.
  ASSERT_EQ(sigaction(SIGINT, &outside, &before), 0);

  ConsoleUi console;
  CapturedStderr err;
  {
    auto cancellable = console.openProgressDialog(nullptr, true);
    auto steady = console.openProgressDialog(nullptr, false);
    EXPECT_TRUE(cancellable->update(10));
    std::raise(SIGINT);
    // After the interrupt, the cancellable dialog refuses this and every later update.
    EXPECT_FALSE(cancellable->update(20));
    EXPECT_FALSE(cancellable->update(30));
    EXPECT_TRUE(steady->update(20)) << "a dialog without Cancel ignores Ctrl-C";
  }
  {
    auto view = console.openScanningView(nullptr, ScanningForm::Compact);
    view->setStatusText("Scanning");
    view->setPercent(40);
    view->showPicture(nullptr, 0, 0, 0, 0);
    // The view opened after the earlier interrupt starts without an abort.
    EXPECT_FALSE(view->pumpAbortRequested()) << "an interrupt before opening does not count";
    std::raise(SIGINT);
    EXPECT_TRUE(view->pumpAbortRequested());
    EXPECT_TRUE(view->pumpAbortRequested());
  }
  // Neither raise reached the outside handler while a dialog was open.
  EXPECT_EQ(outsideInterrupts, 0);
  std::raise(SIGINT);
  // Once the dialogs have closed, the outside handler receives Ctrl-C again.
  EXPECT_EQ(outsideInterrupts, 1);
  sigaction(SIGINT, &before, nullptr);
  // Even on a plain stream, the view printed its status text with the percentage.
  EXPECT_NE(err.text().find("Scanning: 40 %"), std::string::npos);
}

}  // namespace
}  // namespace platform
