/*
 * Runs one host session in a forked child and returns what it saw to the parent through a pipe. In
 * the child, hostSession exports the session's environment, can start a port holder and a
 * recording UI, then calls either a calibration or one or two scans between SCAN_ScanInit and
 * SCAN_ScanExit. The child writes the Outcome's raw bytes and exits. runSession reads that many
 * bytes, reaps the child and clears ran on any failure.
 */
#include "host_process.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "platform/ports.h"
#include "tests/support/port_holder.h"
#include "platform/recording_ui.h"

namespace e2e {

namespace {

// SCAN_EndScan runs even when the start fails; any start answer other than 1 skips the page and
// yields -100, the value Outcome also starts with.
std::int32_t scanOnePage(const std::filesystem::path& page, RGBTRIPLE* thumbnail, int& startAnswer) {
  startAnswer = SCAN_StartScan(nullptr);
  const std::int32_t result = startAnswer == 1 ? SCAN_ScanOnePageToFile(page.c_str(), thumbnail) : -100;
  SCAN_EndScan();
  return result;
}

bool portsFree() {
  platform::PrinterPortLock lock;
  // Only a refused claim counts as busy; every other claim answer means the port is free.
  return lock.claim("LPT1") != platform::PortClaim::AccessDenied;
}

void hostSession(const Session& session, Outcome& outcome) {
  for (const auto& [name, value] : session.environment) setenv(name.c_str(), value.c_str(), 1);
  const pid_t holder = session.portHeldElsewhere ? support::holdPortInAnotherProcess() : -1;
  // Returning before ran is set makes the parent report the session as not run.
  if (session.portHeldElsewhere && holder < 0) return;
  std::shared_ptr<platform::RecordingUi> ui;
  if (session.abortAtUpdate >= 0) {
    ui = std::make_shared<platform::RecordingUi>();
    ui->abortAfterUpdates = session.abortAtUpdate;
    platform::setUi(ui);
  }
  outcome.ran = true;
  outcome.initAnswer = SCAN_ScanInit("Quillet");
  if (session.calibrate) {
    outcome.calibrated = SCAN_CalibrateScanner();
  } else {
    SCAN_SetScanMode(session.mode);
    SCAN_SetResolution(session.resolution);
    outcome.result = scanOnePage(session.page, session.thumbnail ? outcome.thumbnail : nullptr, outcome.startAnswer);
    outcome.portsFreeAfter = portsFree();
    if (session.nextPage) {
      // Stops the recording UI from aborting the second page as well.
      if (ui) ui->abortAfterUpdates = -1;
      // 6 is the result the fault table expects for a jam after the first lines; the jam is
      // handled before the next sheet is fed.
      if (outcome.result == 6) SCAN_ProcessPaperJam();
      outcome.nextResult = scanOnePage(session.nextPageFile, nullptr, outcome.nextStartAnswer);
    }
  }
  SCAN_ScanExit();
  // holder is -1 when none was asked for, so only a started holder is killed and reaped.
  if (holder > 0) {
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
  }
}

bool readAll(int fd, void* buffer, std::size_t size) {
  auto* at = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t got = read(fd, at, size);
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

Outcome runSession(const Session& session) {
  auto outcome = std::make_unique<Outcome>();
  int pipeEnds[2];
  // Without a pipe the default Outcome comes back with ran false, and no child is forked.
  if (pipe(pipeEnds) != 0) return *outcome;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    hostSession(session, *outcome);
    const auto* bytes = reinterpret_cast<const char*>(outcome.get());
    std::size_t left = sizeof(Outcome);
    while (left > 0) {
      const ssize_t written = write(pipeEnds[1], bytes, left);
      // Exit code 2 makes the parent clear ran, even if it already read some bytes.
      if (written <= 0) _exit(2);
      bytes += written;
      left -= static_cast<std::size_t>(written);
    }
    // _exit skips atexit handlers and stdio flushing, so output buffered before the fork is not
    // written a second time.
    _exit(0);
  }
  close(pipeEnds[1]);
  Outcome received;
  if (!readAll(pipeEnds[0], &received, sizeof received)) received.ran = false;
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // This applies even after a full read: a child that crashed or exited nonzero counts as not run.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) received.ran = false;
  return received;
}

}  // namespace e2e
