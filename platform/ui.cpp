#include "platform/ui.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/console_ui.h"

namespace platform {

ProgressDialog::~ProgressDialog() = default;
ScanningView::~ScanningView() = default;
Ui::~Ui() = default;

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
};

UiState& state() {
  static UiState instance;
  return instance;
}

std::string requestedUi() {
  const char* value = std::getenv("PELVANE_UI");
  return value ? value : "";
}

std::shared_ptr<Ui> makeQtOrNull(const QtBackend& qt) {
  return qt.make ? qt.make() : nullptr;
}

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
  if (qt.available && qt.available()) {
    if (auto made = makeQtOrNull(qt)) return made;
  }
  return std::make_shared<ConsoleUi>();
}

}  // namespace

Ui& ui() {
  UiState& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.current) s.current = chooseUi(s.qt);
  return *s.current;
}

void setUi(std::shared_ptr<Ui> implementation) {
  UiState& s = state();
  std::lock_guard lock(s.mutex);
  s.current = std::move(implementation);
}

void registerQtUi(std::function<bool()> available, std::function<std::shared_ptr<Ui>()> make) {
  UiState& s = state();
  std::lock_guard lock(s.mutex);
  s.qt = {std::move(available), std::move(make)};
}

void showMessage(std::string_view text, std::string_view caption, MessageIcon icon) {
  ui().messageBox(nullptr, text, caption, MessageButtons::Ok, icon);
}

WaitCursor::WaitCursor() { ui().setWaitCursor(true); }
WaitCursor::~WaitCursor() { ui().setWaitCursor(false); }

}  // namespace platform
