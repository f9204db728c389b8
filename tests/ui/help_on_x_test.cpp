// Context help on a real X server (run by with_xvfb.sh): keys and clicks reach the
// windows through the X server, as a person's do (xdotool's XTest events), and a
// second X client checks that nobody holds the pointer or the keyboard afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QWhatsThis>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/scanner.h"
#include "sheets/sheet_engine.h"
#include "platform/ui.h"
#include "ui/advance.h"
#include "ui/control_id.h"
#include "ui/quillet_sheet.h"
#include "ui/params.h"
#include "ui/larkspire_sheet.h"
#include "ui/qt_ui.h"

namespace pelvane::ui {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The X server, as other clients see it.

struct XConnection {
  XConnection() : c(xcb_connect(nullptr, nullptr)) {}
  ~XConnection() { xcb_disconnect(c); }
  bool ok() const { return xcb_connection_has_error(c) == 0; }
  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
  xcb_atom_t atom(const char* name) const {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(strlen(name)), name), nullptr),
        &free);
    return reply ? reply->atom : XCB_NONE;
  }
  xcb_connection_t* c;
};

// True when a second client can grab the pointer and the keyboard now, that is
// when no window holds either.
bool anotherClientCanGrab() {
  XConnection x;
  if (!x.ok()) return false;
  std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&free)> pointer(
      xcb_grab_pointer_reply(x.c,
                             xcb_grab_pointer(x.c, 0, x.root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                              XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                             nullptr),
      &free);
  std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&free)> keyboard(
      xcb_grab_keyboard_reply(
          x.c, xcb_grab_keyboard(x.c, 0, x.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
          nullptr),
      &free);
  const bool both = pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS && keyboard &&
                    keyboard->status == XCB_GRAB_STATUS_SUCCESS;
  xcb_ungrab_pointer(x.c, XCB_CURRENT_TIME);
  xcb_ungrab_keyboard(x.c, XCB_CURRENT_TIME);
  xcb_flush(x.c);
  return both;
}

bool waitFor(const std::function<bool()>& done);

// Another program's window that takes the keyboard focus, as a window a person
// switches to does; it goes when this goes.
class OtherProgramsWindow {
 public:
  OtherProgramsWindow() {
    if (!x_.ok()) return;
    window_ = xcb_generate_id(x_.c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_.c)).data;
    xcb_create_window(x_.c, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(x_.c, window_);
    xcb_flush(x_.c);
  }
  ~OtherProgramsWindow() {
    if (window_) xcb_destroy_window(x_.c, window_);
    xcb_flush(x_.c);
  }
  // Takes the focus once the window is on the screen.
  bool takeFocus() {
    if (!window_) return false;
    for (int i = 0; i < 200; ++i) {
      std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> state(
          xcb_get_window_attributes_reply(x_.c, xcb_get_window_attributes(x_.c, window_), nullptr), &free);
      if (state && state->map_state == XCB_MAP_STATE_VIEWABLE) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const xcb_void_cookie_t set =
        xcb_set_input_focus_checked(x_.c, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    std::unique_ptr<xcb_generic_error_t, decltype(&free)> error(xcb_request_check(x_.c, set), &free);
    return !error;
  }
  bool hasFocus() const {
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&free)> focus(
        xcb_get_input_focus_reply(x_.c, xcb_get_input_focus(x_.c), nullptr), &free);
    return focus && focus->focus == window_;
  }

 private:
  XConnection x_;
  xcb_window_t window_ = 0;
};

// What a window manager sends when the help button of a window's title bar is
// pressed; the window must have asked for that button in its WM_PROTOCOLS.
void pressTitleBarHelpButton(const QWidget* window) {
  XConnection x;
  ASSERT_TRUE(x.ok());
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t protocols = x.atom("WM_PROTOCOLS");
  const xcb_atom_t contextHelp = x.atom("_NET_WM_CONTEXT_HELP");
  std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> asked(
      xcb_get_property_reply(x.c, xcb_get_property(x.c, 0, id, protocols, XCB_ATOM_ATOM, 0, 32), nullptr), &free);
  ASSERT_NE(asked, nullptr);
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(asked.get()));
  const int count = xcb_get_property_value_length(asked.get()) / 4;
  ASSERT_NE(std::find(atoms, atoms + count, contextHelp), atoms + count) << "the window asks for the help button";

  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = id;
  event.type = protocols;
  event.data.data32[0] = contextHelp;
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(x.c, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(x.c);
  // A person clicks once the pointer shows the question mark.
  ASSERT_TRUE(waitFor([] { return QWhatsThis::inWhatsThisMode(); })) << "the help button puts the window in help mode";
}

// Keys and clicks through the X server.
void xdotool(const std::string& arguments) {
  ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}
void pressKey(const char* key) { xdotool(std::string("key ") + key); }
void clickAt(const QPoint& global) {
  xdotool("mousemove --sync " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " click 1");
}
void clickOn(const QWidget* widget) { clickAt(widget->mapToGlobal(widget->rect().center())); }

// Runs the event loop until `done` holds or two seconds have passed.
bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}
// Lets the windows answer what was sent (for checks that something did not happen).
void settle() {
  waitFor([] { return false; });
}

