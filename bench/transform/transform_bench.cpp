// The page transforms and the 256-colour copy on a letter page at 300 dpi
// (2550 x 3300) of 1, 8 and 24 bits, and on a 600-dpi colour page (5100 x 6600).
// Each run ends with the result flushed to disk, as every transform does; the
// pages live in $PELVANE_BENCH_DIR, else the temporary directory.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "page_maker.h"
#include "pelvane/TBitmapFile.h"
#include "pelvane/pelvane.h"

namespace {

using Transform = int (*)(const char*, HostWindow);

std::filesystem::path benchDirectory() {
  const char* chosen = std::getenv("PELVANE_BENCH_DIR");
  return chosen != nullptr ? std::filesystem::path(chosen) : std::filesystem::temp_directory_path();
}

// The file name holds only depth and width, e.g. pelvane-bench-24-2550.bmp; each argument set in
// pages() has its own pair, and the page is remade every time a benchmark starts.
std::filesystem::path freshPage(const benchmark::State& state) {
  const auto bits = static_cast<int>(state.range(0));
  const auto width = static_cast<std::int32_t>(state.range(1));
  const auto height = static_cast<std::int32_t>(state.range(2));
  const auto path = benchDirectory() / ("pelvane-bench-" + std::to_string(bits) + "-" + std::to_string(width) + ".bmp");
  transformbench::makePage(path, bits, width, height);
  return path;
}

// Every iteration hands the same path to the transform, and a result other than 1 marks the run as
// failed.
void transformPage(benchmark::State& state, Transform transform) {
  transformbench::installQuietUi();
  const auto page = freshPage(state);
  for (auto _ : state) {
    if (transform(page.c_str(), nullptr) != 1) state.SkipWithError("the transform failed");
  }
  // Bytes processed are iterations times the page's file size, read after the loop.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(page)));
  std::filesystem::remove(page);
}

// The 256-colour copy goes to a separate file beside the page and is removed with it at the end.
void reduceColours(benchmark::State& state) {
  const auto page = freshPage(state);
  const auto copy = page.string() + ".256.bmp";
  TBitmapFile bitmap;
  if (bitmap.Open(page.c_str()) != 1) state.SkipWithError("the page does not open");
  for (auto _ : state) {
    if (bitmap.Write(nullptr, 0, copy.c_str(), 0) != 1) state.SkipWithError("the copy failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(page)));
  std::filesystem::remove(page);
  std::filesystem::remove(copy);
}

// Letter pages at 1, 8 and 24 bits and a 600-dpi colour page; real time is measured, so the time
// spent writing to disk counts too.
void pages(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bits", "width", "height"});
  b->Args({1, 2550, 3300})->Args({8, 2550, 3300})->Args({24, 2550, 3300})->Args({24, 5100, 6600});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(transformPage, L90, DoRotateBmpFileL90)->Apply(pages);
BENCHMARK_CAPTURE(transformPage, R90, DoRotateBmpFileR90)->Apply(pages);
BENCHMARK_CAPTURE(transformPage, 180, DoRotateBmpFile180)->Apply(pages);
BENCHMARK_CAPTURE(transformPage, VMirror, DoVMirror)->Apply(pages);
BENCHMARK_CAPTURE(transformPage, HMirror, DoHMirror)->Apply(pages);
// Only 24-bit pages are used, since WriteToColor256 refuses any other depth.
BENCHMARK(reduceColours)
    ->ArgNames({"bits", "width", "height"})
    ->Args({24, 2550, 3300})
    ->Args({24, 5100, 6600})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
