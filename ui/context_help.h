#pragma once

// Context help of a window: F1 on the focused control, or the title bar's help
// button followed by a click on a control, asks `topicOf` for the topic of the
// control's id (the nearest widget up from the one asked that carries an id; 0 for
// none) and shows it through ScanApp's help call. A control without a topic shows
// nothing: the request ends at the window that installed the help.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

namespace pelvane::ui {

struct HelpTopicRef {
  std::uint32_t context = 0;
  bool popup = true;  // false: the help window instead of a pop-up at the control
};

using HelpTopicOf = std::function<std::optional<HelpTopicRef>(int controlId)>;

// Installs the help on `window` (a dialog, a sheet or one page of it); a dialog
// also gets the title bar's help button.
void installContextHelp(QWidget* window, HelpTopicOf topicOf);

}  // namespace pelvane::ui
