// Any settings record, block size, width and height through IO_StartScanPage and
// IO_GetImageBlock against the virtual scanner: corrected or refused, never a
// write outside lines × stride of the caller's buffer.
//
// Input: 86 bytes of settings record, then
//   1 byte   scanner fault (none, no paper, jam, cable pulled) and its row
//   2 bytes  signed change to the width the page reports
//   2 bytes  signed change to the height the page reports
//   up to 4 blocks of 1 byte each: signed lines, at most 24 either way

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include "driver/acquisition.h"
#include "driver/driver_state.h"
#include "driver/settings.h"
#include "link/link_clock.h"
#include "link/scanner_link.h"
#include "platform/recording_ui.h"
#include "q480x/q480x.h"
#include "sim/sample_sheet.h"
#include "sim/virtual_scanner.h"

namespace {

constexpr int kMaxBlocks = 4;
constexpr int kMaxBlockLines = 24;
constexpr int kTopOffset = 74;  // the top edge in the record
constexpr int kMaxTop = 32;

class NoPause : public q480x::LinkClock {
 public:
  void pause(std::chrono::milliseconds) override {}
};

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::int16_t int16() { return static_cast<std::int16_t>(byte() | byte() << 8); }
  bool done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

sim::Config scannerFor(std::uint8_t choice) {
  static const auto sheet = std::make_shared<const sim::Sheet>(sim::sampleSheet());
  sim::Config config;
  config.sheet = sheet;
  const sim::Fault faults[] = {sim::Fault::None, sim::Fault::NoPaper, sim::Fault::Jam, sim::Fault::CablePulled};
  config.fault = faults[choice & 3];
  config.faultRow = choice >> 2;
  return config;
}

// The system and runtime directories of the run, removed when it ends.
class RunDirectory {
 public:
  RunDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "driver-page-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();  // never the real system directory
    path_ = pattern;
    ::setenv("PELVANE_SYSTEM_DIR", path_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~RunDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::filesystem::path path_;
};

void setUp() {
  static RunDirectory directory;
  static const bool done = [] {
    platform::setUi(std::make_shared<platform::RecordingUi>());
    q480x::setLinkClock(std::make_shared<NoPause>());
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setUp();
  Input input(data, size);
  std::uint8_t record[86];
  for (std::uint8_t& byte : record) byte = input.byte();
  // The head's way to the top of an area only costs time (a line read per 1/300
  // inch): tops the module accepts are kept short, so the fuzzer stays fast.
  std::int16_t top;
  std::memcpy(&top, record + kTopOffset, sizeof top);
  if (top > kMaxTop && top <= 1380) top = static_cast<std::int16_t>(top % kMaxTop);
  std::memcpy(record + kTopOffset, &top, sizeof top);
  sim::resetProcessScanner(scannerFor(input.byte()));
  q480x::driver::resetDriverState();

  if (IO_StartScan(0) != 1) return 0;
  int width = 0, height = 0;
  IO_StartScanPage(record, &width, &height);
  width += input.int16();
  height += input.int16();

  q480x::driver::PageSettings settings = q480x::driver::copySettings(record);
  q480x::driver::correctSettings(settings);
  for (int block = 0; block < kMaxBlocks && !input.done(); ++block) {
    const int lines = static_cast<std::int8_t>(input.byte()) % (kMaxBlockLines + 1);
    const int stride = width > 0 ? q480x::driver::lineStride(settings.scanMode, width) : 0;
    // Exactly the caller's share: lines × stride, so any write beyond it is caught.
    std::vector<std::uint8_t> buffer(lines > 0 && stride > 0 ? static_cast<std::size_t>(lines) * stride : 0);
    IO_GetImageBlock(buffer.empty() ? nullptr : buffer.data(), lines, record, width, height);
  }
  IO_EndScan();
  return 0;
}
