#pragma once

// The seam through which every window of the libraries is shown: message boxes,
// the operation progress dialog, the scanning dialog, the wait cursor, enabling a
// host window and help. Three implementations: QtUi (the Qt plugin
// libpelvane-qt.so, which registers itself when loaded), ConsoleUi (here) and
// RecordingUi (tests).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace platform {

using WindowHandle = void*;  // a host's QWidget*, or null

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry };

// The operation progress dialog: a caption, one line of text, a percentage and,
// when cancellable, a Cancel button. Input is only seen inside update().
class PLATFORM_API ProgressDialog {
 public:
  virtual ~ProgressDialog();
  virtual void setCaption(std::string_view caption) = 0;
  virtual void setText(std::string_view text) = 0;
  // Shows the percentage; false once the user has cancelled (then nothing is updated).
  virtual bool update(int percent) = 0;
};

// How the scanning dialog is laid out.
enum class ScanningForm {
  Hidden,   // no window at all
  Full,     // progress, text, percentage, the growing page picture, Abort
  Compact,  // progress, text, percentage, Abort
};

struct PictureRoom {
  int width = 0;   // the picture frame's client size less 8 pixels each way
  int height = 0;
};

// The full form's picture frame (client size) and the margin kept inside it on every
// side (the picture is drawn at 4, 4); the Qt dialog is built to this size, and every
// implementation reports the same room, 190 x 230.
inline constexpr PictureRoom kScanningPictureFrame{198, 238};
inline constexpr int kScanningPictureMargin = 4;

// The view of the scanning dialog. The model (picture fit, scaling, thumbnail)
// lives with the scan pipeline; a view only shows what it is given.
class PLATFORM_API ScanningView {
 public:
  virtual ~ScanningView();
  // Dispatches pending input; true once the user has asked to abort (it stays set).
  virtual bool pumpAbortRequested() = 0;
  virtual void setStatusText(std::string_view text) = 0;
  virtual void setPercent(int percent) = 0;
  // Shows the page picture: 24-bit rows, top row first, `rowsFilled` of `height` rows valid.
  virtual void showPicture(const std::uint8_t* rows, int width, int height, int bytesPerRow, int rowsFilled) = 0;
};

enum class HelpCommand { Contents, Context, ContextPopup, Quit };

class PLATFORM_API Ui {
 public:
  virtual ~Ui();
  virtual MessageAnswer messageBox(WindowHandle parent, std::string_view text, std::string_view caption,
                                   MessageButtons buttons, MessageIcon icon) = 0;
  virtual std::unique_ptr<ProgressDialog> openProgressDialog(WindowHandle parent, bool cancellable) = 0;
  virtual std::unique_ptr<ScanningView> openScanningView(WindowHandle parent, ScanningForm form) = 0;
  // The room the full form's picture frame offers; the same for every implementation
  // so a headless host draws the same page picture and thumbnail as a windowed one.
  virtual PictureRoom scanningPictureRoom() const;
  virtual void setWaitCursor(bool on) = 0;
  virtual void enableWindow(WindowHandle window, bool enable) = 0;
  virtual void showHelp(WindowHandle parent, std::string_view helpFile, HelpCommand command,
                        std::uint32_t context) = 0;
  // True when this UI opens real windows (the settings sheet, the calibration wizard).
  virtual bool showsWindows() const;
};

// The implementation in force, chosen at first use: PELVANE_UI=qt|console if set;
// else Qt when a registered Qt backend says it can run (an application object
// exists or a display is available); else the console. When Qt is asked for, or a
// display is there, or the host already runs Qt, and no backend is registered yet,
// the Qt plugin named by setQtPlugin() is loaded first; otherwise Qt is never loaded.
PLATFORM_API Ui& ui();

// Replaces the implementation in force (tests); null goes back to choosing at next use.
PLATFORM_API void setUi(std::shared_ptr<Ui> implementation);

// Names the Qt plugin, a shared object that registers the Qt backend when loaded
// (libpelvane names its own).
PLATFORM_API void setQtPlugin(std::filesystem::path file);

// Registers the Qt backend: `available` tells whether it can run now, `make` builds it.
PLATFORM_API void registerQtUi(std::function<bool()> available, std::function<std::shared_ptr<Ui>()> make);

// Shorthand for a message box with one OK button over no parent.
PLATFORM_API void showMessage(std::string_view text, std::string_view caption,
                              MessageIcon icon = MessageIcon::Warning);

// A wait cursor for the lifetime of the object.
class PLATFORM_API WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace platform
