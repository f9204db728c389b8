// The SANE entry points of backend "q480x". One device is open at a time, as the
// driver keeps one scanner state per process. No C++ exception leaves an entry
// point; each failure is answered as a SANE status.

#include <sane/sane.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "sane/config.h"
#include "sane/driver.h"
#include "sane/options.h"
#include "sane/page_spool.h"
#include "sane/page_stream.h"

namespace sane_q480x {

namespace {

// The build number in the backend's version code is Pelvane's version as MMmmpp
// (1.0.0 is 10000): SANE keeps the code's major for its own and gives the build 16 bits.
constexpr SANE_Int kBuild = PELVANE_VERSION_MAJOR * 10000 + PELVANE_VERSION_MINOR * 100 + PELVANE_VERSION_PATCH;
// MMmmpp needs a minor and a patch below 100, or they would spill into the next field, and the
// build must fit 16 bits. Version 1.2.3 gives 10203; 6.99.99 would give 69999, which is above
// 0xffff and stops the build.
static_assert(PELVANE_VERSION_MINOR < 100 && PELVANE_VERSION_PATCH < 100 && kBuild <= 0xffff,
              "Pelvane's version does not fit the SANE build number");
// The single device name offered when the virtual scanner is chosen.
constexpr const char* kVirtualDeviceName = "sim";
constexpr const char* kVendor = "Pelvane";
// The model reported when the hardware check gets no answer, so the virtual device still lists a
// model.
constexpr const char* kUnansweredModel = "Q480X";
constexpr const char* kDeviceType = "sheetfed scanner";

// Reads the variable on every call, so the level can change while the process runs. An unset
// variable gives 0, and so does text that atoi cannot parse, which turns all output off.
int debugLevel() {
  const char* level = std::getenv("SANE_DEBUG_Q480X");
  return level ? std::atoi(level) : 0;
}

// The format attribute lets the compiler check each call's arguments against its printf format.
void debug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void debug(int level, const char* format, ...) {
  if (debugLevel() < level) return;
  std::va_list arguments;
  va_start(arguments, format);
  std::fputs("[q480x] ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
}

// The value an option was set to, as text for the debug output.
void debugOptionSet(const SANE_Option_Descriptor& d, const void* value, SANE_Status status) {
  // Returns before formatting, so nothing is built when the level is below 4.
  if (debugLevel() < 4) return;
  char text[64];
  switch (d.type) {
    // %.40s caps the string so that the quotes and the text fit the 64-byte buffer; snprintf
    // truncates any longer result.
    case SANE_TYPE_STRING: std::snprintf(text, sizeof text, "\"%.40s\"", static_cast<const char*>(value)); break;
    case SANE_TYPE_FIXED: std::snprintf(text, sizeof text, "%.2f", SANE_UNFIX(*static_cast<const SANE_Word*>(value))); break;
    case SANE_TYPE_BUTTON: std::snprintf(text, sizeof text, "pressed"); break;
    // Integers, booleans and other word-sized types are read as one SANE_Word.
    default: std::snprintf(text, sizeof text, "%d", static_cast<int>(*static_cast<const SANE_Word*>(value))); break;
  }
  debug(4, "option %s set to %s: status %d", d.name, text, static_cast<int>(status));
}

// Passed to parseConfig as the callback for each line it rejects.
void complainAboutConfig(const std::string& line) { debug(1, "q480x.conf: \"%s\" not understood", line.c_str()); }

// Owns the strings that the published SANE_Device entries point into, so a Device must outlive its
// entry in Backend::saneDevices.
struct Device {
  std::string name;
  std::string model;
};

class Session;

// The process-wide state, created by sane_init and deleted by sane_exit. devices, saneDevices and
// deviceList are rebuilt together by publishDevices.
struct Backend {
  BackendConfig config;
  Driver driver;
  // Chosen once in sane_init. When true, probing offers kVirtualDeviceName whatever the hardware
  // answers.
  bool virtualScanner = true;
  std::vector<Device> devices;
  std::vector<SANE_Device> saneDevices;
  // A null-terminated list of pointers into saneDevices, as handed to front ends.
  std::vector<const SANE_Device*> deviceList;
  // The one session allowed: non-null while a device is open, and the only handle sessionOf
  // accepts.
  Session* open = nullptr;
};

// Null before sane_init and after sane_exit; the entry points check it before use.
Backend* backend = nullptr;

BackendConfig readConfig() {
  // secure_getenv yields null when the process runs with raised privileges, so the variable is
  // ignored then.
  const std::optional<std::filesystem::path> file = findConfigFile(secure_getenv("SANE_CONFIG_DIR"));
  // With no configuration file, every setting keeps BackendConfig's default.
  if (!file) return {};
  debug(2, "configuration from %s", file->c_str());
  std::ifstream in(*file);
  return parseConfig(in, complainAboutConfig);
}

bool portOffered(const BackendConfig& config, std::uint16_t base) {
  // An empty port list offers every port; otherwise the found base must appear in the list.
  if (config.ports.empty()) return true;
  for (const std::uint16_t port : config.ports)
    if (port == base) return true;
  return false;
}

std::vector<Device> probeDevices(Backend& b) {
  ScannerFound found;
  const bool answered = checkHardware(b.driver.io, found);
  // The virtual scanner is always listed. Its model is the one the hardware reported, or
  // kUnansweredModel when the hardware did not answer.
  if (b.virtualScanner) return {{kVirtualDeviceName, answered ? found.model : kUnansweredModel}};
  // A real device is listed only when it answered, its port is offered and portName gives it a
  // name; otherwise the list is empty.
  if (!answered || !portOffered(b.config, found.portBase)) return {};
  const std::string name = portName(found.portBase);
  if (name.empty()) return {};
  return {{name, found.model}};
}

void publishDevices(Backend& b) {
  // saneDevices is filled completely before deviceList takes addresses, since a push_back that
  // reallocates would leave the earlier pointers dangling.
  b.saneDevices.clear();
  for (const Device& d : b.devices) b.saneDevices.push_back({d.name.c_str(), kVendor, d.model.c_str(), kDeviceType});
  b.deviceList.clear();
  for (const SANE_Device& d : b.saneDevices) b.deviceList.push_back(&d);
  // The trailing null ends the list for the front end.
  b.deviceList.push_back(nullptr);
}

DriverRanges rangesOf(const q480x::EntryPoints& io) {
  DriverRanges ranges;
  short max = 0, min = 0, step = 0;
  // The driver's range is taken only when it is consistent: a positive minimum, a maximum at or
  // above it, and a positive step. Otherwise DriverRanges keeps its defaults.
  if (io.resolutionInfo(&max, &min, &step) && min > 0 && max >= min && step > 0) {
    ranges.minResolution = min;
    ranges.maxResolution = max;
    ranges.resolutionStep = step;
  }
  // getPreviewResolution may be absent. An absent function, a 0, or a value below the minimum
  // resolution leaves the default preview resolution.
  if (const short preview = io.getPreviewResolution ? io.getPreviewResolution() : 0; preview >= ranges.minResolution)
    ranges.previewResolution = preview;
  // The driver writes the names one after another, each ended by a NUL. Zero-initialising the
  // buffer makes an untouched buffer read as no names.
  char names[Q480X_HALFTONE_NAMES_SIZE] = {};
  short count = 0;
  io.getHalftonePattern(names, &count);
  const char* at = names;
  // The loop stops after count names, at the buffer's end, or at an empty name. strnlen is bounded
  // by the bytes left, so an unterminated last name stays inside the buffer. For "Fine\0Coarse\0"
  // with count 2, it reads Fine, moves 5 bytes on, then reads Coarse.
  for (int i = 0; i < count && at < names + sizeof names && *at; ++i) {
    ranges.halftoneNames.emplace_back(at, strnlen(at, static_cast<std::size_t>(names + sizeof names - at)));
    at += ranges.halftoneNames.back().size() + 1;
  }
  return ranges;
}

bool calibrationExists() {
  std::error_code error;
  // The error_code overload reports a missing or unreadable file through error instead of
  // throwing.
  const auto size = std::filesystem::file_size(platform::systemDirectory() / Q480X_SHADING_FILE_NAME, error);
  // Only a file of exactly the expected size counts as a calibration; a truncated file counts as
  // none.
  return !error && size == Q480X_SHADING_FILE_SIZE;
}

void reportMissingCalibration(const std::string& device) {
  std::fprintf(stderr,
               "q480x: the scanner has not been calibrated (no %s in %s).\n"
               "q480x: put the white calibration sheet in the feeder and press the \"calibrate\" button,\n"
               "q480x: for example: scanimage -d q480x:%s -n --calibrate\n",
               Q480X_SHADING_FILE_NAME, platform::systemDirectory().c_str(), device.c_str());
}

void reportShortSheet(const Q480X_ScanSettings& area) {
  // top is divided by 100 to give inches, so 150 prints as 1.50 in.
  std::fprintf(stderr, "q480x: the sheet is too short: it ended above the scan area's top (%.2f in).\n",
               area.top / 100.0);
}

// The state of the open device: its options, the driver job, and the spooled page the front end
// reads. It is created by sane_open and deleted by closeSession.
class Session {
 public:
  // Keeps a reference to driver.io, so the driver must outlive the session. Backend owns both, and
  // sane_exit closes the session before it deletes the backend.
  Session(const Driver& driver, std::string device)
      : io_(driver.io), calibrationResult_(driver.calibrationResult), device_(std::move(device)),
        options_(rangesOf(driver.io)) {}
  // Ends a driver job that is still open, so closing mid-scan still gives the ports back.
  ~Session() { endJob(); }

  Options& options() { return options_; }

  SANE_Status control(SANE_Int option, SANE_Action action, void* value, SANE_Int* info) {
    // A cancel marked since the last call first drops the page, so the option acts on a cleared
    // state.
    finishCancel();
    if (info) *info = 0;
    // The range check comes first because descriptor is indexed by option.
    if (option < 0 || option >= kNumberOfOptions) return SANE_STATUS_INVAL;
    const SANE_Option_Descriptor* d = options_.descriptor(option);
    // Group headings and inactive options accept no action.
    if (d->type == SANE_TYPE_GROUP || !SANE_OPTION_IS_ACTIVE(d->cap)) return SANE_STATUS_INVAL;
    if (action == SANE_ACTION_GET_VALUE) {
      if (!value || d->type == SANE_TYPE_BUTTON) return SANE_STATUS_INVAL;
      // Whether a page is loaded is asked of the scanner on every read rather than stored.
      if (option == kPageLoaded) {
        *static_cast<SANE_Bool*>(value) = io_.isPaperOn() != 0 ? SANE_TRUE : SANE_FALSE;
        return SANE_STATUS_GOOD;
      }
      return options_.get(option, value);
    }
    if (action != SANE_ACTION_SET_VALUE) return SANE_STATUS_INVAL;  // no option has an automatic value
    // Options stay fixed while a scanned page waits to be read, since format_ describes that page.
    if (page_) return SANE_STATUS_DEVICE_BUSY;
    // The calibrate button is handled before the null check, as a button carries no value.
    if (option == kCalibrate) return calibrate();
    if (!value) return SANE_STATUS_INVAL;
    // Any set makes parameters give the estimate again until the next scan.
    pageRead_ = false;
    const SANE_Status status = options_.set(option, value, info);
    debugOptionSet(*d, value, status);
    return status;
  }

  SANE_Status parameters(SANE_Parameters* p) {
    // While a page is held, or just after it was read to its end, its measured format is given;
    // otherwise parameters gives the estimate from the current options.
    const bool exact = page_ || pageRead_;
    *p = parametersOf(exact ? format_ : options_.estimatedPage());
    debug(4, "parameters (%s): format %d, %d x %d pixels, %d bytes a line, depth %d", exact ? "the page's" : "estimated",
          static_cast<int>(p->format), p->pixels_per_line, p->lines, p->bytes_per_line, p->depth);
    return SANE_STATUS_GOOD;
  }

  // Scans the whole sheet before answering, as only its end tells the page's length;
  // the sheet is fed out and the ports are given back before the front end reads.
  SANE_Status start() {
    finishCancel();
    // Drops any page left unread from an earlier start.
    page_.reset();
    pageRead_ = false;
    // Scanning without a calibration file is refused, with instructions on standard error.
    if (!calibrationExists()) {
      reportMissingCalibration(device_);
      return SANE_STATUS_INVAL;
    }
    // jobOpen_ is set only after the job starts successfully, so endJob closes the job exactly
    // once.
    if (const SANE_Status status = statusOfJobStart(io_.startScan(0)); status != SANE_STATUS_GOOD) return status;
    jobOpen_ = true;
    // pageSettings_ keeps the settings the page was started with, for PageStream and for the
    // short-sheet message.
    pageSettings_ = options_.settings();
    int width = 0, height = 0;
    const SANE_Status started = statusOfPageStart(io_.startScanPage(&pageSettings_, &width, &height));
    // A page that started with no size, or with no paper, is closed at once: page first, then job,
    // the same order as the normal path.
    if (started != SANE_STATUS_GOOD || width <= 0 || height <= 0 || io_.isPaperOn() == 0) {
      io_.endScanPage();
      endJob();
      // A driver failure is passed on. Otherwise a zero or negative size gives INVAL, and a good
      // size with no paper gives NO_DOCS.
      return started != SANE_STATUS_GOOD ? started : width <= 0 || height <= 0 ? SANE_STATUS_INVAL : SANE_STATUS_NO_DOCS;
    }
    // The format starts from the estimate and takes the driver's width and height. The height is
    // replaced later by the number of lines actually spooled.
    format_ = options_.estimatedPage();
    format_.width = width;
    format_.height = height;
    auto spool = std::make_unique<PageSpool>();
    // A spool that cannot open counts as an I/O error, and the page and job are still closed
    // below.
    const SANE_Status scanned = spool->open() ? scanSheet(*spool) : SANE_STATUS_IO_ERROR;
    io_.endScanPage();
    // The sheet is fed out and the job ended before any status is returned, so every path below
    // gives back the sheet and the ports.
    const bool fedOut = io_.feedPage() != 0;
    endJob();
    // exchange reports the flag and clears it in one step. A cancel during the scan therefore
    // takes precedence over every other result, and the next call does not see it again.
    if (cancelRequested_.exchange(false)) return SANE_STATUS_CANCELLED;
    if (scanned != SANE_STATUS_GOOD) return scanned;
    if (!fedOut) return SANE_STATUS_JAMMED;  // the lines stopped with the sheet still in
    const int bytesPerLine = parametersOf(format_).bytes_per_line;
    // Nothing spooled means the sheet ended above the scan area's top.
    if (spool->size() == 0) {
      reportShortSheet(pageSettings_);
      return SANE_STATUS_INVAL;
    }
    if (!spool->rewind()) return SANE_STATUS_IO_ERROR;
    // The real height comes from the bytes spooled: 9,000,000 bytes at 3,000 bytes a line give
    // 3,000 lines.
    format_.height = static_cast<int>(spool->size() / static_cast<std::uint64_t>(bytesPerLine));
    page_ = std::move(spool);
    debug(2, "page of %d x %d scanned", format_.width, format_.height);
    return SANE_STATUS_GOOD;
  }

  SANE_Status read(SANE_Byte* data, SANE_Int max, SANE_Int* length) {
    // A pending cancel drops the page and answers CANCELLED before any data is given.
    if (cancelRequested_.load()) {
      finishCancel();
      return SANE_STATUS_CANCELLED;
    }
    // After a page's end, further reads answer EOF until a new start or an option set. With no
    // page scanned at all, they answer INVAL.
    if (!page_) return pageRead_ ? SANE_STATUS_EOF : SANE_STATUS_INVAL;
    const SANE_Status status = page_->read(data, max, length);
    if (status == SANE_STATUS_EOF) {
      debug(5, "page end: %d lines of %d bytes given", format_.height, parametersOf(format_).bytes_per_line);
      // The spool is released at the page's end, and pageRead_ keeps parameters reporting that
      // page's format.
      page_.reset();
      pageRead_ = true;
    }
    return status;
  }

  // The page is whole once sane_start has answered, so reads never wait and
  // non-blocking reads behave as blocking ones.
  SANE_Status selectDescriptor(SANE_Int* fd) {
    if (!page_) return SANE_STATUS_INVAL;
    const int ready = page_->readyDescriptor();
    // A negative descriptor from the spool means it cannot offer one.
    if (ready < 0) return SANE_STATUS_UNSUPPORTED;
    *fd = ready;
    return SANE_STATUS_GOOD;
  }

  // Safe in a signal handler: only marks the job. A scan in progress stops at its next
  // block and gives the sheet and the ports back; a scanned page is dropped by the
  // front end's next call.
  void cancel() { cancelRequested_.store(true); }

 private:
  // A failed calibration keeps the one there was and says why on standard error, as
  // front ends show a status only.
  SANE_Status calibrate() {
    debug(1, "calibrating");
    // The driver signals success with 1; any other value takes the failure path.
    if (io_.calibrateScanner(0) == 1) return SANE_STATUS_GOOD;
    const CalibrationFailure failure =
        calibrationFailure(calibrationResult_ ? calibrationResult_() : Q480X_CALIBRATION_NO_SCANNER);
    const std::string path = (platform::systemDirectory() / Q480X_SHADING_FILE_NAME).string();
    std::fputs("q480x: ", stderr);
    // The message is used as a printf format, with the calibration file's path as its argument.
    std::fprintf(stderr, failure.message, path.c_str());
    std::fputc('\n', stderr);
    return failure.status;
  }

  // Reads the page into `spool` until the driver's lines end; a cancel stops it
  // between two blocks.
  SANE_Status scanSheet(PageSpool& spool) {
    // The block length is the planned number of lines, made whole for the resolution. One block is
    // the most that is read in a single step.
    const int blockLines = wholeBlockLines(plannedBlockLines(format_), pageSettings_.resolution);
    PageStream stream(io_, pageSettings_, format_, blockLines);
    // The buffer holds one whole block: for example, 64 lines at 3,000 bytes a line make 192,000
    // bytes.
    const std::size_t pieceBytes =
        static_cast<std::size_t>(blockLines) * static_cast<std::size_t>(parametersOf(format_).bytes_per_line);
    std::vector<SANE_Byte> piece(pieceBytes);
    for (;;) {
      // The flag is checked before each block, so a cancel takes effect at the next block
      // boundary.
      if (cancelRequested_.load()) return SANE_STATUS_CANCELLED;
      SANE_Int length = 0;
      const SANE_Status status = stream.read(piece.data(), static_cast<SANE_Int>(piece.size()), &length);
      // EOF from the stream is the sheet's end, and so a finished page.
      if (status == SANE_STATUS_EOF) return SANE_STATUS_GOOD;
      if (status != SANE_STATUS_GOOD) {
        debug(1, "page stopped after %d lines: status %d", stream.linesGiven(), static_cast<int>(status));
        return status;
      }
      // A spool that cannot take more data ends the scan as out of memory.
      if (!spool.append(piece.data(), static_cast<std::size_t>(length))) return SANE_STATUS_NO_MEM;
    }
  }

  void finishCancel() {
    // exchange clears the flag, so each cancel is acted on only once.
    if (!cancelRequested_.exchange(false)) return;
    page_.reset();
    pageRead_ = false;
  }

  void endJob() {
    // Guarded by jobOpen_, so calling this twice, or from the destructor after start, ends the
    // driver job only once.
    if (jobOpen_) io_.endScan();
    jobOpen_ = false;
  }

  const q480x::EntryPoints& io_;
  // May be null; calibrate checks it before calling.
  decltype(&::IO_CalibrationResult) calibrationResult_;
  std::string device_;
  Options options_;
  bool jobOpen_ = false;
  // The settings of the current page, passed to the driver by address.
  Q480X_ScanSettings pageSettings_{};
  PageFormat format_;
  std::unique_ptr<PageSpool> page_;  // the scanned page the front end reads
  bool pageRead_ = false;             // format_ is the page just read to its end
  // Written by cancel, possibly from a signal handler, and read by the scanning loop and the entry
  // points.
  std::atomic<bool> cancelRequested_{false};
  // A lock-free atomic is required for access from a signal handler.
  static_assert(std::atomic<bool>::is_always_lock_free);
};

// Wraps an entry point's body so that no C++ exception crosses the C boundary. An allocation
// failure becomes NO_MEM, and any other exception becomes IO_ERROR.
template <typename Call>
SANE_Status guarded(Call call) noexcept {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return SANE_STATUS_NO_MEM;
  } catch (...) {
    return SANE_STATUS_IO_ERROR;
  }
}

Session* sessionOf(SANE_Handle handle) {
  // Only the handle of the open session is accepted, so a stale handle after close or exit is
  // rejected instead of being used.
  return backend && handle && handle == backend->open ? static_cast<Session*>(handle) : nullptr;
}

void closeSession() {
  // Deleting null does nothing, so this also works when no session is open.
  delete backend->open;
  backend->open = nullptr;
}

}  // namespace

}  // namespace sane_q480x

