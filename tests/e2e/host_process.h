#pragma once

// Runs one host session (SCAN_ScanInit .. SCAN_ScanExit) in a child process. The
// virtual scanner lives in q480x.so, which stays loaded once a process has loaded
// it, and reads its configuration when first used; so every configuration of the
// scanner gets a fresh process, as every host run does.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "pelvane/pelvane.h"

namespace e2e {

struct Session {
  std::map<std::string, std::string> environment;  // Q480X_SIM_* and the like
  short mode = 2;
  short resolution = 300;
  std::filesystem::path page;
  bool thumbnail = true;
  int abortAtUpdate = -1;      // the scanning view asks to abort at this update
  bool calibrate = false;      // calibrate instead of scanning
  bool nextPage = false;       // scan a second page after the first, as a host goes on
  bool portHeldElsewhere = false;  // another program holds LPT1 for the whole session
  std::filesystem::path nextPageFile;
};

struct Outcome {
  bool ran = false;
  int initAnswer = 0;
  int startAnswer = 0;
  std::int32_t result = -100;
  int nextStartAnswer = 0;
  std::int32_t nextResult = -100;
  bool portsFreeAfter = false;  // LPT1 can be claimed once the session has ended the scan
  int calibrated = 0;
  RGBTRIPLE thumbnail[100 * 100] = {};
};

Outcome runSession(const Session& session);

}  // namespace e2e
