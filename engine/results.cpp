/*
 * Turns results and driver codes into text and ScanResult values: GetScanErrorText fetches an
 * error's fixed message from the string table by the number listed for it, and MapDriverError
 * negates a driver code into the result of the same number.
 */
#include "engine/results.h"

#include <array>
#include <cstring>
#include <string_view>

#include "engine/scanner.h"
#include "resources/strings.h"

namespace pelvane {

namespace {

// String numbers of the messages of results 0..9.
constexpr std::array<int, SR_OK> kResultMessages{2306, 2307, 2309, 2310, 2313, 2312, 2314, 2315, 2316, 2317};

constexpr std::string_view kNegativeCodeText = "coding error GetScanErrorCode()";
constexpr std::string_view kUnknownDriverCodeText = "coding error in scanner::SetErroecode() 32";

void copyText(std::string_view text, char* buffer) {
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
}

}  // namespace

int GetScanErrorText(int code, char* buffer) {
  if (code >= SR_OK) return 0;
  copyText(code < 0 ? kNegativeCodeText : loadString(kResultMessages[static_cast<std::size_t>(code)]), buffer);
  return 1;
}

ScanResult MapDriverError(int driverCode) {
  // A driver code of -7 becomes 7, SR_DISK_ERROR; 0 stays SR_SCANNER_ERROR.
  if (driverCode <= 0 && driverCode >= -SR_OUT_OF_MEMORY) return static_cast<ScanResult>(-driverCode);
  showCodingError(kUnknownDriverCodeText);
  return SR_SCANNER_ERROR;
}

}  // namespace pelvane
