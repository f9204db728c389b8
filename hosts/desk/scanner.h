#pragma once

// The desk's side of the scanner: one Pelvane session for the program's life, the
// batch scan of a feeder's stack into a document.

#include <functional>
#include <string>
#include <vector>

#include "document.h"
#include "pelvane/pelvane.h"

namespace desk {

inline constexpr const char* kHostName = "Quillet";

// SCAN_ScanInit on construction, SCAN_ScanExit on destruction.
class ScannerSession {
 public:
  ScannerSession();
  ~ScannerSession();
  ScannerSession(const ScannerSession&) = delete;
  ScannerSession& operator=(const ScannerSession&) = delete;

  bool ready() const { return ready_; }

 private:
  bool ready_;
};

struct ScanReport {
  std::vector<std::string> pages;  // the pages added to the document, by name
  std::string error;  // empty when the stack went through
  // What the settings' image options (Straighten Page, Remove Dark Edges, Compress
  // Image) could not do to a page, which then stays as scanned.
  std::vector<std::string> pageProblems;
  int edits = 0;  // page changes they made, each one Document::undoEdit takes back
};

// Scans pages into `document` while paper is in the feeder and `stop` does not ask
// to end after the page, each through the library's scanning dialog over `window`,
// with the settings' image options applied to it; `pageAdded` hears of every new
// page as soon as it is recorded. The scan job ends however the stack ends, also
// when an exception passes; `report` then tells what was done up to there.
void scanStack(Document& document, HostWindow window, ScanReport& report,
               const std::function<void(int index)>& pageAdded, const std::function<bool()>& stop);

// The library's text for a scan result below 10.
std::string scanResultText(int result);

// The settings sheet and the calibration wizard. Both answer false (and leave
// `answer` alone) when the library in use does not offer them.
bool showSettings(HostWindow window, short& answer);
bool calibrate(HostWindow window, int& answer);

}  // namespace desk
