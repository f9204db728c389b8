#pragma once

// The Qt implementation of the UI seam: message boxes, the operation progress
// dialog, the scanning dialog, the wait cursor, host windows and help.

#include "platform/ui.h"

namespace pelvane::ui {

class QtUi final : public platform::Ui {
 public:
  platform::MessageAnswer messageBox(platform::WindowHandle parent, std::string_view text,
                                     std::string_view caption, platform::MessageButtons buttons,
                                     platform::MessageIcon icon) override;
  std::unique_ptr<platform::ProgressDialog> openProgressDialog(platform::WindowHandle parent,
                                                               bool cancellable) override;
  std::unique_ptr<platform::ScanningView> openScanningView(platform::WindowHandle parent,
                                                           platform::ScanningForm form) override;
  void setWaitCursor(bool on) override;
  void enableWindow(platform::WindowHandle window, bool enable) override;
  void showHelp(platform::WindowHandle parent, std::string_view helpFile, platform::HelpCommand command,
                std::uint32_t context) override;
  bool showsWindows() const override { return true; }
};

// True when Qt can show windows now: an application object exists, or a display
// (or an explicit Qt platform) is there for one to be created.
bool qtUiAvailable();

// Builds the Qt UI, creating the application object first when the host has none.
std::shared_ptr<platform::Ui> makeQtUi();

}  // namespace pelvane::ui