using namespace sane_q480x;

// Gives the entry points C linkage and default visibility, so they are exported even when the
// library hides its other symbols.
#define SANE_Q480X_ENTRY extern "C" __attribute__((visibility("default")))
// Makes the plain name a second symbol for the prefixed function's code.
#define SANE_Q480X_ALIAS(name) __attribute__((alias(name), visibility("default")))

SANE_Q480X_ENTRY SANE_Status sane_q480x_init(SANE_Int* version, SANE_Auth_Callback) {
  debug(3, "sane_init");
  return guarded([&] {
    // The version is reported even on a repeated call.
    if (version) *version = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, SANE_CURRENT_MINOR, kBuild);
    // A second init keeps the existing backend and its configuration.
    if (backend) return SANE_STATUS_GOOD;
    // The new backend is held in a unique_ptr until everything succeeds, so a failed driver load
    // frees it and backend stays null.
    auto fresh = std::make_unique<Backend>();
    fresh->config = readConfig();
    std::string error;
    if (!loadDriver(fresh->driver, error)) {
      debug(1, "%s", error.c_str());
      return SANE_STATUS_IO_ERROR;
    }
    fresh->virtualScanner = chooseVirtualScanner(fresh->driver, fresh->config.virtualScanner);
    // Publishes the still-empty device list, so a null-terminated list exists before the first
    // probe.
    publishDevices(*fresh);
    backend = fresh.release();
    debug(2, "initialised (%s)", backend->virtualScanner ? "virtual scanner" : "parallel ports");
    return SANE_STATUS_GOOD;
  });
}

