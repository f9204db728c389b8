/*
 * Checks AdvancedSettingsModel: how the halftone, paper material and paper source lists and their
 * selections follow what the driver declares, how accept turns the dialog's choices back into
 * stored values, and how the halftone preview thresholds a sample picture through a pattern's
 * matrix. Each test either binds the model driver or edits stub() fields before it constructs the
 * dialog. The fixture gives each test its own scratch directory and can write a 24-bit picture
 * there whose red channel is chosen per pixel.
 */
#include "sheets/advanced_settings.h"

#include <stdlib.h>

#include <fstream>
#include <optional>

#include "page_fixture.h"
#include "support/model_driver_table.h"
#include "tests/support/temporary_dir.h"

namespace pelvane {
namespace {

namespace fs = std::filesystem;

class AdvancedSettings : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // The scratch directory lives in an optional so that TearDown can end it before the base
    // fixture tears down, the reverse of the SetUp order; dir keeps its path for the tests.
    scratch.emplace("pelvane-advanced");
    dir = scratch->path();
  }
  void TearDown() override {
    scratch.reset();
    PageTest::TearDown();
  }


  // A 24-bit picture "pattern.src", bottom line first in the file; `red(x, y)` with y
  // counted from the top; blue and green differ from red so that only red decides.
  template <typename Red>
  fs::path writePicture(int width, int height, Red red) {
    // Each pixel line is padded to a multiple of 4 bytes: width 2 gives 6 bytes rounded up to 8,
    // while width 64 gives 192, unchanged.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
    const std::uint32_t pixelBytes = stride * static_cast<std::uint32_t>(height);
    // The pixel data starts at byte 54, right after the 14-byte file header and the 40-byte
    // information header, and the file size counts both headers plus the padded lines.
    BITMAPFILEHEADER file{kBitmapSignature, 54 + pixelBytes, 0, 0, 54};
    // A positive height marks the lines as stored bottom up; one plane, 24 bits per pixel, no
    // compression, and zero for the remaining fields.
    BITMAPINFOHEADER info{40, width, height, 1, 24, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> pixels(pixelBytes, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Line y, counted from the top, lands in file line height - 1 - y, so with height 8 the
        // top line is the last one written.
        std::uint8_t* pixel = pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride + x * 3;
        // A 24-bit pixel is stored as blue, green, red, so index 2 holds the red byte.
        pixel[0] = static_cast<std::uint8_t>(255 - red(x, y));
        pixel[1] = 7;
        pixel[2] = red(x, y);
      }
    }
    const fs::path path = dir / "pattern.src";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return path;
  }

  // These are exact comparisons: a preview pixel that is grey or coloured counts as neither white
  // nor black.
  static bool white(const Bitmap& bitmap, int x, int y) { return bitmap.pixel(x, y) == rgbColor(255, 255, 255); }
  static bool black(const Bitmap& bitmap, int x, int y) { return bitmap.pixel(x, y) == rgbColor(0, 0, 0); }

  std::optional<pelvane::test::TemporaryDir> scratch;
  fs::path dir;
};

