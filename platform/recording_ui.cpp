/*
 * A Ui for tests that answers from values set beforehand and records each call. Every call appends
 * one line to calls, and messages, progressUpdates or scanningPercents also collect what was
 * shown. The progress dialogs and scanning views it opens keep a reference to their RecordingUi
 * and log into it until they are destroyed, so it must outlive them. Each dialog counts its own
 * updates or pumps against cancelAfterUpdates or abortAfterUpdates to cancel or abort on cue.
 */
#include "platform/recording_ui.h"

#include <algorithm>

namespace platform {

namespace {

// Builds a new string from two views, since a std::string cannot be joined to a string_view with +
// here.
std::string joined(std::string_view a, std::string_view b) {
  std::string line(a);
  line += b;
  return line;
}

// The word logged in a "scanning open" line; the empty string after the switch covers a value
// outside the enumerators.
constexpr const char* formName(ScanningForm form) {
  switch (form) {
    case ScanningForm::Hidden:
      return "hidden";
    case ScanningForm::Full:
      return "full";
    case ScanningForm::Compact:
      return "compact";
  }
  return "";
}

constexpr const char* helpCommandName(HelpCommand command) {
  switch (command) {
    case HelpCommand::Contents:
      return "contents";
    case HelpCommand::Context:
      return "context";
    case HelpCommand::ContextPopup:
      return "popup";
    case HelpCommand::Quit:
      return "quit";
  }
  return "";
}

class RecordingProgressDialog : public ProgressDialog {
 public:
  RecordingProgressDialog(RecordingUi& owner, bool cancellable) : owner_(owner), cancellable_(cancellable) {}
  ~RecordingProgressDialog() override { owner_.calls.push_back("progress close"); }

  void setCaption(std::string_view caption) override { owner_.calls.push_back(joined("progress caption ", caption)); }
  void setText(std::string_view text) override { owner_.calls.push_back(joined("progress text ", text)); }
  bool update(int percent) override {
    // cancellable_ is tested first, so a dialog that cannot be cancelled never counts. The counter
    // is compared before it grows: cancelAfterUpdates 0 cancels at the first update, and -1 never
    // matches. From then on each call reports the cancel and records no percentage.
    if (cancellable_ && updates_++ == owner_.cancelAfterUpdates) cancelled_ = true;
    if (cancelled_) {
      owner_.calls.push_back("progress cancelled");
      return false;
    }
    owner_.progressUpdates.push_back(percent);
    owner_.calls.push_back("progress " + std::to_string(percent));
    return true;
  }

 private:
  RecordingUi& owner_;
  bool cancellable_;
  bool cancelled_ = false;
  int updates_ = 0;
};

class RecordingScanningView : public ScanningView {
 public:
  explicit RecordingScanningView(RecordingUi& owner) : owner_(owner) {}
  ~RecordingScanningView() override { owner_.calls.push_back("scanning close"); }

  bool pumpAbortRequested() override {
    // Compared before the count grows: abortAfterUpdates 2 answers false, false, then true, and
    // true on every later pump.
    if (pumps_++ == owner_.abortAfterUpdates) aborted_ = true;
    return aborted_;
  }
  void setStatusText(std::string_view text) override { owner_.calls.push_back(joined("scanning text ", text)); }
  void setPercent(int percent) override {
    owner_.scanningPercents.push_back(percent);
    owner_.calls.push_back("scanning " + std::to_string(percent));
  }
  // The pixels and the row stride are not logged, only the size and how many rows are filled.
  void showPicture(const std::uint8_t*, int width, int height, int, int rowsFilled) override {
    owner_.calls.push_back("scanning picture " + std::to_string(width) + "x" + std::to_string(height) + " " +
                           std::to_string(rowsFilled));
  }

 private:
  RecordingUi& owner_;
  bool aborted_ = false;
  int pumps_ = 0;
};

}  // namespace

MessageAnswer RecordingUi::messageBox(WindowHandle, std::string_view text, std::string_view caption,
                                      MessageButtons buttons, MessageIcon icon) {
  messages.push_back({std::string(text), std::string(caption), buttons, icon});
  // Logged as "message <caption>: <text>".
  calls.push_back(joined(joined("message ", caption), joined(": ", text)));
  return nextAnswer;
}

std::unique_ptr<ProgressDialog> RecordingUi::openProgressDialog(WindowHandle, bool cancellable) {
  calls.push_back(cancellable ? "progress open cancellable" : "progress open");
  return std::make_unique<RecordingProgressDialog>(*this, cancellable);
}

std::unique_ptr<ScanningView> RecordingUi::openScanningView(WindowHandle, ScanningForm form) {
  calls.push_back(joined("scanning open ", formName(form)));
  return std::make_unique<RecordingScanningView>(*this);
}

void RecordingUi::setWaitCursor(bool on) {
  // Rises on each on and falls on each off, so balanced pairs leave it at 0.
  waitCursorDepth += on ? 1 : -1;
  calls.push_back(on ? "wait cursor on" : "wait cursor off");
}

void RecordingUi::enableWindow(WindowHandle, bool enable) {
  disabledWindows += enable ? -1 : 1;
  calls.push_back(enable ? "enable window" : "disable window");
}

void RecordingUi::showHelp(WindowHandle, std::string_view helpFile, HelpCommand command, std::uint32_t context) {
  calls.push_back(joined("help ", helpFile) + " " + helpCommandName(command) + " " + std::to_string(context));
}

// Compares the text exactly, with case, and ignores the caption.
bool RecordingUi::showed(std::string_view text) const {
  return std::any_of(messages.begin(), messages.end(), [&](const Message& m) { return m.text == text; });
}

}  // namespace platform