SANE_Q480X_ENTRY void sane_q480x_exit(void) {
  debug(3, "sane_exit");
  // There is nothing to do before init or after an earlier exit.
  if (!backend) return;
  guarded([] {
    // The open session is closed first, since it holds a reference into the driver that is deleted
    // with the backend.
    closeSession();
    return SANE_STATUS_GOOD;
  });
  delete backend;
  backend = nullptr;
}

SANE_Q480X_ENTRY SANE_Status sane_q480x_get_devices(const SANE_Device*** list, SANE_Bool) {
  debug(3, "sane_get_devices");
  return guarded([&] {
    if (!backend || !list) return SANE_STATUS_INVAL;
    // While a device is open its ports are the job's; the list stays as it was.
    if (!backend->open) {
      // Each call probes afresh and republishes, which invalidates the pointers of an earlier
      // list.
      backend->devices = probeDevices(*backend);
      publishDevices(*backend);
    }
    *list = backend->deviceList.data();
    return SANE_STATUS_GOOD;
  });
}

SANE_Q480X_ENTRY SANE_Status sane_q480x_open(SANE_String_Const name, SANE_Handle* handle) {
  debug(3, "sane_open(\"%s\")", name ? name : "(null)");
  return guarded([&] {
    if (!backend || !name || !handle) return SANE_STATUS_INVAL;
    // An open with no earlier get_devices probes once; an existing list is reused.
    if (backend->devices.empty()) backend->devices = probeDevices(*backend);
    publishDevices(*backend);
    const Device* device = nullptr;
    for (const Device& d : backend->devices) {
      // An empty name takes the first listed device.
      if (!*name || d.name == name) {
        device = &d;
        break;
      }
    }
    if (!device) return SANE_STATUS_INVAL;
    // Busy is checked after the name, so an unknown name gives INVAL even while a device is open.
    if (backend->open) return SANE_STATUS_DEVICE_BUSY;
    // The session object itself serves as the handle.
    backend->open = new Session(backend->driver, device->name);
    *handle = backend->open;
    return SANE_STATUS_GOOD;
  });
}

