/*
 * Implements the terminal UI: a message box prints its caption and text on stderr and returns a
 * fixed default answer, progress dialogs and scanning views draw a ProgressLine on stderr, and
 * help topics are printed from a parsed help file. Each open dialog or view owns an
 * InterruptGuard; while at least one guard is alive, SIGINT only bumps a shared counter, and each
 * dialog compares that counter with its value at opening to see Cancel or Abort. Nothing is pushed
 * to the caller: cancellation only shows on the next update or pumpAbortRequested call.
 */
#include "platform/console_ui.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/help_file.h"

namespace platform {

namespace {

// Ctrl-C while a dialog is open means Cancel/Abort, not "kill the host". The
// handler only counts; each dialog compares the count with the one it opened at.
std::atomic<int> interruptCount{0};
// The signal handler touches nothing but this counter, so the counter must be lock-free to be used
// safely from inside the handler.
static_assert(std::atomic<int>::is_always_lock_free);

void countInterrupt(int) { interruptCount.fetch_add(1, std::memory_order_relaxed); }

class InterruptGuard {
 public:
  // The count is taken before acquire() installs the handler, so Ctrl-C presses from before the
  // dialog opened never count against it.
  InterruptGuard() : openedAt_(interruptCount.load()) { acquire(); }
  ~InterruptGuard() { releaseHandler(); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // Any number of interrupts since opening counts the same, and the answer stays true for the rest
  // of the guard's life.
  bool interrupted() const { return interruptCount.load() != openedAt_; }

 private:
  // Function-local statics shared by every guard; the mutex orders the open count and the saved
  // handler between threads.
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static int& openCount() {
    static int count = 0;
    return count;
  }
  static struct sigaction& previous() {
    static struct sigaction action {};
    return action;
  }

  static void acquire() {
    std::lock_guard lock(mutex());
    // Only the first live guard installs the handler and saves the previous one, while nested
    // guards just add to the count; SA_RESTART makes system calls cut short by Ctrl-C resume
    // instead of failing with EINTR.
    if (openCount()++ > 0) return;
    struct sigaction action {};
    action.sa_handler = countInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous());
  }
  static void releaseHandler() {
    std::lock_guard lock(mutex());
    // The previous handler comes back only when the last guard closes, so an inner dialog closing
    // leaves an outer one still protected.
    if (--openCount() > 0) return;
    sigaction(SIGINT, &previous(), nullptr);
  }

  int openedAt_;
};

constexpr int kBarWidth = 30;
constexpr int kPlainLineStep = 10;  // percent between lines when stderr is no terminal

// One progress line on stderr: redrawn in place on a terminal, a plain line per
// ten percent otherwise.
class ProgressLine {
 public:
  ProgressLine() : terminal_(isatty(STDERR_FILENO) == 1) {}
  // On a terminal the bar is drawn without a newline, so the line is ended here and later output
  // starts on a fresh line.
  ~ProgressLine() {
    if (terminal_ && drawn_) std::fputc('\n', stderr);
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void setLabel(std::string_view label) {
    // On a non-terminal a new label takes effect only on the next printed line.
    if (label == label_) return;
    label_ = label;
    if (terminal_ && drawn_) drawBar();
  }

  void show(int percent) {
    percent = std::clamp(percent, 0, 100);
    // percent_ starts at -1, so the first show always prints.
    if (percent == percent_) return;
    percent_ = percent;
    if (terminal_) {
      drawBar();
    } else if (percent / kPlainLineStep != lastStep_) {
      lastStep_ = percent / kPlainLineStep;
      std::fprintf(stderr, "%s%s%d %%\n", label_.c_str(), label_.empty() ? "" : ": ", percent);
    }
  }

 private:
  void drawBar() {
    // For example 50 percent gives 15 '#' followed by 15 '-'.
    const int filled = std::max(percent_, 0) * kBarWidth / 100;
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '-');
    // Carriage return and erase-to-end-of-line redraw the bar in place, so a shorter label leaves
    // no leftover characters.
    std::fprintf(stderr, "\r\033[K%s%s[%s] %3d %%", label_.c_str(), label_.empty() ? "" : " ", bar.c_str(),
                 std::max(percent_, 0));
    std::fflush(stderr);
    drawn_ = true;
  }

