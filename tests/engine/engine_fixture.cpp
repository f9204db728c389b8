/*
 * Gives each engine test a scratch system directory, published through PELVANE_SYSTEM_DIR, and a
 * recording UI, then loads fake driver modules from the plugin directory on demand and keeps their
 * handles and control blocks by file name. initWith writes a profile that names one module and
 * calls SCAN_ScanInit. TearDown undoes this in order: it exits the engine, closes the modules, and
 * drops the UI and the directory last.
 */
#include "engine_fixture.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "pelvane/pelvane.h"
#include "platform/paths.h"
#include "platform/ui.h"

void EngineTest::SetUp() {
  scratch_.emplace("pelvane-engine");
  systemDir = scratch_->path();
  setenv("PELVANE_SYSTEM_DIR", systemDir.c_str(), 1);
  ui = std::make_shared<platform::RecordingUi>();
  platform::setUi(ui);
}

void EngineTest::TearDown() {
  while (app().initCount > 0) SCAN_ScanExit();
  app().initCount = 0;
  app().settings = {};
  app().hostName.clear();
  // Modules are closed only after the engine has exited, because the bound driver table can hold
  // pointers into them (see boundTo).
  for (auto& [name, module] : modules_) dlclose(module.handle);
  modules_.clear();
  platform::setUi(nullptr);
  scratch_.reset();
}

FakeDriverControl& EngineTest::fake(const std::string& module) {
  auto found = modules_.find(module);
  if (found == modules_.end()) {
    const std::filesystem::path file = platform::pluginDirectory() / module;
    // RTLD_LOCAL keeps each fake's symbols private, so identically named IO_ entries in different
    // modules do not clash.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error("cannot open " + file.string() + ": " + dlerror());
    auto control = reinterpret_cast<FakeDriverControlFn>(dlsym(handle, "fake_driver_control"));
    auto reset = reinterpret_cast<FakeDriverResetFn>(dlsym(handle, "fake_driver_reset"));
    // The reset runs before the control block is first read, so counts and scripts start from the
    // module's defaults in each test.
    reset();
    found = modules_.emplace(module, OpenModule{handle, control()}).first;
  }
  return *found->second.control;
}

bool EngineTest::boundTo(const std::string& module) {
  fake(module);
  void* startScanPage = dlsym(modules_.at(module).handle, "IO_StartScanPage");
  // The engine is bound to the module when its startScanPage entry is that module's own
  // IO_StartScanPage.
  return startScanPage && reinterpret_cast<void*>(app().driver.startScanPage) == startScanPage;
}

void EngineTest::writeProfile(std::string_view text, std::string_view name) const {
  // The temporary stream is flushed and closed at the end of this statement, before any following
  // init reads the file.
  std::ofstream(profilePath(name), std::ios::binary) << text;
}

std::string EngineTest::readProfile(std::string_view name) const {
  std::ifstream in(profilePath(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int EngineTest::initWith(const std::string& module, std::string_view moreProfile) {
  fake(module);
  // Driver00 is the only driver entry, and any extra sections follow it.
  writeProfile("[Drivers]\nDriver00=" + module + "\n" + std::string(moreProfile));
  return SCAN_ScanInit("Quillet");
}
