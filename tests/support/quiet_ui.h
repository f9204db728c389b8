#pragma once

// A UI seam for fuzz targets and benchmarks: every dialog succeeds silently and
// nothing is kept, so millions of runs neither print nor grow.

#include <memory>

#include "platform/ui.h"

namespace quiet {

class QuietProgress : public platform::ProgressDialog {
 public:
  void setCaption(std::string_view) override {}
  void setText(std::string_view) override {}
  bool update(int) override { return true; }
};

class QuietUi : public platform::Ui {
 public:
  platform::MessageAnswer messageBox(platform::WindowHandle, std::string_view, std::string_view,
                                     platform::MessageButtons, platform::MessageIcon) override {
    return platform::MessageAnswer::Ok;
  }
  std::unique_ptr<platform::ProgressDialog> openProgressDialog(platform::WindowHandle, bool) override {
    return std::make_unique<QuietProgress>();
  }
  std::unique_ptr<platform::ScanningView> openScanningView(platform::WindowHandle, platform::ScanningForm) override {
    return nullptr;
  }
  void setWaitCursor(bool) override {}
  void enableWindow(platform::WindowHandle, bool) override {}
  void showHelp(platform::WindowHandle, std::string_view, platform::HelpCommand, std::uint32_t) override {}
};

inline void useQuietUi() { platform::setUi(std::make_shared<QuietUi>()); }

}  // namespace quiet
