/*
 * Keeps the process-wide choice of Ui implementation. One mutex guards the current implementation,
 * the registered Qt backend and the plugin path. ui() first loads the named plugin outside the
 * lock when Qt is wanted. Then, under the lock, it chooses once and keeps that choice until setUi
 * replaces it. A plugin is only tried while nothing is chosen, so setQtPlugin has to come before
 * the first ui().
 */
#include "platform/ui.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/console_ui.h"

namespace platform {

ProgressDialog::~ProgressDialog() = default;
ScanningView::~ScanningView() = default;
Ui::~Ui() = default;

// 198 - 2*4 = 190 wide, 238 - 2*4 = 230 high.
PictureRoom Ui::scanningPictureRoom() const {
  return {kScanningPictureFrame.width - 2 * kScanningPictureMargin,
          kScanningPictureFrame.height - 2 * kScanningPictureMargin};
}

bool Ui::showsWindows() const { return false; }

namespace {

struct QtBackend {
  std::function<bool()> available;
  std::function<std::shared_ptr<Ui>()> make;
};

struct UiState {
  std::mutex mutex;
  std::shared_ptr<Ui> current;
  QtBackend qt;
  std::filesystem::path qtPlugin;
  bool qtPluginTried = false;
};

// Built on first call; a function-local static is initialised once even when threads race.
UiState& state() {
  static UiState instance;
  return instance;
}

std::string requestedUi() {
  const char* value = std::getenv("PELVANE_UI");
  return value ? value : "";
}

// An empty value counts as unset.
bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Qt is wanted when asked for, when a display is there for a window, or when the
// host already runs Qt (its application object is then used).
bool qtWanted() {
  const std::string requested = requestedUi();
  if (requested == "qt") return true;
  if (requested == "console") return false;
  if (environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY") || environmentSet("QT_QPA_PLATFORM")) return true;
  // RTLD_NOLOAD gives a handle only when the library is already loaded; dlclose then drops the
  // reference this call took.
  void* qtCore = dlopen("libQt6Core.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (qtCore) dlclose(qtCore);
  return qtCore != nullptr;
}

// Loads the Qt plugin once, when it is wanted and nothing is registered yet. Outside
// the state's lock: the plugin registers itself while it loads. It stays loaded, as
// Qt cannot be unloaded.
void loadQtPluginWhenWanted(UiState& s) {
  std::filesystem::path plugin;
  {
    std::lock_guard lock(s.mutex);
    // qtPluginTried is set before loading, so a failed load is not retried until setQtPlugin names
    // a plugin again.
    if (s.current || s.qtPluginTried || s.qt.make || s.qtPlugin.empty() || !qtWanted()) return;
    s.qtPluginTried = true;
    plugin = s.qtPlugin;
  }
  // Loaded without the lock because the plugin calls registerQtUi as it loads, and that locks the
  // same mutex.
  if (!dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL))
    std::fprintf(stderr, "pelvane: the Qt windows cannot be loaded: %s\n", dlerror());
}

std::shared_ptr<Ui> makeQtOrNull(const QtBackend& qt) {
  return qt.make ? qt.make() : nullptr;
}

// An explicit "qt" without a registered backend falls back to the console with a warning; any
// other unknown value is reported and then chosen automatically.
std::shared_ptr<Ui> chooseUi(const QtBackend& qt) {
  const std::string requested = requestedUi();
  if (requested == "console") return std::make_shared<ConsoleUi>();
  if (requested == "qt") {
    if (auto made = makeQtOrNull(qt)) return made;
    std::fprintf(stderr, "pelvane: PELVANE_UI=qt, but no Qt user interface is loaded; using the console\n");
    return std::make_shared<ConsoleUi>();
  }
  if (!requested.empty())
    std::fprintf(stderr, "pelvane: PELVANE_UI=%s is neither qt nor console; choosing by itself\n",
                 requested.c_str());
  // available is checked for being set before it is called.
  if (qt.available && qt.available()) {
    if (auto made = makeQtOrNull(qt)) return made;
  }
  return std::make_shared<ConsoleUi>();
}

}  // namespace

Ui& ui() {
  UiState& s = state();
  loadQtPluginWhenWanted(s);
  std::lock_guard lock(s.mutex);
  // The backend's available and make run under the lock, so they must not call ui(), setUi or
  // registerQtUi. The reference returned stays valid only while the implementation is held, and
  // setUi may release it.
  if (!s.current) s.current = chooseUi(s.qt);
  return *s.current;
}

void setUi(std::shared_ptr<Ui> implementation) {
  UiState& s = state();
  std::lock_guard lock(s.mutex);
  s.current = std::move(implementation);
}

void setQtPlugin(std::filesystem::path file) {
  UiState& s = state();
  std::lock_guard lock(s.mutex);
  s.qtPlugin = std::move(file);
  // Clearing the flag lets the next ui() try the newly named plugin.
  s.qtPluginTried = false;
}

void registerQtUi(std::function<bool()> available, std::function<std::shared_ptr<Ui>()> make) {
  UiState& s = state();
  std::lock_guard lock(s.mutex);
  s.qt = {std::move(available), std::move(make)};
}

void showMessage(std::string_view text, std::string_view caption, MessageIcon icon) {
  ui().messageBox(nullptr, text, caption, MessageButtons::Ok, icon);
}

// On and off each ask ui() anew, so both reach whichever implementation is in force at that
// moment.
WaitCursor::WaitCursor() { ui().setWaitCursor(true); }
WaitCursor::~WaitCursor() { ui().setWaitCursor(false); }

}  // namespace platform
