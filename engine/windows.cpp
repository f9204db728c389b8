#include "engine/windows.h"

#include <utility>

#include "platform/ui.h"

namespace pelvane {

SettingsWindows::~SettingsWindows() = default;

namespace {

std::function<SettingsWindows&()>& registeredWindows() {
  static std::function<SettingsWindows&()> windows;
  return windows;
}

}  // namespace

void registerSettingsWindows(std::function<SettingsWindows&()> windows) {
  registeredWindows() = std::move(windows);
}

SettingsWindows* settingsWindows() {
  const auto& windows = registeredWindows();
  if (!windows || !platform::ui().showsWindows()) return nullptr;
  return &windows();
}

}  // namespace pelvane
