// The built module as the front end loads it: its exports by name.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>

namespace {

// These are exactly the symbols the module may export. NothingElseIsVisible compares the whole
// defined dynamic symbol set against this list.
constexpr std::array kEntryPoints = {
    "IO_HasScanner",        "IO_StartScan",          "IO_EndScan",           "IO_StartScanPage",
    "IO_GetImageBlock",     "IO_EndScanPage",        "IO_FeedPage",          "IO_ProcessPaperJam",
    "IO_IsPaperOn",         "IO_ResetHardware",      "IO_CalibrateScanner",  "IO_CalibrationResult",
    "IO_ResolutionInfo",    "IO_GetPreviewResolution", "IO_HardwareCheck",   "IO_GetHalftonePattern", "IO_GetPatternData",
    "IO_AdjustChannelValue", "IO_IsCapableOf",       "IO_GetPaperNames",     "IO_GetFilterNames",
    "IO_IsADFAttached",     "IO_IsTransA4Attached",  "IO_IsTransA5Attached", "IO_IsSlideAttached",
    "IO_ChoosePortService",
};

std::string libraryPath(const char* name) { return std::string(Q480X_MODULE_DIR) + "/" + name; }

class Module : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every undefined symbol at load, so a missing dependency fails here rather
    // than at a later call. RTLD_LOCAL keeps each module's symbols out of the global scope, so the
    // two modules cannot satisfy each other's lookups.
    handle = dlopen(libraryPath(GetParam()).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle) dlclose(handle);
  }
  void* handle = nullptr;
};

TEST_P(Module, ExportsEveryEntryPointAndNotTheAbsentOnes) {
  for (const char* name : kEntryPoints) EXPECT_NE(dlsym(handle, name), nullptr) << name;
  // Entry points that must not exist must not resolve at all.
  EXPECT_EQ(dlsym(handle, "IO_TrueColor"), nullptr);
  EXPECT_EQ(dlsym(handle, "IO_DoCalibration"), nullptr);
}

TEST_P(Module, SharedEntryPointsForTheNameListsAndTheAccessories) {
  // Equal addresses show that both name lists share one function, and that the four accessory
  // queries share one too.
  EXPECT_EQ(dlsym(handle, "IO_GetFilterNames"), dlsym(handle, "IO_GetPaperNames"));
  for (const char* name : {"IO_IsTransA4Attached", "IO_IsTransA5Attached", "IO_IsSlideAttached"})
    EXPECT_EQ(dlsym(handle, name), dlsym(handle, "IO_IsADFAttached")) << name;
}

TEST_P(Module, NothingElseIsVisible) {
  // nm prints one defined dynamic symbol per line with its name last. The path is quoted so spaces
  // in it survive the shell.
  const std::string command = "nm -D --defined-only '" + libraryPath(GetParam()) + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    const auto name = text.find_last_of(' ');
    // The symbol name is what follows the last space, with the trailing newline trimmed off.
    exported.insert(text.substr(name + 1, text.find_last_not_of('\n') - name));
  }
  // A missing or failing nm fails here, rather than as an empty set in the comparison below.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(exported, std::set<std::string>(kEntryPoints.begin(), kEntryPoints.end()));
}

// The suite runs once per module file name. The name generator keeps the first five characters,
// giving "q480x" and "halmo".
INSTANTIATE_TEST_SUITE_P(Names, Module, ::testing::Values("q480x.so", "halmo.so"),
                         [](const auto& info) { return std::string(info.param).substr(0, 5); });

}  // namespace
