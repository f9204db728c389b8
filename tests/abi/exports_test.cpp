// Hosts bind libpelvane.so's functions by their decorated names, so those names
// (and with them every parameter width) must not drift. The names here are
// written out by hand from the host interface, independently of the header.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include "tests/support/temporary_dir.h"

namespace {

// These are Itanium C++ ABI mangled names, so parameter types are part of each name. For example,
// the trailing s of _Z16SCAN_SetScanModes stands for short; widening that parameter to int would
// change the name, and its test would fail.
constexpr const char* kExports[] = {
    // Scanner
    "_Z13SCAN_ScanInitPKc",
    "_Z13SCAN_ScanExitv",
    "_Z21SCAN_ShowPropertyPagePvi",
    "_Z18SCAN_DoCalibrationPv",
    "_Z21SCAN_CalibrateScannerv",
    "_Z14SCAN_StartScanPv",
    "_Z12SCAN_EndScanv",
    "_Z22SCAN_ScanOnePageToFilePKcP9RGBTRIPLE",
    "_Z22SCAN_SaveSettingValuesv",
    "_Z22SCAN_LoadSettingValuess",
    "_Z23SCAN_GetScanErrorStringiPc",
    "_Z14SCAN_IsPaperOnv",
    "_Z20SCAN_GetCompressFlagv",
    "_Z20SCAN_SetCompressFlagi",
    "_Z16SCAN_GetScanModev",
    "_Z16SCAN_SetScanModes",
    "_Z18SCAN_GetResolutionv",
    "_Z18SCAN_SetResolutions",
    "_Z20SCAN_GetTrimEdgeFlagv",
    "_Z20SCAN_SetTrimEdgeFlagi",
    "_Z18SCAN_GetDeskewFlagv",
    "_Z20SCAN_GetScanPageFlagv",
    "_Z20SCAN_SetScanPageFlagi",
    "_Z19SCAN_GetPaperSourcev",
    "_Z18SCAN_ResetHardwarev",
    "_Z20SCAN_ProcessPaperJamv",
    "_Z13SCAN_GetModelPci",
    "_Z15SCAN_GetVersionPc",
    "_Z16SCAN_IsCapableOfs",
    "_Z19SCAN_ResolutionInfoPsS_S_",
    "_Z17SCAN_GetImageInfoPiS_S_",
    "_Z18SCAN_IsADFAttachedv",
    "_Z22SCAN_IsTransA4Attachedv",
    "_Z22SCAN_IsTransA5Attachedv",
    "_Z20SCAN_IsSlideAttachedv",
    "_Z18SCAN_GetPaperNamesPc",
    "_Z19SCAN_GetFilterNamesPc",
    // Bitmap files
    "_Z12WriteNullBMPPKcssii",
    "_Z18GetBMPBytesPerLineii",
    "_Z18ThuncateBitmapFilePKciPhi",
    "_Z12HasFreeSpacej",
    "_Z15CreateMyPaletteP7Palette",
    "_Z17CreateGrayPaletteP7Palette",
    "_Z10DoCopyFilePKcS0_Pv",
    "_Z9ImageTypePKc",
    "_Z19GetPathFromFullPathPKcPc",
    "_Z23GetFileNameFromFullPathPKcPc",
    "_Z12FlipBMPBlockPhii",
    "_Z23DoCreateThumbNailFromDCP13DeviceContextiiiiP9RGBTRIPLEi",
    "_Z18DoRotateBmpFileL90PKcPv",
    "_Z18DoRotateBmpFileR90PKcPv",
    "_Z18DoRotateBmpFile180PKcPv",
    "_Z9DoVMirrorPKcPv",
    "_Z9DoHMirrorPKcPv",
    "_Z21DoThumbNailRecordSwapPKcii",
    "_Z17DoRotateThumbnailPKciP9RGBTRIPLEi",
};

// libpelvane.so.1, opened once as a host opens it.
void* pelvane() {
  // The handle is opened once per test binary. A failed open is reported once, and every later
  // test then stops at its null check. RTLD_NOW resolves every symbol at load, so unresolved
  // dependencies fail here.
  static void* handle = [] {
    void* opened = dlopen(PELVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!opened) ADD_FAILURE() << dlerror();
    return opened;
  }();
  return handle;
}

class Exports : public ::testing::TestWithParam<const char*> {};

TEST_P(Exports, AreBoundByTheirDecoratedName) {
  ASSERT_NE(pelvane(), nullptr);
  // dlsym finds a symbol only if the library exports it under exactly this name.
  EXPECT_NE(dlsym(pelvane(), GetParam()), nullptr) << GetParam() << " is not exported";
}

// Each mangled name becomes its test's name; mangled names use only letters, digits and
// underscores, which test names allow.
INSTANTIATE_TEST_SUITE_P(Pelvane, Exports, ::testing::ValuesIn(kExports),
                         [](const auto& info) { return std::string(info.param); });

TEST(ExportsCall, LoadSettingValuesRefusesAnUnknownKind) {
  const pelvane::test::TemporaryDir systemDir("pelvane-abi");
  // The system directory points at a new empty directory, so the settings come from a known empty
  // place.
  setenv("PELVANE_SYSTEM_DIR", systemDir.path().c_str(), 1);
  ASSERT_NE(pelvane(), nullptr);
  using LoadSettingValues = int (*)(short);
  const auto load = reinterpret_cast<LoadSettingValues>(dlsym(pelvane(), "_Z22SCAN_LoadSettingValuess"));
  ASSERT_NE(load, nullptr);
  // Kind 5 gives 0, while kind 99 is refused with 1.
  EXPECT_EQ(load(5), 0);
  EXPECT_EQ(load(99), 1);
}

}  // namespace