  bool terminal_;
  bool drawn_ = false;
  std::string label_;
  int percent_ = -1;
  int lastStep_ = -1;
};

class ConsoleProgressDialog : public ProgressDialog {
 public:
  explicit ConsoleProgressDialog(bool cancellable) : cancellable_(cancellable) {}

  void setCaption(std::string_view caption) override {
    caption_ = caption;
    line_.setLabel(label());
  }
  void setText(std::string_view text) override {
    text_ = text;
    line_.setLabel(label());
  }
  bool update(int percent) override {
    // Cancellation is latched: once seen, every later update returns false. A dialog that cannot
    // be cancelled still holds its guard, so Ctrl-C is swallowed rather than ending the process.
    if (cancellable_ && interrupts_.interrupted()) cancelled_ = true;
    if (cancelled_) return false;
    line_.show(percent);
    return true;
  }

 private:
  // When both are set, the text is shown in place of the caption.
  std::string label() const { return text_.empty() ? caption_ : text_; }

  bool cancellable_;
  bool cancelled_ = false;
  std::string caption_;
  std::string text_;
  InterruptGuard interrupts_;
  ProgressLine line_;
};

class ConsoleScanningView : public ScanningView {
 public:
  // A Hidden view prints nothing, but Ctrl-C still aborts it.
  explicit ConsoleScanningView(ScanningForm form) : visible_(form != ScanningForm::Hidden) {}

  bool pumpAbortRequested() override {
    // Abort is latched like Cancel, so it is reported on every later call.
    if (interrupts_.interrupted()) aborted_ = true;
    return aborted_;
  }
  void setStatusText(std::string_view text) override {
    if (visible_) line_.setLabel(text);
  }
  void setPercent(int percent) override {
    if (visible_) line_.show(percent);
  }
  void showPicture(const std::uint8_t*, int, int, int, int) override {}

 private:
  bool visible_;
  bool aborted_ = false;
  InterruptGuard interrupts_;
  ProgressLine line_;
};

// A terminal cannot ask without blocking, so every box takes its default answer.
// Retry would loop forever with nobody to stop it, so Retry/Cancel answers Cancel.
constexpr MessageAnswer defaultAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
      return MessageAnswer::Ok;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
      return MessageAnswer::Yes;
    case MessageButtons::RetryCancel:
      return MessageAnswer::Cancel;
  }
  // A value outside the enum gets Ok.
  return MessageAnswer::Ok;
}

}  // namespace

MessageAnswer ConsoleUi::messageBox(WindowHandle, std::string_view text, std::string_view caption,
                                    MessageButtons buttons, MessageIcon) {
  // The precision form prints string_views, which need not end in a null character; the parent and
  // icon are ignored.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
  return defaultAnswer(buttons);
}

std::unique_ptr<ProgressDialog> ConsoleUi::openProgressDialog(WindowHandle, bool cancellable) {
  return std::make_unique<ConsoleProgressDialog>(cancellable);
}

std::unique_ptr<ScanningView> ConsoleUi::openScanningView(WindowHandle, ScanningForm form) {
  return std::make_unique<ConsoleScanningView>(form);
}

void ConsoleUi::setWaitCursor(bool) {}

void ConsoleUi::enableWindow(WindowHandle, bool) {}

// Quit does nothing; a missing file or topic prints a notice; Contents lists every topic title;
// any other command prints the topic found by context.
void ConsoleUi::showHelp(WindowHandle, std::string_view helpFile, HelpCommand command, std::uint32_t context) {
  if (command == HelpCommand::Quit) return;
  const std::string file(helpFile);
  const auto help = readHelpFile(file);
  if (!help) {
    std::fprintf(stderr, "help: %s\n", missingHelpFileText(file).c_str());
    return;
  }
  if (command == HelpCommand::Contents) {
    std::fprintf(stderr, "help: %s\n", help->title.c_str());
    for (const HelpTopic& topic : help->topics) std::fprintf(stderr, "  %s\n", topic.title.c_str());
    return;
  }
  const HelpTopic* topic = help->find(context);
  if (!topic) {
    std::fprintf(stderr, "help: %s\n", missingHelpTopicText(file, context).c_str());
    return;
  }
  std::fprintf(stderr, "help: %s\n", topic->title.c_str());
  for (const std::string& paragraph : topic->paragraphs) std::fprintf(stderr, "  %s\n", paragraph.c_str());
}

}  // namespace platform
