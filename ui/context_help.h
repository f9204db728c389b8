#pragma once

// Context help of a window: F1 asks about the control that has the keyboard focus,
// the title bar's help button followed by a click about the control clicked. The
// window's `topicOf` answers with the topic (a pop-up at the control, or the help
// window) or with nothing, and the request ends at the window either way.

#include <QPoint>
#include <QWidget>
#include <functional>
#include <optional>
#include <span>

#include "sheets/page_support.h"

namespace pelvane::ui {

// `asked` is the widget under the click or with the focus (the window itself when
// neither is a child of it); `globalPos` the point asked about.
using HelpTopicOf = std::function<std::optional<HelpEntry>(QWidget* asked, const QPoint& globalPos)>;

// Installs the help on `window` (a dialog or a sheet) and gives it the title bar's
// help button.
void installContextHelp(QWidget* window, HelpTopicOf topicOf);
// The same, answered from a table by the control id of the nearest widget up from
// the one asked that carries one.
void installContextHelp(QWidget* window, std::span<const HelpEntry> table);

}  // namespace pelvane::ui
