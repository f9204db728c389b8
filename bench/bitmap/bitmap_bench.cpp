// Thumbnails of a 2550 x 3300 letter page at 24 bits and at 1 bit (the whole
// GetThumbNail: open, read the pixels, one box-averaging pass), the averaging
// pass alone, and DoCopyFile of the 24-bit page.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/quiet_ui.h"
#include "pelvane/TBitmapFile.h"
#include "pelvane/pelvane.h"
#include "platform/file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;

// A scratch directory for the run, removed at exit.
const fs::path& scratch() {
  static const fs::path directory = [] {
    quiet::useQuietUi();
    std::string pattern = (fs::temp_directory_path() / "pelvane-bitmap-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(scratch(), ignored);
    });
    return fs::path(pattern);
  }();
  return directory;
}

// A letter page of `bits` per pixel with a busy pattern, made once.
std::string letterPage(short bits) {
  const fs::path page = scratch() / ("letter" + std::to_string(bits) + ".bmp");
  if (fs::exists(page)) return page.string();
  if (WriteNullBMP(page.c_str(), bits, 300, kWidth, kHeight) != 1) std::abort();
  TBitmapFile headers;
  if (!headers.Open(page.c_str())) std::abort();
  const std::uint32_t offset = headers.GetBITMAPFILEHEADER()->bfOffBits;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(headers.GetFileLength()) - offset);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  platform::File file;
  if (!file.open(page, platform::File::Mode::ReadWrite)) std::abort();
  file.seek(offset, platform::File::Seek::Begin);
  file.write(pixels.data(), pixels.size());
  return page.string();
}

void GetThumbNail(benchmark::State& state) {
  const std::string page = letterPage(static_cast<short>(state.range(0)));
  std::vector<RGBTRIPLE> image(10000);
  for (auto _ : state) {
    TBitmapFile bmp;
    bmp.Open(page.c_str());
    benchmark::DoNotOptimize(bmp.GetThumbNail(nullptr, image.data(), 0, 0, nullptr));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(page)));
}
BENCHMARK(GetThumbNail)->Arg(24)->Arg(1)->Unit(benchmark::kMillisecond);

// The averaging pass over pixels already in memory.
class LoadedPage : public TBitmapFile {
 public:
  using TBitmapFile::CreateThumbNail;
};

void ThumbnailPass(benchmark::State& state) {
  const std::string page = letterPage(static_cast<short>(state.range(0)));
  LoadedPage bmp;
  bmp.Open(page.c_str());
  bmp.CreateCBitmap001(nullptr);
  std::vector<RGBTRIPLE> image(10000);
  for (auto _ : state) benchmark::DoNotOptimize(bmp.CreateThumbNail(nullptr, image.data()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(page)));
}
BENCHMARK(ThumbnailPass)->Arg(24)->Arg(1)->Unit(benchmark::kMillisecond);

void CopyFile(benchmark::State& state) {
  const std::string page = letterPage(24);
  const std::string copy = (scratch() / "copy.bmp").string();
  for (auto _ : state) benchmark::DoNotOptimize(DoCopyFile(page.c_str(), copy.c_str(), nullptr));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(page)));
}
BENCHMARK(CopyFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