QWidget* shownPopup() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "helpPopup" && widget->isVisible()) return widget;
  return nullptr;
}
QString popupText() { return shownPopup()->findChild<QLabel*>("helpText")->text(); }
QTextBrowser* shownHelpWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "helpWindow" && widget->isVisible()) return static_cast<QTextBrowser*>(widget);
  return nullptr;
}

QRect globalRect(const QWidget* widget) { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }

// The control a widget belongs to: itself or the nearest parent with a control id.
const QWidget* controlOf(const QWidget* widget) {
  for (const QWidget* at = widget; at; at = at->parentWidget())
    if (at->property("controlId").isValid()) return at;
  return widget;
}

// The pop-up stands right below, right above or right beside the control, and on the screen.
void expectBesideOrBelow(const QWidget* popup, const QWidget* control) {
  const QRect p = globalRect(popup);
  const QRect c = globalRect(control);
  const bool overlapsAcross = p.left() <= c.right() && p.right() >= c.left();
  const bool below = p.top() == c.bottom() + 1 && overlapsAcross;
  const bool above = p.bottom() + 1 == c.top() && overlapsAcross;
  const bool beside = p.left() == c.right() + 1;
  EXPECT_TRUE(below || above || beside) << "pop-up at " << p.x() << "," << p.y() << " for a control at " << c.x()
                                        << "," << c.y() << " " << c.width() << "x" << c.height();
  EXPECT_TRUE(popup->screen()->availableGeometry().contains(p));
}

class HelpOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!getenv("DISPLAY") || QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "help_on_x_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }

  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run by with_xvfb.sh)";
    platform::setUi(std::make_shared<QtUi>());
    sheet::loadSettings(0);
    savedHelpFile_ = theApp().application.helpFilePath;
  }

  void TearDown() override {
    if (QTextBrowser* window = shownHelpWindow()) window->close();
    theApp().application.helpFilePath = savedHelpFile_;
    platform::setUi(nullptr);
  }

  static void useHelpFile(const char* name) {
    theApp().application.helpFilePath = (fs::path(PELVANE_DATA_DIR) / name).string();
  }

  // Shows `window` and gives it the keyboard, as clicking it would.
  static void open(QWidget* window) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    xdotool("windowfocus --sync " + std::to_string(window->winId()));
    ASSERT_TRUE(waitFor([window] { return window->isActiveWindow(); }));
  }

  // Every way of closing a help pop-up, each followed by the checks that matter to
  // the person at the desk: the pop-up is gone, nobody holds the pointer or the
  // keyboard, and the window still answers. `cancel` is a control of the window
  // with the help topic titled "Cancel".
  static void helpClosesEveryWay(QWidget* window, int cancel) {
    SCOPED_TRACE(window->windowTitle().toStdString());
    ASSERT_TRUE(anotherClientCanGrab()) << "nobody holds a grab before";

    // F1, then Escape.
    pressKey("F1");
    ASSERT_TRUE(waitFor([] { return shownPopup() != nullptr; })) << "F1 shows the topic of the focused control";
    expectBesideOrBelow(shownPopup(), controlOf(QApplication::focusWidget()));
    EXPECT_FALSE(anotherClientCanGrab()) << "the pop-up holds the pointer while it shows, as a menu does";
    pressKey("Escape");
    EXPECT_TRUE(waitFor([] { return shownPopup() == nullptr; })) << "Escape closes the pop-up";
    EXPECT_TRUE(anotherClientCanGrab()) << "no grab after Escape";
    EXPECT_TRUE(window->isVisible()) << "Escape closed the pop-up only";

    // F1, then a click outside every window.
    pressKey("F1");
    ASSERT_TRUE(waitFor([] { return shownPopup() != nullptr; }));
    const QRect screen = window->screen()->geometry();
    clickAt(screen.bottomRight() - QPoint(2, 2));
    EXPECT_TRUE(waitFor([] { return shownPopup() == nullptr; })) << "a click outside closes the pop-up";
    EXPECT_TRUE(anotherClientCanGrab()) << "no grab after a click outside";

    // The title bar's help button, a click on a control, then a click elsewhere.
    ASSERT_NO_FATAL_FAILURE(pressTitleBarHelpButton(window));
    auto* cancelButton = findControl<QAbstractButton>(window, cancel);
    ASSERT_NE(cancelButton, nullptr);
    clickOn(cancelButton);
    ASSERT_TRUE(waitFor([] { return shownPopup() != nullptr; })) << "the help button, then a click shows a topic";
    EXPECT_TRUE(popupText().contains("<b>Cancel</b>")) << popupText().toStdString();
    expectBesideOrBelow(shownPopup(), cancelButton);
    EXPECT_TRUE(window->isVisible()) << "the click asked for help and did not press Cancel";
    clickAt(window->mapToGlobal(QPoint(2, 2)));
    EXPECT_TRUE(waitFor([] { return shownPopup() == nullptr; })) << "a click elsewhere closes the pop-up";
    EXPECT_TRUE(anotherClientCanGrab()) << "no grab after a click elsewhere";
    settle();
    EXPECT_TRUE(window->isVisible()) << "the click that closed the pop-up did nothing else";

    // A click inside the pop-up, and any other key.
    pressKey("F1");
    ASSERT_TRUE(waitFor([] { return shownPopup() != nullptr; }));
    clickOn(shownPopup());
    EXPECT_TRUE(waitFor([] { return shownPopup() == nullptr; })) << "a click inside closes the pop-up";
    pressKey("F1");
    ASSERT_TRUE(waitFor([] { return shownPopup() != nullptr; }));
    pressKey("x");
    EXPECT_TRUE(waitFor([] { return shownPopup() == nullptr; })) << "any key closes the pop-up";
    EXPECT_TRUE(anotherClientCanGrab());

    // F1, then the person switches to another program's window.
    pressKey("F1");
    ASSERT_TRUE(waitFor([] { return shownPopup() != nullptr; }));
    {
      OtherProgramsWindow other;
      ASSERT_TRUE(other.takeFocus());
      EXPECT_TRUE(waitFor([] { return shownPopup() == nullptr; })) << "losing the focus closes the pop-up";
      EXPECT_TRUE(anotherClientCanGrab()) << "no grab after the focus went elsewhere";
      EXPECT_TRUE(other.hasFocus()) << "the other program keeps the keyboard";
    }
    // Back to the window, which still answers.
    xdotool("windowfocus --sync " + std::to_string(window->winId()));
    ASSERT_TRUE(waitFor([window] { return window->isActiveWindow(); }));
  }

  std::string savedHelpFile_;
};

