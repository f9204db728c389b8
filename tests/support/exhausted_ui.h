#pragma once

// A user interface that has run out of memory: every message box, dialog and
// cursor it is asked for throws std::bad_alloc. Calls across the library boundary
// must answer as failed rather than let it through.

#include <memory>
#include <new>

#include "platform/recording_ui.h"

namespace test {

class ExhaustedUi : public platform::RecordingUi {
 public:
  platform::MessageAnswer messageBox(platform::WindowHandle, std::string_view, std::string_view,
                                     platform::MessageButtons, platform::MessageIcon) override {
    throw std::bad_alloc();
  }
  std::unique_ptr<platform::ProgressDialog> openProgressDialog(platform::WindowHandle, bool) override {
    throw std::bad_alloc();
  }
  std::unique_ptr<platform::ScanningView> openScanningView(platform::WindowHandle, platform::ScanningForm) override {
    throw std::bad_alloc();
  }
  void setWaitCursor(bool) override { throw std::bad_alloc(); }
};

}  // namespace test