TEST_F(AdvancedSettings, TheModelDriverOffersItsPatternsOnly) {
  bindModelDriver(app.driver);
  // The picture file named here is never written, so the dialog has no picture.
  AdvancedSettingsModel dialog(app.driver, {0, 128, 0, 5, 2, 30}, dir / "missing.src");
  // The bound model driver declares three halftone patterns and adds no paper material or paper
  // source beyond Regular and Normal, so quality scan and exposure stay disabled.
  EXPECT_TRUE(dialog.patternsAvailable());
  EXPECT_EQ(dialog.halftoneItems(), (std::vector<std::string>{"8x8 Diagonal", "8x8 Speckle", "4x4 Diagonal"}));
  EXPECT_EQ(dialog.halftoneSelection(), 0) << "a stored halftone of 0 opens on the first pattern";
  EXPECT_EQ(dialog.paperMaterialItems(), std::vector<std::string>{"Regular"});
  EXPECT_EQ(dialog.paperMaterialSelection(), 0);
  EXPECT_EQ(dialog.paperSourceItems(), std::vector<std::string>{"Normal"});
  EXPECT_EQ(dialog.paperSourceSelection(), 0) << "a source the driver lacks shows Normal";
  EXPECT_FALSE(dialog.qualityScanEnabled());
  EXPECT_FALSE(dialog.exposureEnabled());
  EXPECT_FALSE(dialog.pictureAvailable());
  EXPECT_TRUE(dialog.halftonePreview(1, 40, 30).isNull()) << "without a picture nothing is drawn";

  // The result is compared as a whole AdvancedValues, so a change to any field, not just the
  // halftone, fails here.
  const AdvancedValues ok = dialog.accept({true, 200, 17, 0, 0, 0});
  EXPECT_EQ(ok, (AdvancedValues{1, 200, 1, 0, 0, 17})) << "halftone 0 comes back as 1";
}

TEST_F(AdvancedSettings, ListsFollowWhatTheDriverDeclares) {
  // With two halftones, two paper names, the slide and Trans A4 kits and other capabilities, the
  // source list grows to three entries and the quality scan and exposure controls become enabled.
  stub().halftoneNames = nameList({"Fine", "Coarse"});
  stub().halftoneCount = 2;
  stub().paperNames = nameList({"Copy Paper", "Glassy Paper"});
  stub().paperCount = 2;
  stub().slide = 1;
  stub().transA4 = 1;
  stub().otherCapabilities = 1;
  struct Case {
    AdvancedValues in;
    int halftone, paperMaterial, paperSource;
  };
  // Each case pairs stored values with the list index the dialog must select for the halftone, the
  // paper material and the paper source.
  const Case cases[] = {
      {{1, 10, 9, 2, 4, 50}, 1, 2, 2},  // halftone limited to the count; Trans A4 is the third source here
      {{0, 10, 1, 3, 2, 50}, 0, 0, 1},  // paper 3 is past the list; Slide Kit
      {{0, 10, 2, 1, 1, 50}, 1, 1, 0},  // no ADF attached: Normal
  };
  for (const Case& c : cases) {
    AdvancedSettingsModel dialog(app.driver, c.in, dir / "missing.src");
    EXPECT_EQ(dialog.halftoneItems(), (std::vector<std::string>{"Fine", "Coarse"}));
    EXPECT_EQ(dialog.halftoneSelection(), c.halftone);
    EXPECT_EQ(dialog.paperMaterialItems(), (std::vector<std::string>{"Regular", "Copy Paper", "Glassy Paper"}));
    EXPECT_EQ(dialog.paperMaterialSelection(), c.paperMaterial);
    EXPECT_EQ(dialog.paperSourceItems(), (std::vector<std::string>{"Normal", "Slide Kit", "Transparency Kit -- A4"}));
    EXPECT_EQ(dialog.paperSourceSelection(), c.paperSource);
    EXPECT_EQ(dialog.qualityScanChecked(), c.in.qualityScan == 1);
    EXPECT_TRUE(dialog.qualityScanEnabled() && dialog.exposureEnabled());
  }
  // Only the paper source that accept returns is checked, so default stored values suffice.
  AdvancedSettingsModel dialog(app.driver, {}, dir / "missing.src");
  // The stored source code is not the list index: selection 1 (Slide Kit) stores 2 and selection 2
  // (Trans A4) stores 4.
  const std::pair<int, std::int16_t> sources[] = {{0, 0}, {1, 2}, {2, 4}};
  for (auto [selection, code] : sources) {
    EXPECT_EQ(dialog.accept({false, 0, 0, 0, 0, selection}).paperSource, code) << selection;
  }
}

