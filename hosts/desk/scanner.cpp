/*
 * Drives the scanner library for the desk. ScannerSession pairs SCAN_ScanInit with SCAN_ScanExit
 * for its own lifetime. scanStack runs one job: it scans each page to a fresh path from the
 * document, adds it with its thumbnail, applies the settings' image options and reports it through
 * pageAdded. The loop runs until stop asks or the feeder is empty. ScanJob's destructor calls
 * SCAN_EndScan on every way out of scanStack. Failures reach the report as text from
 * scanResultText, except jams, which get kJamText.
 */
#include "scanner.h"

#include <system_error>

#include "page_commands.h"

namespace desk {

namespace {

// SCAN_ScanOnePageToFile answers below this with one of the error codes here; 10 and above carry a
// page's thumbnail size.
constexpr int kResultOk = 10;  // answers of 10 and more are pages
constexpr int kResultScannerError = 0;
constexpr int kResultNotConnected = 1;
constexpr int kResultPaperJam = 6;
constexpr int kResultDiskError = 7;
constexpr int kResultPortBusy = 8;
constexpr int kErrorTextSize = 256;
// The library's own jam text sends the user to a menu the desk does not have.
constexpr const char* kJamText =
    "The sheet jammed in the feeder and the scan stopped; the pages scanned before it are kept. Take the "
    "jammed sheet out of the feeder, put it back on top of the stack and press Scan to go on.";  // the library's longest text has 159 characters

// The scan result that tells a person why SCAN_StartScan refused.
int resultOfStartAnswer(int answer) {
  // SCAN_StartScan answers 1 on success (checked in scanStack). Here 0 means not connected, -1 a
  // busy port, and any other answer a scanner error.
  switch (answer) {
    case 0: return kResultNotConnected;
    case -1: return kResultPortBusy;
    default: return kResultScannerError;
  }
}

// SCAN_EndScan when the stack ends, however it ends.
struct ScanJob {
  ScanJob() = default;
  ~ScanJob() { SCAN_EndScan(); }
  ScanJob(const ScanJob&) = delete;
  ScanJob& operator=(const ScanJob&) = delete;
};

}  // namespace

// ready_ is true only when SCAN_ScanInit answers 1.
ScannerSession::ScannerSession() : ready_(SCAN_ScanInit(kHostName) == 1) {}

ScannerSession::~ScannerSession() { SCAN_ScanExit(); }

std::string scanResultText(int result) {
  // The buffer is zeroed; a false answer gives an empty string instead.
  char text[kErrorTextSize] = {};
  if (!SCAN_GetScanErrorString(result, text)) return {};
  return text;
}

void scanStack(Document& document, HostWindow window, ScanReport& report,
               const std::function<void(int index)>& pageAdded, const std::function<bool()>& stop) {
  // Declared before SCAN_StartScan, so SCAN_EndScan also follows a refused start.
  const ScanJob job;
  const int answer = SCAN_StartScan(window);
  if (answer != 1) {
    report.error = scanResultText(resultOfStartAnswer(answer));
    return;
  }
  const ImageOptions options = imageOptionsOfSettings();
  do {
    const std::filesystem::path file = document.newPagePath();
    Thumbnail thumbnail;
    const std::int32_t result = SCAN_ScanOnePageToFile(file.c_str(), thumbnail.image.data());
    if (result < kResultOk) {
      // The library handles the jam before the report takes the desk's own text.
      if (result == kResultPaperJam) SCAN_ProcessPaperJam();
      report.error = result == kResultPaperJam ? kJamText : scanResultText(result);
      break;
    }
    // The low 16 bits are the thumbnail's width and the high 16 its height; 0x00C80096 gives 150
    // by 200.
    thumbnail.width = result & 0xFFFF;
    thumbnail.height = (result >> 16) & 0xFFFF;
    // A page the document cannot take is reported as the library's disk error.
    if (!document.addPage(file, thumbnail)) {
      report.error = scanResultText(kResultDiskError);
      break;
    }
    // The page just added is the last.
    const int index = document.pageCount() - 1;
    report.pages.push_back(file.filename().string());
    // Problems are numbered from 1, as "Page 3: ...".
    for (const QString& problem : applyImageOptions(document, index, options, window, report.edits))
      report.pageProblems.push_back(QStringLiteral("Page %1: %2").arg(index + 1).arg(problem).toStdString());
    pageAdded(index);
  } while (!stop() && SCAN_IsPaperOn());
}

}  // namespace desk
