// A BMP file from outside: Open either refuses it or gives a geometry every
// reader can trust; loading, the palette, the thumbnail and a copy then stay
// inside their buffers, and so does the 256-colour copy.

#include <cstdint>
#include <fstream>
#include <vector>

#include "fuzz/bmp_open/quiet_ui.h"
#include "pelvane/TBitmapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& directory = fuzz_bitmap::scratchDirectory();
  const std::string page = (directory / "page.bmp").string();
  const std::string copy = (directory / "copy.bmp").string();
  {
    std::ofstream out(page, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TBitmapFile bmp;
  if (!bmp.Open(page.c_str())) return 0;
  if (bmp.GetWidth() < 1 || bmp.GetHeight() < 1 || bmp.GetFileLength() != static_cast<std::int32_t>(size)) std::abort();
  bmp.GetColorNum();
  bmp.GetXrel();
  bmp.IsUpSideDown();
  bmp.CreateLogPalette();
  bmp.IsGrayScale();
  std::vector<RGBTRIPLE> image(10000);
  const std::int32_t thumbnail = bmp.GetThumbNail(nullptr, image.data(), 0, 0, nullptr);
  if (thumbnail != 0 && ((thumbnail & 0xFFFF) > 88 || (thumbnail >> 16) > 88)) std::abort();
  if (Bitmap* bitmap = bmp.CreateCBitmap(nullptr, 0); bitmap && !bitmap->isNull()) {
    bitmap->pixel(bitmap->width() - 1, bitmap->height() - 1);
  }
  bmp.CopyBmpFile(nullptr, image.data(), 0, 0, copy.c_str(), nullptr);
  bmp.Write(nullptr, 0, copy.c_str(), 0);
  return 0;
}
