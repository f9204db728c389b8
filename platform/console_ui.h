#pragma once

// The terminal implementation of the UI seam: messages on stderr, a progress bar
// on stderr, Ctrl-C (SIGINT) as Cancel/Abort while a dialog is open.

#include "platform/ui.h"

namespace platform {

class PLATFORM_API ConsoleUi : public Ui {
 public:
  MessageAnswer messageBox(WindowHandle parent, std::string_view text, std::string_view caption,
                           MessageButtons buttons, MessageIcon icon) override;
  std::unique_ptr<ProgressDialog> openProgressDialog(WindowHandle parent, bool cancellable) override;
  std::unique_ptr<ScanningView> openScanningView(WindowHandle parent, ScanningForm form) override;
  void setWaitCursor(bool on) override;
  void enableWindow(WindowHandle window, bool enable) override;
  void showHelp(WindowHandle parent, std::string_view helpFile, HelpCommand command,
                std::uint32_t context) override;
};

}  // namespace platform
