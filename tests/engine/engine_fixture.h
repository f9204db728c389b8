#pragma once

// A fresh system directory, a recording UI and the fake driver modules for each test
// of the engine; the test program lives beside the fake modules, as Pelvane lives
// beside its drivers.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scanner.h"
#include "fakedriver/fake_driver.h"
#include "platform/profile.h"
#include "platform/recording_ui.h"
#include "tests/support/temporary_dir.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The control block of a fake module (opened and reset on first use in a test).
  FakeDriverControl& fake(const std::string& module);
  // True when the bound DriverTable points into that module.
  bool boundTo(const std::string& module);

  std::filesystem::path profilePath(std::string_view name = "Quillet.INI") const { return systemDir / name; }
  void writeProfile(std::string_view text, std::string_view name = "Quillet.INI") const;
  std::string readProfile(std::string_view name = "Quillet.INI") const;
  platform::Profile hostProfile(std::string_view name = "Quillet.INI") const {
    return platform::Profile(profilePath(name));
  }

  // SCAN_ScanInit("Quillet") on a profile whose only driver is `module`, followed by `moreProfile`.
  int initWith(const std::string& module, std::string_view moreProfile = {});

  pelvane::ScanApp& app() const { return pelvane::theApp(); }

  std::filesystem::path systemDir;
  std::shared_ptr<platform::RecordingUi> ui;

 private:
  struct OpenModule {
    void* handle = nullptr;
    FakeDriverControl* control = nullptr;
  };
  std::map<std::string, OpenModule> modules_;
  std::optional<pelvane::test::TemporaryDir> scratch_;
};
