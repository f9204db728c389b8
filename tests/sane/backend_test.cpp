// The backend loaded as SANE's dll backend loads it, driven through its entry points
// in a child process per case (the virtual scanner reads its settings once per
// process): its exports, init and exit, pages one after another, cancel from a
// signal handler giving the port back, and the next sheet after a jam.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sane/sane.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "front_end.h"

namespace sane_test {
namespace {

namespace fs = std::filesystem;

// The library path is built from the compile-time SANE_Q480X_LIB_DIR and names the versioned
// ".so.1" file.
constexpr const char* kBackend = SANE_Q480X_LIB_DIR "/libsane-q480x.so.1";

// The entry points as the dll backend binds them.
struct Entries {
  // Holds the dlopen result, or null when the library failed to load; the entries are bound only
  // when it is set.
  void* handle = nullptr;
  // Each entry takes the type of the standard sane_* declaration, so every call through it is
  // checked against sane.h.
  decltype(&sane_init) init;
  decltype(&sane_exit) exit;
  decltype(&sane_get_devices) getDevices;
  decltype(&sane_open) open;
  decltype(&sane_close) close;
  decltype(&sane_control_option) controlOption;
  decltype(&sane_get_parameters) getParameters;
  decltype(&sane_start) start;
  decltype(&sane_read) read;
  decltype(&sane_cancel) cancel;
  decltype(&sane_set_io_mode) setIoMode;
  decltype(&sane_get_select_fd) getSelectFd;
};

template <typename F>
void bind(void* handle, F& entry, const char* name) {
  // Looks up the prefixed "sane_q480x_" name. dlsym gives null for a missing symbol, which leaves
  // that entry null.
  entry = reinterpret_cast<F>(dlsym(handle, (std::string("sane_q480x_") + name).c_str()));
}

Entries load() {
  Entries e;
  // RTLD_LOCAL keeps the backend's symbols out of the global namespace, so only lookups through
  // this handle find them.
  e.handle = dlopen(kBackend, RTLD_LAZY | RTLD_LOCAL);
  if (!e.handle) return e;
  bind(e.handle, e.init, "init");
  bind(e.handle, e.exit, "exit");
  bind(e.handle, e.getDevices, "get_devices");
  bind(e.handle, e.open, "open");
  bind(e.handle, e.close, "close");
  bind(e.handle, e.controlOption, "control_option");
  bind(e.handle, e.getParameters, "get_parameters");
  bind(e.handle, e.start, "start");
  bind(e.handle, e.read, "read");
  bind(e.handle, e.cancel, "cancel");
  bind(e.handle, e.setIoMode, "set_io_mode");
  bind(e.handle, e.getSelectFd, "get_select_fd");
  return e;
}

// Failures of a child, written to the parent through a pipe.
class Child {
 public:
  void check(bool ok, const std::string& what) {
    // Records the failing condition's text, one per line. The body keeps running after a failure.
    if (!ok) failures_ << what << "\n";
  }
  std::string failures() const { return failures_.str(); }

 private:
  std::ostringstream failures_;
};

// #condition turns the expression into text, so each failure reports its own source expression.
#define CHILD_CHECK(child, condition) (child).check((condition), #condition)

// Runs `body` in a child with `environment` set; its failures, or "" when none.
std::string inChild(const Environment& environment, const std::function<void(Child&)>& body) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  const pid_t pid = fork();
  // The child closes the read end and sets the environment only in its own process, so the parent
  // and later cases keep theirs.
  if (pid == 0) {
    close(pipeEnds[0]);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    Child child;
    body(child);
    const std::string failures = child.failures();
    const bool written = write(pipeEnds[1], failures.data(), failures.size()) == static_cast<ssize_t>(failures.size());
    // _exit skips the atexit handlers and stdio flushing inherited from the test process. A short
    // write exits with 1, so the parent still reports the case.
    _exit(written ? 0 : 1);
  }
  // The parent closes its write end, so read returns 0 once the child's end closes when it exits.
  close(pipeEnds[1]);
  std::string failures;
  char buffer[512];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) failures.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A crash, a signal or a short write adds a line, so a child that died without reporting still
  // fails the test.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failures += "the child did not end normally\n";
  return failures;
}

