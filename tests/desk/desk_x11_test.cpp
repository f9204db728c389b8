// pelvane-desk on a real X server, driven by key presses as a person drives it:
// scan the feeder's stack, turn the last page, export the document. The test
// starts its own Xvfb and presses keys with xdotool; it skips where they are missing
// or no server starts.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The thumbnail file grows by this many bytes per scanned page, so its size gives the page count.
constexpr int kRecordLength = 30260;  // one thumbnail record

// The shell's `command -v` exits with 0 only when the program is found on PATH.
bool haveProgram(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Forks a child and execs `arguments[0]` with the whole list as argv. The strings stay alive in
// the child until exec. If exec fails, the child exits with 127. The parent gets the pid, or -1 if
// fork failed.
pid_t start(const std::vector<std::string>& arguments) {
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// Polls every 100 ms until `limit` has passed. The condition is checked once more after the
// deadline, so a condition met during the last sleep still counts.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return condition();
}

// Exit status of a child that ends within `limit`, else -1 (and it is killed).
int finish(pid_t child, std::chrono::seconds limit) {
  int status = 0;
  const bool ended = waitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, limit);
  if (!ended) {
    // The child is reaped after the kill so that it does not remain as a zombie.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
  }
  // A child ended by a signal also yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Width and height from a BMP file's header; zeros when it cannot be read.
std::pair<std::int32_t, std::int32_t> bmpSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char header[26] = {};
  if (!in.read(header, sizeof header)) return {0, 0};
  std::int32_t width = 0, height = 0;
  // BMP keeps the width at byte 18 and the height at byte 22. A negative height marks rows stored
  // top-down, so the absolute value is taken.
  std::memcpy(&width, header + 18, 4);
  std::memcpy(&height, header + 22, 4);
  return {width, std::abs(height)};
}

// Returns one width and height for each `/MediaBox` with origin 0 0, in file order. The result is
// empty when the file is missing or has no such box.
std::vector<std::pair<double, double>> pdfPageSizes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const std::regex mediaBox(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
  std::vector<std::pair<double, double>> pages;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), mediaBox); it != std::sregex_iterator(); ++it)
    pages.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return pages;
}

class DeskOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveProgram("Xvfb") || !haveProgram("xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs both)";
    root_ = fs::temp_directory_path() / ("desk-x11-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "system");
    // Derives a display number from the pid, in the range 70 to 269, so that parallel runs pick
    // different displays.
    const int number = 70 + getpid() % 200;
    display_ = ":" + std::to_string(number);
    server_ = start({"Xvfb", display_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    // The server counts as started once its socket file for that display appears.
    if (!waitFor([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); }, 10s))
      GTEST_SKIP() << "Xvfb did not start on " << display_;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("PELVANE_SYSTEM_DIR", (root_ / "system").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    // Cleared so that the desk started later inherits neither value.
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("PELVANE_UI");
  }
  void TearDown() override {
    // A desk still running after one second is killed. The server gets SIGTERM and is killed if it
    // has not ended within five seconds.
    if (desk_ > 0) finish(desk_, 1s);
    if (server_ > 0) {
      kill(server_, SIGTERM);
      finish(server_, 5s);
    }
    fs::remove_all(root_);
  }

  // xdotool with the arguments; its output.
  std::string xdotool(const std::string& arguments) {
    // `timeout` bounds each call to 20 seconds. The result is empty when xdotool fails or prints
    // nothing.
    const std::string command = "timeout 20 xdotool " + arguments + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
      pclose(pipe);
    }
    return output;
  }

  fs::path root_;
  std::string display_;
  pid_t server_ = -1;
  pid_t desk_ = -1;
};

TEST_F(DeskOnX, ScanTurnAndExportFromTheKeyboard) {
  // Small gray pages keep it quick; the settings go into the host's profile.
  const std::string settings = "Q480X_SIM_SHEETS=1 PELVANE_UI=console \"" PELVANE_SCAN_PROGRAM
                               "\" --mode gray --resolution 50 \"" +
                               (root_ / "first.bmp").string() + "\" >/dev/null 2>&1";
  // Runs the scan program once with one sheet, so that gray mode at resolution 50 is stored before
  // the desk starts.
  ASSERT_EQ(std::system(settings.c_str()), 0);
  // The desk itself then scans a stack of two sheets.
  setenv("Q480X_SIM_SHEETS", "2", 1);
  const fs::path folder = root_ / "letters.dc";
  desk_ = start({PELVANE_DESK_PROGRAM, folder.string()});
  // `--sync` waits for a window with this title. The first output line is its id.
  const std::string window = xdotool("search --sync --name 'letters — Pelvane Desk'");
  ASSERT_FALSE(window.empty()) << "the desk's window did not appear";
  const std::string id = window.substr(0, window.find('\n'));
  // No window manager gives the window the keyboard, so the test does.
  const std::string focus = "windowfocus --sync " + id;
  xdotool(focus);

  xdotool("key ctrl+Return");
  const fs::path thumbnails = root_ / "letters.tl";
  // Exactly two records means both sheets were scanned.
  ASSERT_TRUE(waitFor([&] { return fs::exists(thumbnails) && fs::file_size(thumbnails) == 2u * kRecordLength; }, 60s))
      << "two pages were scanned";
  const fs::path last = folder / "page-0002.bmp";
  const std::pair<std::int32_t, std::int32_t> upright = bmpSize(last);
  ASSERT_GT(upright.second, upright.first) << "a Letter page stands upright";

  xdotool(focus);
  xdotool("key ctrl+r");
  // Turning the page swaps its width and height; for example, 425×550 becomes 550×425.
  EXPECT_TRUE(waitFor([&] { return bmpSize(last) == std::make_pair(upright.second, upright.first); }, 20s)) << "the last page turned";

  xdotool("key ctrl+e");
  const std::string dialog = xdotool("search --sync --name 'Export Document'");
  ASSERT_FALSE(dialog.empty()) << "the export dialog opened";
  xdotool("windowfocus --sync " + dialog.substr(0, dialog.find('\n')));
  xdotool("key Return");
  const fs::path pdf = root_ / "letters.pdf";
  // Polls until two MediaBoxes appear, which also covers a PDF that is still being written.
  ASSERT_TRUE(waitFor([&] { return pdfPageSizes(pdf).size() == 2u; }, 20s)) << "the PDF has both pages";
  const auto pages = pdfPageSizes(pdf);
  EXPECT_LT(pages[0].first, pages[0].second) << "the first page is upright";
  EXPECT_GT(pages[1].first, pages[1].second) << "the turned page lies on its side";

  xdotool(focus);
  xdotool("key ctrl+q");
  // Ctrl+Q should end the desk with status 0. Resetting `desk_` stops TearDown from waiting on the
  // process again.
  EXPECT_EQ(finish(desk_, 10s), 0);
  desk_ = -1;
}

}  // namespace
