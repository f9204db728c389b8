// Lines per second through the port I/O service against the virtual scanner, in each
// transfer mode, and the service's own cost per request.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "link/link_clock.h"
#include "link/scanner_link.h"
#include "portio/service.h"
#include "sim/virtual_scanner.h"

namespace {

using q480x::InterfaceMode;

// Pixels per line, and the lead bytes read ahead of each line. A byte-line request below carries
// 60 + 2552 = 2612 data bytes.
constexpr int kPixels = 2552;
constexpr int kLead = 60;

// Removes the link's waits, so the timings measure transfer work without sleeping.
class NoPause final : public q480x::LinkClock {
 public:
  void pause(std::chrono::milliseconds) override {}
};

// Ecp maps to ECP hardware and Spp to bidirectional hardware. Every other mode, Lpt included, maps
// to a nibble-only port. lines() then checks that the probe finds the mode asked for.
sim::PortHardware hardwareFor(InterfaceMode mode) {
  switch (mode) {
    case InterfaceMode::Ecp:
      return sim::PortHardware::Ecp;
    case InterfaceMode::Spp:
      return sim::PortHardware::Bidirectional;
    default:
      return sim::PortHardware::NibbleOnly;
  }
}

// A fresh scanner with a long white sheet, found and set up as the module does.
q480x::TransferParams startPage(InterfaceMode mode, q480x::PixelKind kind) {
  sim::Config config;
  config.hardware = hardwareFor(mode);
  // A sheet 2550 wide and 20 × 300 = 6000 lines long, so many lines can be read before it ends.
  config.sheet = std::make_shared<sim::Sheet>(2550, 20 * 300);
  sim::resetProcessScanner(config);
  q480x::setLinkClock(std::make_shared<NoPause>());
  // Cached probe results are cleared so FindScannerPort and GetInterfaceMode see the scanner just
  // reset, not the one before.
  q480x::ResetScannerCaches();
  q480x::TransferParams params;
  params.port = q480x::FindScannerPort();
  params.mode = q480x::GetInterfaceMode(params.port);
  params.kind = kind;
  params.highResolution = true;
  params.lines = 1;
  // A colour line holds three components of 2552 bytes each, 7656 bytes in all.
  params.bytesPerLine = kind == q480x::PixelKind::Colour ? 3 * kPixels : kPixels;
  q480x::SetIOParam(params);
  return params;
}

void lines(benchmark::State& state, InterfaceMode mode, q480x::PixelKind kind) {
  q480x::TransferParams params = startPage(mode, kind);
  // If the probe settles on another mode, the numbers would belong to that mode, so the benchmark
  // is skipped.
  if (params.mode != mode) {
    state.SkipWithError("the scanner was not found in the mode asked for");
    return;
  }
  const bool colour = kind == q480x::PixelKind::Colour;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(params.bytesPerLine));
  for (auto _ : state) {
    bool ok = true;
    // Colour reads components 0 to 2. Other kinds start at kComponentWhole and stop below 4. The
    // loop stops at the first failed read.
    for (int component = colour ? 0 : q480x::kComponentWhole; ok && component < (colour ? 3 : 4); ++component) {
      ok = q480x::ReadComponentLine(params.port, params.mode, line.data(), kPixels, kLead, component);
    }
    // A failed read restarts the page outside the timed span. That iteration still counts as one
    // line.
    if (!ok) {
      state.PauseTiming();
      params = startPage(mode, kind);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(line.data());
  }
  // kIsRate divides iterations by elapsed time, so each iteration counts as one line per second.
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * params.bytesPerLine);
}

void BM_GrayLine300Ecp(benchmark::State& state) { lines(state, InterfaceMode::Ecp, q480x::PixelKind::Gray); }
void BM_GrayLine300Spp(benchmark::State& state) { lines(state, InterfaceMode::Spp, q480x::PixelKind::Gray); }
void BM_GrayLine300Lpt(benchmark::State& state) { lines(state, InterfaceMode::Lpt, q480x::PixelKind::Gray); }
void BM_ColourLine300Ecp(benchmark::State& state) { lines(state, InterfaceMode::Ecp, q480x::PixelKind::Colour); }
void BM_ColourLine300Lpt(benchmark::State& state) { lines(state, InterfaceMode::Lpt, q480x::PixelKind::Colour); }
BENCHMARK(BM_GrayLine300Ecp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrayLine300Spp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrayLine300Lpt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColourLine300Ecp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColourLine300Lpt)->Unit(benchmark::kMicrosecond);