TEST_F(AdvancedSettings, NoPatternsMeansNoneAndHalftoneZero) {
  // With no patterns declared, the list shows only None, a stored halftone of 3 is forced to 0,
  // and pattern 1 falls back to a matrix of four levels, all 128.
  stub().halftoneCount = 0;
  AdvancedSettingsModel dialog(app.driver, {0, 128, 3, 0, 0, 0}, dir / "missing.src");
  EXPECT_FALSE(dialog.patternsAvailable());
  EXPECT_EQ(dialog.halftoneItems(), std::vector<std::string>{"None"});
  EXPECT_EQ(dialog.values().halftone, 0);
  EXPECT_EQ(dialog.halftoneSelection(), 0);
  EXPECT_EQ(dialog.patternMatrix(1).levels, std::vector<std::uint8_t>(4, 128));
}

TEST_F(AdvancedSettings, PreviewIsTheStretchedPictureThroughThePatternsMatrix) {
  bindModelDriver(app.driver);
  // Red rises by 4 per column, so every level of a 4 x 4 and an 8 x 8 matrix is crossed.
  const fs::path picture = writePicture(64, 8, [](int x, int) { return static_cast<std::uint8_t>(x * 4); });
  // The 64 x 8 picture matches the 64 x 8 preview size below, so each preview pixel is compared
  // against exactly one picture pixel.
  AdvancedSettingsModel dialog(app.driver, {0, 128, 1, 0, 0, 0}, picture);
  ASSERT_TRUE(dialog.pictureAvailable());
  for (int pattern = 1; pattern <= 3; ++pattern) {
    std::array<std::uint8_t, 64> matrix{};
    short w = 0, h = 0;
    // The driver's own matrix, with its width and height, is the reference the preview is checked
    // against.
    ASSERT_EQ(IO_GetPatternData(pattern, matrix.data(), &w, &h), 1);
    const Bitmap preview = dialog.halftonePreview(pattern, 64, 8);
    ASSERT_EQ(preview.width(), 64);
    int whites = 0;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 64; ++x) {
        // A pixel turns white when the matrix level at (x mod w, y mod h) is below the picture's
        // red: at x = 10 the red is 40, so a level of 40 or more leaves it black.
        const bool expectWhite = matrix[static_cast<std::size_t>((y % h) * w + x % w)] < x * 4;
        EXPECT_TRUE(expectWhite ? white(preview, x, y) : black(preview, x, y))
            << "pattern " << pattern << " at " << x << "," << y;
        whites += expectWhite;
      }
    }
    // Together, both bounds show that the pattern really splits the gradient, rather than leaving
    // the preview all white or all black.
    EXPECT_GT(whites, 0);
    EXPECT_LT(whites, 64 * 8);
  }
}

TEST_F(AdvancedSettings, WithoutPatternsThePreviewSplitsAt128AndStretches) {
  stub().halftoneCount = 0;
  // Four pixels: red 128 stays black (the level must be below it), 129 turns white.
  const fs::path picture = writePicture(2, 2, [](int x, int y) { return static_cast<std::uint8_t>(y == 0 ? 128 + x : 0); });
  AdvancedSettingsModel dialog(app.driver, {}, picture);
  // Stretching the 2 x 2 picture to 4 x 4 gives each picture pixel a 2 x 2 block, so only the
  // top-right block, from red 129, turns white.
  const Bitmap preview = dialog.halftonePreview(1, 4, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(white(preview, x, y), y < 2 && x >= 2) << x << "," << y;
    }
  }
}

TEST_F(AdvancedSettings, UnreadablePictureIsNoPicture) {
  // A file holding only the two signature bytes, with no headers, does not count as a picture.
  std::ofstream(dir / "pattern.src") << "BM";
  AdvancedSettingsModel dialog(app.driver, {}, dir / "pattern.src");
  EXPECT_FALSE(dialog.pictureAvailable());
  app.application.helpFilePath = (dir / "Quillet.hlp").string();
  // The sample picture is looked for as pattern.src in the directory of the application's help
  // file.
  EXPECT_EQ(AdvancedSettingsModel::samplePicturePath(app), dir / "pattern.src");
}

}  // namespace
}  // namespace pelvane
