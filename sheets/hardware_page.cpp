/*
 * Runs the driver's hardware check and turns its answers, with a free paging figure, into the
 * page's display strings. runHardwareCheck presets the text buffers, then calls the driver under a
 * wait cursor if it has the entry point. A zero answer fills every field with placeholder texts;
 * otherwise the driver's buffers are formatted. availablePagingBytes supplies the figure from
 * /proc/meminfo, and the help table depends on the page style.
 */
#include "sheets/hardware_page.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "resources/strings.h"
#include "platform/ui.h"

namespace pelvane {

namespace {

constexpr int kNotDetected = 2280;
constexpr int kCheckConnections = 2281;
constexpr int kReady = 2282;

constexpr auto kHardwareHelpQuillet = std::to_array<HelpEntry>({
    {1029, 17065}, {1030, 17061}, {1031, 17061}, {1105, 17061}, {1106, 17061}, {1032, 17066}, {1049, 17066},
    {1033, 17062}, {1108, 17062}, {1034, 17063}, {1039, 17063}, {1110, 17063}, {1036, 17068}, {1051, 17068},
    {1037, 17069}, {1052, 17069}, {1038, 17067}, {1050, 17067},
});
constexpr auto kHardwareHelpLarkspire = std::to_array<HelpEntry>({
    {1029, 17064}, {1030, 17061}, {1031, 17061}, {1105, 17061}, {1106, 17061}, {1032, 17060}, {1049, 17060},
    {1033, 17062}, {1108, 17062}, {1034, 17063}, {1039, 17063}, {1110, 17063}, {1037, 17066}, {1052, 17066},
});

// Buffers handed to the driver, larger than anything it writes; each keeps a final zero.
struct HardwareAnswerBuffers {
  std::array<char, 100> model{};
  std::array<char, 16> interfaceName{};
  std::array<char, 100> accessory{};
  std::array<char, 12> major{};
  std::array<char, 12> minor{};
  short port = 0;
  short irq = 0;
  short dma = 0;
};

// Copies at most N - 1 characters into the zeroed buffer, so the last byte stays a terminator.
template <std::size_t N>
void preset(std::array<char, N>& buffer, std::string_view text) {
  std::copy_n(text.begin(), std::min(text.size(), N - 1), buffer.begin());
}

// Bounded by N - 1, so a buffer the driver filled without a terminator still gives at most N - 1
// characters.
template <std::size_t N>
std::string textOf(const std::array<char, N>& buffer) {
  return std::string(buffer.data(), strnlen(buffer.data(), N - 1));
}

// The result is cut at 63 characters.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), pattern, args...);
  return text.data();
}

// Zero or negative shows as "---".
std::string numberOrDashes(short value) { return value < 1 ? "---" : format("%d", value); }

std::string freeMemoryText(std::uint64_t bytes) {
  // Shifting by 20 gives whole mebibytes, rounded down: 3,221,225,472 bytes gives 3072. The value
  // is capped so %d can print it.
  const std::uint64_t megabytes = std::min<std::uint64_t>(bytes >> 20, std::numeric_limits<int>::max());
  return format("%d MB", static_cast<int>(megabytes));
}

}  // namespace

// Sums MemAvailable and SwapFree, given in kilobytes, and scales them to bytes; an unreadable file
// gives 0.
std::uint64_t availablePagingBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kilobytes = 0;
  std::uint64_t total = 0;
  std::string unit;
  // Each line gives a key and a number; getline then drops the rest of the line (the unit). A line
  // without a number after its key ends the loop.
  while (meminfo >> key >> kilobytes) {
    if (key == "MemAvailable:" || key == "SwapFree:") total += kilobytes;
    std::getline(meminfo, unit);
  }
  return total * 1024;
}

HardwareTexts runHardwareCheck(const DriverTable& driver, std::uint64_t freePagingBytes) {
  HardwareTexts texts;
  texts.freeMemory = freeMemoryText(freePagingBytes);
  HardwareAnswerBuffers answer;
  preset(answer.model, "Unknown");
  preset(answer.interfaceName, "Unknown");
  preset(answer.accessory, "None");
  int result = 0;
  // A driver without hardwareCheck leaves result 0, which reports the scanner as not detected.
  if (driver.hardwareCheck) {
    platform::WaitCursor wait;
    result = driver.hardwareCheck(answer.model.data(), answer.interfaceName.data(), answer.accessory.data(),
                                  answer.major.data(), answer.minor.data(), &answer.port, &answer.irq, &answer.dma);
  }
  if (result == 0) {
    texts.model = "N/A";
    texts.firmware = "??.??";
    texts.interfaceName = "N/A";
    texts.port = "0x???";
    texts.irq = "??";
    texts.dma = "??";
    texts.accessory = "N/A";
    texts.status = loadString(kNotDetected);
    texts.explanation = loadString(kCheckConnections);
    return texts;
  }
  texts.model = textOf(answer.model);
  texts.firmware = textOf(answer.major) + "." + textOf(answer.minor);
  texts.interfaceName = textOf(answer.interfaceName);
  // The short is taken as 16 bits and padded to three hex digits: 0x80 shows as "0x080".
  texts.port = format("0x%03X", static_cast<unsigned>(static_cast<std::uint16_t>(answer.port)));
  texts.irq = numberOrDashes(answer.irq);
  texts.dma = numberOrDashes(answer.dma);
  texts.accessory = textOf(answer.accessory);
  texts.status = loadString(kReady);
  texts.explanation = loadString(kReadyToUse);
  return texts;
}

std::span<const HelpEntry> hardwareHelpTable(PageStyle style) {
  // Any style other than Quillet gets the Larkspire table.
  return style == PageStyle::Quillet ? std::span<const HelpEntry>(kHardwareHelpQuillet)
                                     : std::span<const HelpEntry>(kHardwareHelpLarkspire);
}

}  // namespace pelvane