SANE_Q480X_ENTRY void sane_q480x_close(SANE_Handle handle) {
  debug(3, "sane_close");
  // Any handle other than the open session's is ignored.
  if (!sessionOf(handle)) return;
  guarded([] {
    closeSession();
    return SANE_STATUS_GOOD;
  });
}

SANE_Q480X_ENTRY const SANE_Option_Descriptor* sane_q480x_get_option_descriptor(SANE_Handle handle,
                                                                                SANE_Int option) {
  debug(5, "sane_get_option_descriptor(%d)", static_cast<int>(option));
  Session* session = sessionOf(handle);
  // Null for an unknown handle; the option number is passed to Options::descriptor without a range
  // check.
  return session ? session->options().descriptor(option) : nullptr;
}

SANE_Q480X_ENTRY SANE_Status sane_q480x_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                                       void* value, SANE_Int* info) {
  debug(3, "sane_control_option(%d, %d)", static_cast<int>(option), static_cast<int>(action));
  return guarded([&] {
    Session* session = sessionOf(handle);
    return session ? session->control(option, action, value, info) : SANE_STATUS_INVAL;
  });
}

SANE_Q480X_ENTRY SANE_Status sane_q480x_get_parameters(SANE_Handle handle, SANE_Parameters* parameters) {
  debug(3, "sane_get_parameters");
  return guarded([&] {
    Session* session = sessionOf(handle);
    // A null parameters pointer is rejected here, since Session::parameters writes through it.
    return session && parameters ? session->parameters(parameters) : SANE_STATUS_INVAL;
  });
}

