// The module's own work on one page: shading correction, colour realignment,
// scaling, tone tables and inversion over raw lines prepared in memory, compared
// with the time the same page takes on the wire at ECP speed.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "driver/acquisition.h"
#include "driver/line_steps.h"
#include "driver/tone.h"

namespace {

using namespace q480x;
using namespace q480x::driver;

// Wire rate used to turn a page's bytes into seconds, so 2,000,000 bytes take one second.
constexpr double kEcpBytesPerSecond = 2.0e6;
// Output lines per block. The page needs ceil(height / 64) blocks, so a height of 3300 gives (3300
// + 63) / 64 = 52.
constexpr int kBlockLines = 64;

// Processor time of this thread: the machine may be busy with other work.
double threadSeconds() {
  // Reads this thread's CPU clock, so time other threads or processes spend on the processor is
  // left out of the page's cost.
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Every channel's tone table is set and inversion is on, so applyTonesAndInversion does its full
// work on each line.
PageSettings letterPage(int mode, int resolution) {
  PageSettings s{};
  s.scanMode = static_cast<std::int16_t>(mode);
  s.resolution = static_cast<std::int16_t>(resolution);
  s.right = 850;
  s.bottom = 1100;
  s.channel = 1;
  s.inversion = 1;
  for (ChannelTone& tone : s.tone) tone = {10, 5, 12, 250, 3};  // every table in force
  return s;
}

// A shading record with a white reference that varies from pixel to pixel.
ShadingRecord unevenShading(std::mt19937& random) {
  // Starts from the default record and overwrites only the white references, at both resolutions,
  // with levels from 150 to 230. Shading then has to scale each pixel differently.
  ShadingRecord shading = defaultShading();
  std::uniform_int_distribution<int> white(150, 230);
  for (auto& colour : shading.white300)
    for (auto& value : colour) value = static_cast<std::uint8_t>(white(random));
  for (auto& colour : shading.white150)
    for (auto& value : colour) value = static_cast<std::uint8_t>(white(random));
  return shading;
}

void processPage(benchmark::State& state, int mode, int resolution) {
  // A fixed seed gives the same shading and raw bytes on every run, so runs can be compared.
  std::mt19937 random(7);
  const PageSettings settings = letterPage(mode, resolution);
  const q480x::AreaSize size = q480x::areaSize(settings);
  const LineGeometry g = lineGeometry(settings, size.width);
  const SensorWindow window = sensorWindow(g.kind, g.highResolution, g.rawLen, settings.left);
  const ShadingRecord shading = unevenShading(random);
  const ToneTables tables = buildToneTables(settings);

  // One prepared block of random raw lines is reused for every block of the page.
  const int rawLines = rawLinesPerBlock(g, kBlockLines);
  const std::size_t rawBytes = static_cast<std::size_t>(rawLines) * g.rawLen;
  std::vector<std::uint8_t> prepared(rawBytes);
  std::uniform_int_distribution<int> level(0, 255);
  for (auto& byte : prepared) byte = static_cast<std::uint8_t>(level(random));
  // Raw lines are shaded in place in `block` unless the proctype is Reduce, so `block` must hold
  // either 64 scaled lines at `stride` or a whole raw block, whichever is larger.
  std::vector<std::uint8_t> block(std::max(static_cast<std::size_t>(kBlockLines) * g.stride, rawBytes));
  std::vector<std::uint8_t> reduce(rawBytes);
  // Two raw lines of history that realignColourLines uses to shift the colour components.
  std::vector<std::uint8_t> delay(2 * static_cast<std::size_t>(g.rawLen));
  const int blocks = (size.height + kBlockLines - 1) / kBlockLines;

  const int components = g.kind == PixelKind::Colour ? 3 : 1;
  // Counts every component's skipped and kept sensor bytes, since the skipped bytes cross the wire
  // too. For example, 52 blocks of 64 colour lines with skip + keep of 2600 come to 52 × 64 × 3 ×
  // 2600 = 25,958,400 bytes, or about 13 s at ECP speed.
  const double wireBytes = static_cast<double>(blocks) * rawLines * components * (window.skip + window.keep);
  const double wireSeconds = wireBytes / kEcpBytesPerSecond;

  double seconds = 0;
  for (auto _ : state) {
    const double start = threadSeconds();
    for (int b = 0; b < blocks; ++b) {
      std::uint8_t* raw = g.proctype == Proctype::Reduce ? reduce.data() : block.data();
      // The steps below change the raw lines in place, so each block starts from a fresh copy. The
      // copy is inside the timed span.
      std::memcpy(raw, prepared.data(), rawBytes);
      shadeLines(g.kind, g.highResolution, window, shading, raw, rawLines, g.rawLen);
      if (g.kind == PixelKind::Colour) realignColourLines(raw, rawLines, g.rawLen, delay.data());
      // The number of scaled lines returned here is what the tone step processes.
      const int count = scaleBlock(g, block.data(), reduce.data(), rawLines, rawLines, kBlockLines);
      applyTonesAndInversion(settings, tables, block.data(), count, g.stride, size.width);
    }
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
    // Only this thread's processor time is summed. The benchmark's own wall time is reported
    // beside it.
    seconds += threadSeconds() - start;
  }
  const double perPage = seconds / static_cast<double>(state.iterations());
  state.counters["wire_s"] = wireSeconds;
  // Processing time as a percentage of wire time: 0.05 s per page against 2.5 s on the wire gives
  // 2%.
  state.counters["cpu_share_of_wire_%"] = 100.0 * perPage / wireSeconds;
  // Throughput counts the raw bytes processed, not the bytes on the wire.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * static_cast<double>(blocks) * rawBytes));
}

void BM_LetterColour300(benchmark::State& state) { processPage(state, kTrueColour, 300); }
void BM_LetterGray300(benchmark::State& state) { processPage(state, kGray, 300); }
void BM_LetterColour600(benchmark::State& state) { processPage(state, kTrueColour, 600); }
void BM_LetterGray600(benchmark::State& state) { processPage(state, kGray, 600); }
void BM_LetterColour100(benchmark::State& state) { processPage(state, kTrueColour, 100); }
void BM_LetterGray100(benchmark::State& state) { processPage(state, kGray, 100); }
void BM_LetterBlackWhite600(benchmark::State& state) { processPage(state, kBlackWhite, 600); }

BENCHMARK(BM_LetterColour300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterGray300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterColour600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterGray600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterColour100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterGray100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterBlackWhite600)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