TEST_F(HelpOnX, QuilletSheet) {
  useHelpFile("Quillet.hlp");
  DalvPro sheet({SheetStyle::DalvPro, "Quillet sheet", nullptr, 1});
  open(&sheet);
  helpClosesEveryWay(&sheet, kCancelButton);

  // F1 answers for the control that has the focus, at that control.
  auto* resolution = findControl<QComboBox>(sheet.page(0), params_id::kResolution);
  clickOn(resolution->lineEdit());
  ASSERT_TRUE(waitFor([resolution] { return resolution->lineEdit()->hasFocus(); }));
  pressKey("F1");
  ASSERT_TRUE(waitFor([] { return shownPopup() != nullptr; }));
  EXPECT_TRUE(popupText().contains("<b>Resolution</b>")) << popupText().toStdString();
  expectBesideOrBelow(shownPopup(), resolution);
  pressKey("Escape");
  ASSERT_TRUE(waitFor([] { return shownPopup() == nullptr; }));

  // "Advanced..." is a help window topic: the help window opens at it, no pop-up.
  ASSERT_NO_FATAL_FAILURE(pressTitleBarHelpButton(&sheet));
  clickOn(findControl<QWidget>(sheet.page(0), params_id::kAdvanced));
  ASSERT_TRUE(waitFor([] { return shownHelpWindow() != nullptr; }));
  EXPECT_EQ(shownPopup(), nullptr);
  EXPECT_TRUE(shownHelpWindow()->toPlainText().contains("Advanced Settings"));
  EXPECT_TRUE(anotherClientCanGrab()) << "the help window holds nothing";
  EXPECT_EQ(QApplication::activeModalWidget(), &sheet) << "the click did not open the dialog";

  // The sheet still answers: Escape is Cancel, which ends it with -1.
  xdotool("windowfocus --sync " + std::to_string(sheet.winId()));
  pressKey("Escape");
  EXPECT_TRUE(waitFor([&sheet] { return !sheet.isVisible(); }));
  EXPECT_EQ(sheet.endCode(), -1);
}

TEST_F(HelpOnX, LarkspireSheet) {
  useHelpFile("Larkspir.hlp");
  PBPro sheet({SheetStyle::PBPro, "Larkspire sheet", nullptr, 1});
  open(&sheet);
  helpClosesEveryWay(&sheet, kCancelButton);
  pressKey("Escape");
  EXPECT_TRUE(waitFor([&sheet] { return !sheet.isVisible(); }));
  EXPECT_EQ(sheet.endCode(), -1);
}

TEST_F(HelpOnX, AdvancedSettingsDialog) {
  useHelpFile("Quillet.hlp");
  AdvancedSettingsDialog dialog(sheet::driver(), AdvancedValues{}, sheet::halftoneSamplePicture());
  open(&dialog);
  helpClosesEveryWay(&dialog, kCancelButton);
  pressKey("Escape");
  EXPECT_TRUE(waitFor([&dialog] { return !dialog.isVisible(); }));
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace pelvane::ui
