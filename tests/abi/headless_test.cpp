// A host without a display that works on stored pages (a service, a transform
// tool) loads libpelvane and never Qt.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool qtMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libQt6") != std::string::npos) return true;
  return false;
}

TEST(Headless, RotatingALetterPageLoadsNoQt) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PELVANE_UI"}) unsetenv(name);
  std::string directory = (std::filesystem::temp_directory_path() / "pelvane-headless-XXXXXX").string();
  ASSERT_NE(mkdtemp(directory.data()), nullptr);
  setenv("PELVANE_SYSTEM_DIR", directory.c_str(), 1);
  const std::string page = directory + "/letter.bmp";

  void* pelvane = dlopen(PELVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(pelvane, nullptr) << dlerror();
  const auto writeNullBmp = reinterpret_cast<short (*)(const char*, short, short, int, int)>(
      dlsym(pelvane, "_Z12WriteNullBMPPKcssii"));
  const auto rotateLeft = reinterpret_cast<int (*)(const char*, void*)>(dlsym(pelvane, "_Z18DoRotateBmpFileL90PKcPv"));
  ASSERT_TRUE(writeNullBmp && rotateLeft);
  ASSERT_NE(writeNullBmp(page.c_str(), 1, 300, 2550, 3300), 0);
  EXPECT_NE(rotateLeft(page.c_str(), nullptr), 0);
  EXPECT_FALSE(qtMapped());
  std::filesystem::remove_all(directory);
}

}  // namespace