SANE_Status setString(const Entries& e, SANE_Handle h, int option, const char* value) {
  // The value is copied into a writable string because control_option takes a non-const pointer.
  std::string copy = value;
  return e.controlOption(h, option, SANE_ACTION_SET_VALUE, copy.data(), nullptr);
}

SANE_Status setWord(const Entries& e, SANE_Handle h, int option, SANE_Word value) {
  return e.controlOption(h, option, SANE_ACTION_SET_VALUE, &value, nullptr);
}

// Option numbers as the backend lays them out, found by name.
int optionNamed(const Entries& e, SANE_Handle h, const char* name) {
  // The option descriptor entry isn't in Entries, so it is looked up here directly.
  auto* describe = reinterpret_cast<decltype(&sane_get_option_descriptor)>(
      dlsym(e.handle, "sane_q480x_get_option_descriptor"));
  // Scans from option 1, since option 0 holds the option count, until the descriptor call returns
  // null. An unknown name gives -1, which control_option then receives as an option number.
  for (int i = 1; const SANE_Option_Descriptor* d = describe(h, i); ++i)
    if (d->name && std::string(d->name) == name) return i;
  return -1;
}

// Reads until a status other than GOOD; the bytes read go to `bytes`.
SANE_Status readPage(const Entries& e, SANE_Handle h, std::size_t& bytes, std::size_t stopAfter = SIZE_MAX) {
  std::vector<SANE_Byte> buffer(32768);
  bytes = 0;
  for (;;) {
    SANE_Int length = 0;
    const SANE_Status status = e.read(h, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length);
    // Returns the first status other than GOOD: EOF at page end, or CANCELLED, JAMMED and so on.
    if (status != SANE_STATUS_GOOD) return status;
    bytes += static_cast<std::size_t>(length);
    // stopAfter lets a caller stop mid-page with the page still open, as the cancel test does at
    // 50'000 bytes. The default SIZE_MAX never stops early.
    if (bytes >= stopAfter) return SANE_STATUS_GOOD;
  }
}

// An open small gray page on the virtual scanner.
SANE_Handle openSmallPage(const Entries& e, Child& child) {
  SANE_Handle h = nullptr;
  CHILD_CHECK(child, e.init(nullptr, nullptr) == SANE_STATUS_GOOD);
  // "sim" is the virtual scanner's device name. If open fails, h stays null and callers return
  // early.
  CHILD_CHECK(child, e.open("sim", &h) == SANE_STATUS_GOOD);
  if (!h) return nullptr;
  CHILD_CHECK(child, setString(e, h, optionNamed(e, h, "mode"), "Gray") == SANE_STATUS_GOOD);
  // At Gray and 50 dpi, the tests below expect 425 × 550 bytes per page.
  CHILD_CHECK(child, setWord(e, h, optionNamed(e, h, "resolution"), 50) == SANE_STATUS_GOOD);
  return h;
}

class Backend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One front end serves the whole suite. It is calibrated once before any case, and a failed
    // calibration is asserted here.
    frontEnd = openSharedFrontEnd(fs::path(testing::TempDir()) / "q480x-backend");
    ASSERT_TRUE(frontEnd->calibrate());
  }
  static void TearDownTestSuite() { closeSharedFrontEnd(frontEnd); }
  static FrontEnd* frontEnd;
};
FrontEnd* Backend::frontEnd = nullptr;

TEST_F(Backend, ExportsTheSaneEntryPointsOnly) {
  // nm -D --defined-only prints each defined dynamic symbol as three fields: address, kind and
  // name.
  FILE* symbols = popen(("nm -D --defined-only " + std::string(kBackend)).c_str(), "r");
  ASSERT_NE(symbols, nullptr);
  std::vector<std::string> names;
  char address[64], kind[8], name[256];
  while (std::fscanf(symbols, "%63s %7s %255s", address, kind, name) == 3) names.push_back(name);
  pclose(symbols);
  // 13 entry points, each exported under both names, make 26.
  EXPECT_EQ(names.size(), 26u) << "13 sane_q480x_* and their plain aliases";
  // rfind with position 0 checks that the name starts with "sane_".
  for (const std::string& n : names) EXPECT_EQ(n.rfind("sane_", 0), 0u) << n;
}