SANE_Q480X_ENTRY SANE_Status sane_q480x_start(SANE_Handle handle) {
  debug(3, "sane_start");
  return guarded([&] {
    Session* session = sessionOf(handle);
    return session ? session->start() : SANE_STATUS_INVAL;
  });
}

SANE_Q480X_ENTRY SANE_Status sane_q480x_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max, SANE_Int* length) {
  debug(5, "sane_read(%d)", static_cast<int>(max));
  // length is zeroed before any check, so every failure reports no bytes.
  if (length) *length = 0;
  return guarded([&] {
    Session* session = sessionOf(handle);
    // A negative max is rejected; zero is passed on to the page's read.
    if (!session || !data || !length || max < 0) return SANE_STATUS_INVAL;
    return session->read(data, max, length);
  });
}

// No debug line: front ends cancel from signal handlers, where stdio is not safe.
SANE_Q480X_ENTRY void sane_q480x_cancel(SANE_Handle handle) {
  // Only marks the session, with no stdio and no guarded wrapper.
  if (Session* session = sessionOf(handle)) session->cancel();
}

SANE_Q480X_ENTRY SANE_Status sane_q480x_set_io_mode(SANE_Handle handle, SANE_Bool nonBlocking) {
  debug(3, "sane_set_io_mode(%s)", nonBlocking ? "non-blocking" : "blocking");
  // Both modes are accepted, since the page is whole before reading starts; any other value of the
  // flag is rejected.
  return sessionOf(handle) && (nonBlocking == SANE_TRUE || nonBlocking == SANE_FALSE) ? SANE_STATUS_GOOD
                                                                                      : SANE_STATUS_INVAL;
}