void BM_FindScannerAndMode(benchmark::State& state) {
  sim::resetProcessScanner({});
  q480x::setLinkClock(std::make_shared<NoPause>());
  for (auto _ : state) {
    // Clearing the caches each time makes every iteration repeat the full probe for the port and
    // its mode.
    q480x::ResetScannerCaches();
    benchmark::DoNotOptimize(q480x::GetInterfaceMode(q480x::FindScannerPort()));
  }
}
BENCHMARK(BM_FindScannerAndMode)->Unit(benchmark::kMicrosecond);

// ---- the service's own cost ----------------------------------------------------------

class NullBus final : public portio::Bus {
 public:
  // Every claim is granted, every read returns 0xFF and writes are dropped, so only the service's
  // own handling is timed.
  bool claim(std::uint16_t, std::uint32_t) override { return true; }
  void release(std::uint16_t, std::uint32_t) override {}
  std::uint32_t read(std::uint16_t, unsigned) override { return 0xFF; }
  void write(std::uint16_t, unsigned, std::uint32_t) override {}
};

std::vector<std::uint8_t> request(std::uint32_t session, const std::vector<std::array<std::uint32_t, 3>>& entries,
                                  std::uint32_t dataSize) {
  // Layout is the header, then one kEntrySize slot per three-word entry, then `dataSize` zero
  // bytes. The used and capacity counts are both the entry count, and the data size is stored in
  // two fields.
  std::vector<std::uint8_t> r(portio::kHeaderSize + portio::kEntrySize * entries.size() + dataSize, 0);
  const auto count = static_cast<std::uint32_t>(entries.size());
  portio::storeWord(r, portio::kSessionOffset, session);
  portio::storeWord(r, portio::kFormatOffset, portio::kRequestFormat);
  portio::storeWord(r, portio::kUsedOffset, count);
  portio::storeWord(r, portio::kCapacityOffset, count);
  portio::storeWord(r, portio::kDataSizeOffset, dataSize);
  portio::storeWord(r, portio::kDataSize2Offset, dataSize);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Word w of entry i sits at kHeaderSize + kEntrySize × i + 4 × w.
    for (std::size_t w = 0; w < 3; ++w) portio::storeWord(r, portio::kHeaderSize + portio::kEntrySize * i + 4 * w, entries[i][w]);
  }
  return r;
}

void submitLoop(benchmark::State& state, const std::vector<std::array<std::uint32_t, 3>>& entries,
                std::uint32_t dataSize) {
  portio::Service service(std::make_unique<NullBus>());
  const portio::Service::Handle device = service.open("_Default30");
  std::array<std::uint8_t, portio::kClaimInputSize> claim{};
  // The claim input carries 0x378 at byte 12 and 3 at byte 16. The claim's result is not checked.
  portio::storeWord(claim, 12, 0x378);
  portio::storeWord(claim, 16, 3);
  std::array<std::uint8_t, portio::kClaimOutputSize> granted{};
  std::uint32_t returned = 0;
  service.control(device, portio::kControlClaim, claim, granted, returned);
  // One request with session 0 is built once and submitted unchanged in every iteration. The
  // output buffer is the request's size.
  const std::vector<std::uint8_t> in = request(0, entries, dataSize);
  std::vector<std::uint8_t> out(in.size());
  for (auto _ : state) {
    if (!service.control(device, portio::kControlSubmit, in, out, returned)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(out.data());
  }
  // Submissions completed per second of benchmark time.
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ServiceAttentionPulse(benchmark::State& state) {
  // Three entries and no data bytes.
  submitLoop(state, {{0xC1, 2, 0x08}, {0xC1, 2, 0x00}, {0xC1, 2, 0x04}}, 0);
}
void BM_ServiceStatusWaitMetAtOnce(benchmark::State& state) {
  // Three entries with 2000 data bytes.
  submitLoop(state, {{0xE1, 1, 0}, {0x02, 0x20, 1}, {0x04, 0, 0}}, 2000);
}
void BM_ServiceByteLine(benchmark::State& state) {
  // Four entries with room for one line's lead and pixels.
  submitLoop(state, {{0xC1, 2, 0x22}, {0xE1, 0, 0}, {0xC1, 2, 0x20}, {0x04, 0, 0}}, kLead + kPixels);
}
BENCHMARK(BM_ServiceAttentionPulse);
BENCHMARK(BM_ServiceStatusWaitMetAtOnce);
BENCHMARK(BM_ServiceByteLine);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
