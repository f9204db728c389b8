#pragma once

// The UI seam for tests: records every message box and dialog call and answers,
// cancels or aborts on cue. Not part of the shipped library: programs link
// pelvane_recording_ui.

#include <mutex>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace platform {

class RecordingUi : public Ui {
 public:
  struct Message {
    std::string text;
    std::string caption;
    MessageButtons buttons;
    MessageIcon icon;
  };

  // Every call, in order, as one line of text ("message Q480X: ...", "progress 40", ...).
  std::vector<std::string> calls;
  std::vector<Message> messages;
  std::vector<int> progressUpdates;     // every percentage shown by a progress dialog
  std::vector<int> scanningPercents;    // every percentage shown by a scanning view
  MessageAnswer nextAnswer = MessageAnswer::Ok;
  int cancelAfterUpdates = -1;  // progress dialogs cancel at this update (0-based); -1 never
  int abortAfterUpdates = -1;   // scanning views ask to abort at this pump (0-based); -1 never
  int waitCursorDepth = 0;
  int disabledWindows = 0;

  MessageAnswer messageBox(WindowHandle parent, std::string_view text, std::string_view caption,
                           MessageButtons buttons, MessageIcon icon) override;
  std::unique_ptr<ProgressDialog> openProgressDialog(WindowHandle parent, bool cancellable) override;
  std::unique_ptr<ScanningView> openScanningView(WindowHandle parent, ScanningForm form) override;
  void setWaitCursor(bool on) override;
  void enableWindow(WindowHandle window, bool enable) override;
  void showHelp(WindowHandle parent, std::string_view helpFile, HelpCommand command,
                std::uint32_t context) override;

  // True when a message box with exactly this text was shown.
  bool showed(std::string_view text) const;
};

}  // namespace platform