TEST_F(Backend, InitExitAndInitAgainInOneProcess) {
  EXPECT_EQ(inChild({}, [](Child& child) {
              const Entries e = load();
              CHILD_CHECK(child, e.handle != nullptr);
              if (!e.handle) return;
              // exit is called before init.
              e.exit();  // before any init
              SANE_Int version = 0;
              CHILD_CHECK(child, e.init(&version, nullptr) == SANE_STATUS_GOOD);
              CHILD_CHECK(child, SANE_VERSION_MAJOR(version) == 1);
              const SANE_Device** devices = nullptr;
              CHILD_CHECK(child, e.getDevices(&devices, SANE_TRUE) == SANE_STATUS_GOOD);
              CHILD_CHECK(child, devices && devices[0] && std::string(devices[0]->name) == "sim" && !devices[1]);
              CHILD_CHECK(child, devices && devices[0] && std::string(devices[0]->type) == "sheetfed scanner");
              SANE_Handle h = nullptr;
              // The empty name opens the first device. A second open of the same device reports
              // BUSY, and an unknown name reports INVAL.
              CHILD_CHECK(child, e.open("", &h) == SANE_STATUS_GOOD);
              SANE_Handle second = nullptr;
              CHILD_CHECK(child, e.open("sim", &second) == SANE_STATUS_DEVICE_BUSY);
              CHILD_CHECK(child, e.open("lpt7", &second) == SANE_STATUS_INVAL);
              CHILD_CHECK(child, e.setIoMode(h, SANE_TRUE) == SANE_STATUS_GOOD);
              CHILD_CHECK(child, e.setIoMode(h, SANE_FALSE) == SANE_STATUS_GOOD);
              // Only SANE_TRUE and SANE_FALSE are valid io modes, so 7 must be refused.
              CHILD_CHECK(child, e.setIoMode(h, 7) == SANE_STATUS_INVAL);
              SANE_Int fd = -1;
              CHILD_CHECK(child, e.getSelectFd(h, &fd) == SANE_STATUS_INVAL);  // before sane_start
              // exit with a device still open, then a second exit, followed by init and open must
              // succeed.
              e.exit();  // with the device still open
              e.exit();
              CHILD_CHECK(child, e.init(&version, nullptr) == SANE_STATUS_GOOD);
              CHILD_CHECK(child, e.open("sim", &h) == SANE_STATUS_GOOD);
              e.close(h);
              e.exit();
              // Unloading and loading the library again checks that init works from a fresh load
              // in the same process.
              dlclose(e.handle);
              const Entries again = load();
              CHILD_CHECK(child, again.init(&version, nullptr) == SANE_STATUS_GOOD);
              again.exit();
            }),
            "");
}

TEST_F(Backend, PagesFollowOneAnotherWithExactParameters) {
  // Q480X_SIM_SHEETS gives the virtual scanner two sheets.
  EXPECT_EQ(inChild({{"Q480X_SIM_SHEETS", "2"}}, [](Child& child) {
              const Entries e = load();
              SANE_Handle h = openSmallPage(e, child);
              if (!h) return;
              SANE_Bool loaded = SANE_FALSE;
              // page-loaded reports a waiting sheet before any start.
              e.controlOption(h, optionNamed(e, h, "page-loaded"), SANE_ACTION_GET_VALUE, &loaded, nullptr);
              CHILD_CHECK(child, loaded == SANE_TRUE);
              for (int sheet = 0; sheet < 2; ++sheet) {
                CHILD_CHECK(child, e.start(h) == SANE_STATUS_GOOD);
                SANE_Parameters p{};
                e.getParameters(h, &p);
                // Gray at depth 8 is one byte per pixel, so bytes_per_line equals pixels_per_line,
                // 425, over 550 lines.
                CHILD_CHECK(child, p.format == SANE_FRAME_GRAY && p.depth == 8 && p.lines == 550 &&
                                       p.pixels_per_line == 425 && p.bytes_per_line == 425);
                // A select-driven front end finds the page ready, and the descriptor
                // closed once the page has been read.
                SANE_Int fd = -1;
                CHILD_CHECK(child, e.getSelectFd(h, &fd) == SANE_STATUS_GOOD && fd >= 0);
                pollfd ready{fd, POLLIN, 0};
                // A zero timeout: since start has already scanned the sheet, the descriptor must
                // be readable at once.
                CHILD_CHECK(child, poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN));
                std::size_t bytes = 0;
                CHILD_CHECK(child, readPage(e, h, bytes) == SANE_STATUS_EOF);
                CHILD_CHECK(child, bytes == 425u * 550u);
                // F_GETFD returning -1 shows the descriptor is no longer open in this process.
                CHILD_CHECK(child, fcntl(fd, F_GETFD) == -1);
              }
              // With both sheets used, start reports NO_DOCS and page-loaded turns false.
              CHILD_CHECK(child, e.start(h) == SANE_STATUS_NO_DOCS);
              e.controlOption(h, optionNamed(e, h, "page-loaded"), SANE_ACTION_GET_VALUE, &loaded, nullptr);
              CHILD_CHECK(child, loaded == SANE_FALSE);
              e.close(h);
              e.exit();
            }),
            "");
}

