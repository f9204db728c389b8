#pragma once

// Context help of a settings page: F1 on a control (or a What's This click) shows the
// pop-up topic its page assigns to the control's id through the host's help file.

#include <QObject>
#include <functional>

class QWidget;

namespace pelvane {
class ScanApp;
}

namespace pelvane::ui {

// The topic of a control id; 0 shows nothing.
using HelpTopicOf = std::function<int(int controlId)>;

// Installs the help on `page` and every control inside it; topics come from the
// help file of `app`.
void installPageHelp(QWidget* page, const ScanApp& app, HelpTopicOf topicOf);

}  // namespace pelvane::ui
