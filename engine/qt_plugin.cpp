// Names libpelvane's Qt windows to the UI seam as soon as libpelvane is loaded; the
// seam loads them only when the first window is wanted, so a headless host never
// loads Qt.

#include "platform/paths.h"
#include "platform/ui.h"

namespace {

constexpr const char* kQtPluginName = "libpelvane-qt.so";

const bool named = [] {
  platform::setQtPlugin(platform::pluginDirectory() / kQtPluginName);
  return true;
}();

}  // namespace