// A signal handler receives only the signal number, so the entries and handle it cancels are kept
// in these globals.
const Entries* signalled = nullptr;
SANE_Handle signalledHandle = nullptr;
void cancelOnSignal(int) { signalled->cancel(signalledHandle); }

// A cancel from a signal handler while sane_start scans the sheet stops the scan at
// its next block, gives the ports back, and the next sheet scans; one while a scanned
// page is read drops the page.
TEST_F(Backend, CancelFromASignalHandlerStopsTheScanAndTheNextSheetScans) {
  EXPECT_EQ(inChild({{"Q480X_SIM_SHEETS", "3"}}, [](Child& child) {
              const Entries e = load();
              SANE_Handle h = openSmallPage(e, child);
              if (!h) return;
              // 600 dpi makes start scan long enough for the 300 ms alarm to fire during it.
              CHILD_CHECK(child, setWord(e, h, optionNamed(e, h, "resolution"), 600) == SANE_STATUS_GOOD);
              signalled = &e;
              signalledHandle = h;
              signal(SIGALRM, cancelOnSignal);
              // The zero interval makes the timer fire once, 0 s and 300'000 µs from now.
              const itimerval soon{{0, 0}, {0, 300'000}};
              setitimer(ITIMER_REAL, &soon, nullptr);
              const auto begun = std::chrono::steady_clock::now();
              CHILD_CHECK(child, e.start(h) == SANE_STATUS_CANCELLED);
              // The 20 s bound checks that start returns soon after the cancel rather than
              // finishing the sheet.
              CHILD_CHECK(child, std::chrono::steady_clock::now() - begun < std::chrono::seconds(20));
              CHILD_CHECK(child, anotherProcessCanClaim("LPT1"));
              SANE_Byte byte = 0;
              SANE_Int length = 1;
              // After a cancelled start, read reports INVAL and sets length to 0.
              CHILD_CHECK(child, e.read(h, &byte, 1, &length) == SANE_STATUS_INVAL);
              CHILD_CHECK(child, length == 0);

              // The second sheet is scanned at 50 dpi again.
              CHILD_CHECK(child, setWord(e, h, optionNamed(e, h, "resolution"), 50) == SANE_STATUS_GOOD);
              CHILD_CHECK(child, e.start(h) == SANE_STATUS_GOOD);
              CHILD_CHECK(child, anotherProcessCanClaim("LPT1"));  // the sheet is scanned and out
              std::size_t bytes = 0;
              // Stops after 50'000 bytes with the page still partly unread.
              CHILD_CHECK(child, readPage(e, h, bytes, 50'000) == SANE_STATUS_GOOD);
              // raise runs cancelOnSignal before it returns, so the cancel lands between two
              // reads.
              raise(SIGALRM);
              CHILD_CHECK(child, e.read(h, &byte, 1, &length) == SANE_STATUS_CANCELLED);
              // The third sheet still scans to a full 425 × 550 page.
              CHILD_CHECK(child, e.start(h) == SANE_STATUS_GOOD);
              CHILD_CHECK(child, readPage(e, h, bytes) == SANE_STATUS_EOF);
              CHILD_CHECK(child, bytes == 425u * 550u);
              e.cancel(h);
              e.close(h);
              e.exit();
            }),
            "");
}

// A jam before the page's first 20 lines and one after: sane_start reports it, as it
// scans the whole sheet.
TEST_F(Backend, AfterAJamTheNextSheetScans) {
  // Each fault setting runs in its own child. start reports JAMMED, and the next start scans the
  // second sheet to EOF.
  for (const char* jam : {"jam:10", "jam:900"}) {
    EXPECT_EQ(inChild({{"Q480X_SIM_SHEETS", "2"}, {"Q480X_SIM_FAULT", jam}}, [](Child& child) {
                const Entries e = load();
                SANE_Handle h = openSmallPage(e, child);
                if (!h) return;
                CHILD_CHECK(child, e.start(h) == SANE_STATUS_JAMMED);
                std::size_t bytes = 0;
                CHILD_CHECK(child, e.start(h) == SANE_STATUS_GOOD);
                CHILD_CHECK(child, readPage(e, h, bytes) == SANE_STATUS_EOF);
                e.close(h);
                e.exit();
              }),
              "")
        << jam;
  }
}

// Every option at its limits and past them, a reversed area, and calls in the wrong
// order: each answers a SANE status, and a page scanned afterwards has the size its
// parameters promise.
TEST_F(Backend, BadInputAnswersAStatusAndTheScannerStillScans) {
  EXPECT_EQ(inChild({{"Q480X_SIM_SHEETS", "3"}}, [](Child& child) {
              const Entries e = load();
              SANE_Handle h = nullptr;
              SANE_Byte byte = 0;
              // length starts at 7 so the check below shows read setting it to 0.
              SANE_Int length = 7;
              CHILD_CHECK(child, e.init(nullptr, nullptr) == SANE_STATUS_GOOD);
              CHILD_CHECK(child, e.open("sim", &h) == SANE_STATUS_GOOD);
              if (!h) return;
              CHILD_CHECK(child, e.read(h, &byte, 1, &length) == SANE_STATUS_INVAL);  // before any start
              CHILD_CHECK(child, length == 0);
              // A null parameters pointer is refused with INVAL.
              CHILD_CHECK(child, e.getParameters(h, nullptr) == SANE_STATUS_INVAL);
              // Option numbers below zero, far past the last option and at INT32_MIN are all
              // refused.
              for (const int option : {-1, 1000, INT32_MIN})
                CHILD_CHECK(child, e.controlOption(h, option, SANE_ACTION_GET_VALUE, &length, nullptr) ==
                                       SANE_STATUS_INVAL);
              auto* describe = reinterpret_cast<decltype(&sane_get_option_descriptor)>(
                  dlsym(e.handle, "sane_q480x_get_option_descriptor"));
              for (int i = 1; const SANE_Option_Descriptor* d = describe(h, i); ++i) {
                // A null value pointer, or SET_AUTO, must not give GOOD for any option.
                CHILD_CHECK(child, e.controlOption(h, i, SANE_ACTION_GET_VALUE, nullptr, nullptr) != SANE_STATUS_GOOD);
                CHILD_CHECK(child, e.controlOption(h, i, SANE_ACTION_SET_AUTO, nullptr, nullptr) != SANE_STATUS_GOOD);
                if (d->type == SANE_TYPE_STRING) {
                  // The string is ten bytes longer than the descriptor's size.
                  std::string tooLong(static_cast<std::size_t>(d->size) + 10, 'x');
                  // An empty string must be refused unless the option is inactive.
                  CHILD_CHECK(child, setString(e, h, i, "") == SANE_STATUS_INVAL || !SANE_OPTION_IS_ACTIVE(d->cap));
                  CHILD_CHECK(child, setString(e, h, i, tooLong.c_str()) != SANE_STATUS_GOOD);
                } else if (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED || d->type == SANE_TYPE_BOOL) {
                  // These values are set for their effect only: the statuses are ignored, and the
                  // scanner must still work afterwards.
                  for (const SANE_Word value : {INT32_MIN, -1, 0, 1, 2, 1201, INT32_MAX}) {
                    SANE_Word word = value;
                    e.controlOption(h, i, SANE_ACTION_SET_VALUE, &word, nullptr);
                  }
                }
              }
              // Corners the wrong way round at the lowest resolution, a strip one pixel high.
              setString(e, h, optionNamed(e, h, "mode"), "Gray");
              setWord(e, h, optionNamed(e, h, "preview"), SANE_FALSE);
              setWord(e, h, optionNamed(e, h, "resolution"), 50);
              // tl-x lies right of br-x, and tl-y equals br-y.
              setWord(e, h, optionNamed(e, h, "tl-x"), SANE_FIX(200.0));
              setWord(e, h, optionNamed(e, h, "br-x"), SANE_FIX(-5.0));
              setWord(e, h, optionNamed(e, h, "tl-y"), SANE_FIX(30.0));
              setWord(e, h, optionNamed(e, h, "br-y"), SANE_FIX(30.0));
              for (int sheet = 0; sheet < 2; ++sheet) {  // sane_start twice: the next sheet
                CHILD_CHECK(child, e.start(h) == SANE_STATUS_GOOD);
                // Options can't change while a page is open; the call answers DEVICE_BUSY.
                CHILD_CHECK(child, setWord(e, h, optionNamed(e, h, "resolution"), 100) == SANE_STATUS_DEVICE_BUSY);
              }
              SANE_Parameters p{};
              CHILD_CHECK(child, e.getParameters(h, &p) == SANE_STATUS_GOOD);
              CHILD_CHECK(child, p.pixels_per_line >= 1 && p.lines >= 1);
              std::size_t bytes = 0;
              CHILD_CHECK(child, readPage(e, h, bytes) == SANE_STATUS_EOF);
              // The bytes read must match bytes_per_line × lines exactly, whatever the area was
              // clamped to.
              CHILD_CHECK(child, bytes == static_cast<std::size_t>(p.bytes_per_line) * static_cast<std::size_t>(p.lines));
              // A read after EOF reports EOF again, and a negative max_length reports INVAL.
              CHILD_CHECK(child, e.read(h, &byte, 1, &length) == SANE_STATUS_EOF);
              CHILD_CHECK(child, e.read(h, &byte, -1, &length) == SANE_STATUS_INVAL);
              // Repeated cancel and close must be tolerated. The start between them takes the
              // third sheet.
              e.cancel(h);
              e.cancel(h);
              CHILD_CHECK(child, e.start(h) == SANE_STATUS_GOOD);
              e.close(h);
              e.close(h);
              e.exit();
            }),
            "");
}

// The environment's variables, as "name=value".
std::vector<std::string> environmentNow() {
  std::vector<std::string> variables;
  // environ ends with a null pointer. The strings are copied so later changes show up in a
  // comparison.
  for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
  return variables;
}

// q480x.conf's choice of port service goes to the driver, never into the front end's
// environment: the virtual scanner is the device "sim"; real ports, on a machine whose
// kernel shows none (an empty device folder), offer no device.
TEST_F(Backend, TheConfigurationChoosesThePortServiceWithoutTouchingTheEnvironment) {
  // The pid in the name keeps concurrent runs from sharing the directories.
  const fs::path root = fs::path(testing::TempDir()) / ("q480x-choice-" + std::to_string(getpid()));
  // The device folder is left empty.
  fs::create_directories(root / "dev");
  for (const bool virtualScanner : {true, false}) {
    SCOPED_TRACE(virtualScanner ? "virtual-scanner on" : "virtual-scanner off");
    const fs::path config = root / (virtualScanner ? "on" : "off");
    fs::create_directories(config);
    std::ofstream(config / "q480x.conf") << "virtual-scanner " << (virtualScanner ? "on" : "off") << "\n";
    // SANE_CONFIG_DIR points at this case's q480x.conf, and PELVANE_DEVICE_DIR at the empty device
    // folder.
    const Environment environment{{"SANE_CONFIG_DIR", config.string()}, {"PELVANE_DEVICE_DIR", (root / "dev").string()}};
    EXPECT_EQ(inChild(environment, [virtualScanner](Child& child) {
                // Q480X_PORT_SERVICE is unset before the snapshot, so any value that appears
                // afterwards would have to come from the backend.
                unsetenv("Q480X_PORT_SERVICE");
                const std::vector<std::string> before = environmentNow();
                const Entries e = load();
                CHILD_CHECK(child, e.init(nullptr, nullptr) == SANE_STATUS_GOOD);
                const SANE_Device** devices = nullptr;
                CHILD_CHECK(child, e.getDevices(&devices, SANE_FALSE) == SANE_STATUS_GOOD);
                if (virtualScanner)
                  CHILD_CHECK(child, devices && devices[0] && std::string(devices[0]->name) == "sim" && !devices[1]);
                else
                  CHILD_CHECK(child, devices && !devices[0]);
                // The environment is compared after init and again after exit.
                CHILD_CHECK(child, environmentNow() == before);
                e.exit();
                CHILD_CHECK(child, environmentNow() == before);
              }),
              "");
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace sane_test