SANE_Q480X_ENTRY SANE_Status sane_q480x_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
  debug(3, "sane_get_select_fd");
  return guarded([&] {
    Session* session = sessionOf(handle);
    return session && fd ? session->selectDescriptor(fd) : SANE_STATUS_INVAL;
  });
}

// The plain names, for front ends that load this backend alone.
SANE_Q480X_ENTRY SANE_Status sane_init(SANE_Int*, SANE_Auth_Callback) SANE_Q480X_ALIAS("sane_q480x_init");
// Each alias runs the same code as its prefixed entry point, so both names share one backend
// state.
SANE_Q480X_ENTRY void sane_exit(void) SANE_Q480X_ALIAS("sane_q480x_exit");
SANE_Q480X_ENTRY SANE_Status sane_get_devices(const SANE_Device***, SANE_Bool)
    SANE_Q480X_ALIAS("sane_q480x_get_devices");
SANE_Q480X_ENTRY SANE_Status sane_open(SANE_String_Const, SANE_Handle*) SANE_Q480X_ALIAS("sane_q480x_open");
SANE_Q480X_ENTRY void sane_close(SANE_Handle) SANE_Q480X_ALIAS("sane_q480x_close");
SANE_Q480X_ENTRY const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle, SANE_Int)
    SANE_Q480X_ALIAS("sane_q480x_get_option_descriptor");
SANE_Q480X_ENTRY SANE_Status sane_control_option(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*)
    SANE_Q480X_ALIAS("sane_q480x_control_option");
SANE_Q480X_ENTRY SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters*)
    SANE_Q480X_ALIAS("sane_q480x_get_parameters");
SANE_Q480X_ENTRY SANE_Status sane_start(SANE_Handle) SANE_Q480X_ALIAS("sane_q480x_start");
SANE_Q480X_ENTRY SANE_Status sane_read(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) SANE_Q480X_ALIAS("sane_q480x_read");
SANE_Q480X_ENTRY void sane_cancel(SANE_Handle) SANE_Q480X_ALIAS("sane_q480x_cancel");
SANE_Q480X_ENTRY SANE_Status sane_set_io_mode(SANE_Handle, SANE_Bool) SANE_Q480X_ALIAS("sane_q480x_set_io_mode");
SANE_Q480X_ENTRY SANE_Status sane_get_select_fd(SANE_Handle, SANE_Int*) SANE_Q480X_ALIAS("sane_q480x_get_select_fd");
