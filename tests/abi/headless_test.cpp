// A host without a display that works on stored pages (a service, a transform
// tool) loads libpelvane and never Qt; a window it asks for is refused, without Qt.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/mapped_libraries.h"
#include "tests/support/temporary_dir.h"

namespace {

TEST(Headless, RotatingALetterPageAndAskingForAWindowLoadNoQt) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PELVANE_UI"}) unsetenv(name);
  const pelvane::test::TemporaryDir directory("pelvane-headless");
  setenv("PELVANE_SYSTEM_DIR", directory.path().c_str(), 1);
  const std::string page = (directory / "letter.bmp").string();

  void* pelvane = dlopen(PELVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(pelvane, nullptr) << dlerror();
  const auto writeNullBmp = reinterpret_cast<short (*)(const char*, short, short, int, int)>(
      dlsym(pelvane, "_Z12WriteNullBMPPKcssii"));
  const auto rotateLeft = reinterpret_cast<int (*)(const char*, void*)>(dlsym(pelvane, "_Z18DoRotateBmpFileL90PKcPv"));
  const auto calibrate = reinterpret_cast<int (*)(void*)>(dlsym(pelvane, "_Z18SCAN_DoCalibrationPv"));
  ASSERT_TRUE(writeNullBmp && rotateLeft && calibrate);
  ASSERT_NE(writeNullBmp(page.c_str(), 1, 300, 2550, 3300), 0);
  EXPECT_NE(rotateLeft(page.c_str(), nullptr), 0);
  EXPECT_FALSE(mapped::qtMapped());
  EXPECT_EQ(calibrate(nullptr), 0) << "the wizard cannot open without a display";
  EXPECT_FALSE(mapped::qtMapped());
}

}  // namespace
