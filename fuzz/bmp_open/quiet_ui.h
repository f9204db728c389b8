#pragma once

// A UI seam for the bitmap fuzz targets: every dialog succeeds silently and
// nothing is kept, so millions of runs neither print nor grow.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/ui.h"

namespace fuzz_bitmap {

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

// One scratch directory per process, in memory where possible, removed at exit;
// the quiet UI is put in force on first use.
inline const std::filesystem::path& scratchDirectory() {
  static const std::filesystem::path* directory = [] {
    platform::setUi(std::make_shared<QuietUi>());
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (base / "pelvane-bitmap-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    auto* made = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchDirectory(), ignored);
    });
    return made;
  }();
  return *directory;
}

}  // namespace fuzz_bitmap
