// Offers the Qt windows to the UI seam as soon as libpelvane.so is loaded.

#include "platform/ui.h"
#include "ui/qt_ui.h"

namespace {

const bool registered = [] {
  platform::registerQtUi(pelvane::ui::qtUiAvailable, pelvane::ui::makeQtUi);
  return true;
}();

}  // namespace
