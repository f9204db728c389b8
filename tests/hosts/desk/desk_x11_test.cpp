// pelvane-desk on a real X server, driven by key presses as a person drives it:
// scan the feeder's stack, turn the last page, export the document; and given
// files as a file manager drops them. The test starts its own Xvfb and presses
// keys with xdotool; it skips where they are missing or no server starts.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/bmp_writer.h"
#include "tests/support/temporary_dir.h"

// Last: Xlib's macros would change the names above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRecordLength = 30260;  // one thumbnail record

bool haveProgram(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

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
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Width and height from a BMP file's header; zeros when it cannot be read.
std::pair<std::int32_t, std::int32_t> bmpSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char header[26] = {};
  if (!in.read(header, sizeof header)) return {0, 0};
  std::int32_t width = 0, height = 0;
  std::memcpy(&width, header + 18, 4);
  std::memcpy(&height, header + 22, 4);
  return {width, std::abs(height)};
}

std::vector<std::pair<double, double>> pdfPageSizes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const std::regex mediaBox(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
  std::vector<std::pair<double, double>> pages;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), mediaBox); it != std::sregex_iterator(); ++it)
    pages.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return pages;
}

// Asks a window to close as a window manager's close button does.
void closeWindow(const std::string& display, const std::string& id) {
  Display* connection = XOpenDisplay(display.c_str());
  ASSERT_NE(connection, nullptr);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = std::stoul(id);
  close.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(connection, close.xclient.window, False, NoEventMask, &close);
  XCloseDisplay(connection);
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The page names in a thumbnail file, in its order.
std::vector<std::string> recordNames(const fs::path& thumbnails) {
  std::ifstream in(thumbnails, std::ios::binary);
  std::vector<std::string> names;
  std::vector<char> record(kRecordLength);
  while (in.read(record.data(), kRecordLength)) names.emplace_back(record.data());
  return names;
}

class DeskOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveProgram("Xvfb") || !haveProgram("xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs both)";
    scratch_.emplace("pelvane-desk-x11");
    root_ = scratch_->path();
    fs::create_directories(root_ / "system");
    const int number = 70 + getpid() % 200;
    display_ = ":" + std::to_string(number);
    server_ = start({"Xvfb", display_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    if (!waitFor([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); }, 10s))
      GTEST_SKIP() << "Xvfb did not start on " << display_;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("PELVANE_SYSTEM_DIR", (root_ / "system").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("PELVANE_UI");
  }
  void TearDown() override {
    if (desk_ > 0) finish(desk_, 1s);
    if (server_ > 0) {
      kill(server_, SIGTERM);
      finish(server_, 5s);
    }
    scratch_.reset();
  }

  // xdotool with the arguments; its output.
  std::string xdotool(const std::string& arguments) {
    const std::string command = "timeout 20 xdotool " + arguments + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
      pclose(pipe);
    }
    return output;
  }

  // Starts the desk on a new document and gives its window the keyboard; answers
  // the window's id.
  std::string startDesk(const fs::path& folder, const std::string& title) {
    desk_ = start({PELVANE_DESK_PROGRAM, folder.string()});
    const std::string window = firstLine(xdotool("search --sync --name '" + title + " — Pelvane Desk'"));
    // No window manager gives the window the keyboard, so the test does.
    if (!window.empty()) xdotool("windowfocus --sync " + window);
    return window;
  }

  // Starts the desk with no folder named; answers its window's id once it shows.
  std::string startDeskWithoutFolder() {
    desk_ = start({PELVANE_DESK_PROGRAM});
    const std::string window = firstLine(xdotool("search --sync --onlyvisible --classname pelvane-desk"));
    if (!window.empty()) xdotool("windowfocus --sync " + window);
    return window;
  }

  void quitDesk() {
    xdotool("key ctrl+q");
    EXPECT_EQ(finish(desk_, 10s), 0);
    desk_ = -1;
  }

  // Starts the desk on letters.dc with three sheets in the feeder and starts their
  // scan; answers the window's id.
  std::string scanThreeSheets() {
    scanSmallGrayPages();
    setenv("Q480X_SIM_SHEETS", "3", 1);
    const std::string window = startDesk(root_ / "letters.dc", "letters");
    if (!window.empty()) xdotool("key ctrl+Return");
    return window;
  }

  // Starts the desk on letters.dc and scans two sheets into it; answers the
  // window's id once both are in and the scanning dialog has closed, or nothing.
  std::string deskWithTwoScannedPages() {
    scanSmallGrayPages();
    setenv("Q480X_SIM_SHEETS", "2", 1);
    const std::string window = startDesk(root_ / "letters.dc", "letters");
    if (window.empty()) return {};
    xdotool("key ctrl+Return");
    const bool scanned = waitFor([&] { return recordNames(root_ / "letters.tl").size() == 2u; }, 60s) &&
                         waitFor([&] { return xdotool("search --onlyvisible --name '^Scanning'").empty(); }, 20s);
    return scanned ? window : std::string();
  }

  // Sets the scan to small gray pages, kept in the host's profile.
  void scanSmallGrayPages() {
    const std::string settings = "Q480X_SIM_SHEETS=1 PELVANE_UI=console \"" PELVANE_SCAN_PROGRAM
                                 "\" --mode gray --resolution 50 \"" +
                                 (root_ / "first.bmp").string() + "\" >/dev/null 2>&1";
    ASSERT_EQ(std::system(settings.c_str()), 0);
  }

  std::optional<pelvane::test::TemporaryDir> scratch_;
  fs::path root_;
  std::string display_;
  pid_t server_ = -1;
  pid_t desk_ = -1;
};

TEST_F(DeskOnX, ScanTurnAndExportFromTheKeyboard) {
  scanSmallGrayPages();
  setenv("Q480X_SIM_SHEETS", "2", 1);
  const fs::path folder = root_ / "letters.dc";
  const std::string window = startDesk(folder, "letters");
  ASSERT_FALSE(window.empty()) << "the desk's window did not appear";
  const std::string focus = "windowfocus --sync " + window;

  xdotool("key ctrl+Return");
  const fs::path thumbnails = root_ / "letters.tl";
  ASSERT_TRUE(waitFor([&] { return fs::exists(thumbnails) && fs::file_size(thumbnails) == 2u * kRecordLength; }, 60s))
      << "two pages were scanned";
  const fs::path last = folder / "page-0002.bmp";
  const std::pair<std::int32_t, std::int32_t> upright = bmpSize(last);
  ASSERT_GT(upright.second, upright.first) << "a Letter page stands upright";

  xdotool(focus);
  xdotool("key ctrl+r");
  EXPECT_TRUE(waitFor([&] { return bmpSize(last) == std::make_pair(upright.second, upright.first); }, 20s)) << "the last page turned";

  xdotool("key ctrl+e");
  const std::string dialog = xdotool("search --sync --name 'Export Document'");
  ASSERT_FALSE(dialog.empty()) << "the export dialog opened";
  xdotool("windowfocus --sync " + dialog.substr(0, dialog.find('\n')));
  xdotool("key Return");
  const fs::path pdf = root_ / "letters.pdf";
  ASSERT_TRUE(waitFor([&] { return pdfPageSizes(pdf).size() == 2u; }, 20s)) << "the PDF has both pages";
  const auto pages = pdfPageSizes(pdf);
  EXPECT_LT(pages[0].first, pages[0].second) << "the first page is upright";
  EXPECT_GT(pages[1].first, pages[1].second) << "the turned page lies on its side";

  xdotool(focus);
  xdotool("key ctrl+q");
  EXPECT_EQ(finish(desk_, 10s), 0);
  desk_ = -1;
}

// Pages and records of a document: how many page files, how many records.
std::pair<std::size_t, std::uintmax_t> pagesAndRecords(const fs::path& folder, const fs::path& thumbnails) {
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".bmp") ++files;
  return {files, fs::exists(thumbnails) ? fs::file_size(thumbnails) / kRecordLength : 0};
}

TEST_F(DeskOnX, ClosingDuringAScanStopsAfterThePageAndKeepsEveryPage) {
  const fs::path folder = root_ / "letters.dc";
  const fs::path thumbnails = root_ / "letters.tl";
  const std::string window = scanThreeSheets();
  ASSERT_FALSE(window.empty()) << "the desk's window did not appear";
  ASSERT_TRUE(waitFor([&] { return fs::exists(thumbnails) && fs::file_size(thumbnails) >= kRecordLength; }, 60s))
      << "the first page was scanned";
  // Close the window while the second sheet goes through.
  ASSERT_FALSE(xdotool("search --sync --onlyvisible --name '^Scanning'").empty());
  closeWindow(display_, window);
  const std::string question = firstLine(xdotool("search --sync --onlyvisible --name '^Pelvane Desk$'"));
  ASSERT_FALSE(question.empty()) << "the desk asks before it closes";
  xdotool("windowfocus --sync " + question);
  xdotool("key Return");
  EXPECT_EQ(finish(desk_, 60s), 0) << "the desk closes cleanly once the page is in";
  desk_ = -1;
  const auto [files, records] = pagesAndRecords(folder, thumbnails);
  EXPECT_GE(records, 2u) << "the page being scanned when the window closed is kept";
  EXPECT_LT(records, 3u) << "the scan stopped after that page";
  EXPECT_EQ(files, records) << "every page file has its record";
}

// The middle of the thumbnail at `place` (from 0) in the strip, in the window.
std::string thumbnailAt(int place) {
  constexpr int kFirstX = 60, kFirstY = 100, kPitch = 124;  // the strip's grid below the tool bar
  return std::to_string(kFirstX) + " " + std::to_string(kFirstY + place * kPitch);
}

TEST_F(DeskOnX, DraggingThumbnailsOntoAnotherMovesThosePagesToItsPlace) {
  const fs::path folder = root_ / "letters.dc";
  const fs::path thumbnails = root_ / "letters.tl";
  const std::string window = scanThreeSheets();
  ASSERT_FALSE(window.empty()) << "the desk's window did not appear";
  ASSERT_TRUE(waitFor([&] { return recordNames(thumbnails).size() == 3u; }, 60s)) << "three pages were scanned";
  ASSERT_TRUE(waitFor([&] { return xdotool("search --onlyvisible --name '^Scanning'").empty(); }, 20s));
  const std::string at = "mousemove --window " + window + " ";
  // Press on a thumbnail, move in steps (a drag starts past a few pixels), release.
  const auto drag = [&](int from, int onto) {
    xdotool(at + thumbnailAt(from) + " mousedown 1");
    for (int step = 1; step <= 8; ++step)
      xdotool(at + "60 " + std::to_string(100 + from * 124 + (onto - from) * 124 * step / 8));
    xdotool("mouseup 1");
  };
  const auto fileOf = [&](const std::string& name) { return folder / name; };
  const auto contents = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };

  // The first page onto the last.
  xdotool(at + thumbnailAt(0) + " click 1");
  drag(0, 2);
  const std::vector<std::string> once = {"page-0002.bmp", "page-0003.bmp", "page-0001.bmp"};
  EXPECT_TRUE(waitFor([&] { return recordNames(thumbnails) == once; }, 10s)) << "the file holds the new order";
  // The window shows it: the moved page is the current one, the first place
  // holds the page that was second. A half turn of each tells which file it is.
  xdotool("windowfocus --sync " + window);
  const std::string moved = contents(fileOf("page-0001.bmp"));
  xdotool("key ctrl+shift+r");
  EXPECT_TRUE(waitFor([&] { return contents(fileOf("page-0001.bmp")) != moved; }, 10s)) << "the moved page is current";
  const std::string second = contents(fileOf("page-0002.bmp"));
  xdotool("key Home ctrl+shift+r");
  EXPECT_TRUE(waitFor([&] { return contents(fileOf("page-0002.bmp")) != second; }, 10s))
      << "the first place shows the page that was second";

  // The first two together onto the last: they keep their order behind it.
  xdotool(at + thumbnailAt(0) + " click 1");
  xdotool(at + thumbnailAt(1) + " keydown shift click 1 keyup shift");
  drag(1, 2);
  const std::vector<std::string> twice = {"page-0001.bmp", "page-0002.bmp", "page-0003.bmp"};
  EXPECT_TRUE(waitFor([&] { return recordNames(thumbnails) == twice; }, 10s)) << "both pages moved";

  xdotool("windowfocus --sync " + window);
  xdotool("key ctrl+q");
  EXPECT_EQ(finish(desk_, 10s), 0);
  desk_ = -1;
}

TEST_F(DeskOnX, CropToARectangleDraggedWithTheMouseAndUndoIt) {
  scanSmallGrayPages();
  setenv("Q480X_SIM_SHEETS", "1", 1);
  const fs::path folder = root_ / "letters.dc";
  const std::string window = startDesk(folder, "letters");
  ASSERT_FALSE(window.empty()) << "the desk's window did not appear";
  const std::string focus = "windowfocus --sync " + window;
  ASSERT_TRUE(waitFor([&] { return firstLine(xdotool("getwindowfocus")) == window; }, 20s)) << "the window has the keyboard";
  xdotool("key ctrl+Return");
  const fs::path page = folder / "page-0001.bmp";
  const fs::path thumbnails = root_ / "letters.tl";
  ASSERT_TRUE(waitFor([&] { return fs::exists(thumbnails) && fs::file_size(thumbnails) == kRecordLength; }, 60s));
  ASSERT_TRUE(waitFor([&] { return xdotool("search --onlyvisible --name '^Scanning'").empty(); }, 20s))
      << "the scanning dialog closed";
  const std::pair<std::int32_t, std::int32_t> scanned = bmpSize(page);

  // The page is fitted into the view right of the thumbnails, centred; a drag
  // across its middle keeps a part of it.
  xdotool(focus);
  xdotool("key ctrl+shift+x");
  const std::string geometry = xdotool("getwindowgeometry --shell " + window);
  const std::smatch size = [&] {
    std::smatch match;
    std::regex_search(geometry, match, std::regex(R"(WIDTH=(\d+)\s+HEIGHT=(\d+))"));
    return match;
  }();
  ASSERT_EQ(size.size(), 3u) << geometry;
  const int middleX = (std::stoi(size[1]) + 144) / 2, middleY = std::stoi(size[2]) / 2;
  xdotool("mousemove --window " + window + " " + std::to_string(middleX - 60) + " " + std::to_string(middleY - 80));
  xdotool("mousedown 1");
  xdotool("mousemove --window " + window + " " + std::to_string(middleX) + " " + std::to_string(middleY));
  xdotool("mousemove --window " + window + " " + std::to_string(middleX + 60) + " " + std::to_string(middleY + 80));
  xdotool("mouseup 1");
  ASSERT_TRUE(waitFor([&] { return bmpSize(page) != scanned; }, 20s)) << "the page was cropped";
  const std::pair<std::int32_t, std::int32_t> cropped = bmpSize(page);
  EXPECT_LT(cropped.first, scanned.first);
  EXPECT_LT(cropped.second, scanned.second);
  EXPECT_GT(cropped.first, 0);

  xdotool(focus);
  xdotool("key ctrl+z");
  EXPECT_TRUE(waitFor([&] { return bmpSize(page) == scanned; }, 20s)) << "Undo put the whole page back";

  xdotool("key ctrl+q");
  EXPECT_EQ(finish(desk_, 10s), 0);
  desk_ = -1;
}

// The bytes of a file, and of one thumbnail record.
std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), {}};
}
std::string recordBytes(const fs::path& thumbnails, int index) {
  return fileBytes(thumbnails).substr(static_cast<std::size_t>(index) * kRecordLength, kRecordLength);
}

// Files with the bytes each held when they were read.
using Contents = std::vector<std::pair<fs::path, std::string>>;
Contents contentsOf(const std::vector<fs::path>& files) {
  Contents contents;
  for (const fs::path& file : files) contents.emplace_back(file, fileBytes(file));
  return contents;
}
bool stillHold(const Contents& contents) {
  return std::all_of(contents.begin(), contents.end(),
                     [](const auto& file) { return fs::exists(file.first) && fileBytes(file.first) == file.second; });
}

TEST_F(DeskOnX, UndoAndRedoTakeBackAndRepeatTurnsCopiesAndMovesWhole) {
  const fs::path folder = root_ / "letters.dc";
  const fs::path thumbnails = root_ / "letters.tl";
  const std::string window = deskWithTwoScannedPages();
  ASSERT_FALSE(window.empty()) << "the desk's window did not appear or two pages were not scanned";
  const std::string focus = "windowfocus --sync " + window;
  xdotool(focus);

  // A turn of the last page, taken back and done again: each time the page file
  // and its thumbnail record are exactly one of the two versions.
  const fs::path last = folder / "page-0002.bmp";
  const std::string upright = fileBytes(last);
  const std::string uprightRecord = recordBytes(thumbnails, 1);
  xdotool("key ctrl+r");
  ASSERT_TRUE(waitFor([&] { return fileBytes(last) != upright; }, 20s)) << "the page turned";
  ASSERT_TRUE(waitFor([&] { return recordBytes(thumbnails, 1) != uprightRecord; }, 10s)) << "and its thumbnail";
  const std::string turned = fileBytes(last);
  const std::string turnedRecord = recordBytes(thumbnails, 1);
  xdotool("key ctrl+z");
  EXPECT_TRUE(waitFor([&] { return fileBytes(last) == upright; }, 20s)) << "Undo put the page back byte for byte";
  EXPECT_TRUE(waitFor([&] { return recordBytes(thumbnails, 1) == uprightRecord; }, 10s)) << "and its thumbnail";
  xdotool("key ctrl+shift+z");
  EXPECT_TRUE(waitFor([&] { return fileBytes(last) == turned; }, 20s)) << "Redo turned it again, byte for byte";
  EXPECT_TRUE(waitFor([&] { return recordBytes(thumbnails, 1) == turnedRecord; }, 10s));

  // A copy of the page: gone on Undo, back right after its page on Redo.
  xdotool("key ctrl+d");
  ASSERT_TRUE(waitFor([&] { return recordNames(thumbnails).size() == 3u; }, 20s)) << "the page was copied";
  const std::vector<std::string> withCopy = recordNames(thumbnails);
  EXPECT_EQ(fileBytes(folder / withCopy[2]), turned);
  xdotool("key ctrl+z");
  EXPECT_TRUE(waitFor([&] { return recordNames(thumbnails).size() == 2u; }, 20s)) << "Undo took the copy out";
  EXPECT_FALSE(fs::exists(folder / withCopy[2]));
  xdotool("key ctrl+shift+z");
  EXPECT_TRUE(waitFor([&] { return recordNames(thumbnails) == withCopy; }, 20s)) << "Redo put the copy back";
  EXPECT_EQ(fileBytes(folder / withCopy[2]), turned);

  // The first page moved later, back, and later again.
  xdotool("mousemove --window " + window + " " + thumbnailAt(0) + " click 1");
  xdotool("key ctrl+Down");
  const std::vector<std::string> moved = {withCopy[1], withCopy[0], withCopy[2]};
  ASSERT_TRUE(waitFor([&] { return recordNames(thumbnails) == moved; }, 20s)) << "the first page moved later";
  xdotool("key ctrl+z");
  EXPECT_TRUE(waitFor([&] { return recordNames(thumbnails) == withCopy; }, 20s)) << "Undo put it back";
  xdotool("key ctrl+shift+z");
  EXPECT_TRUE(waitFor([&] { return recordNames(thumbnails) == moved; }, 20s)) << "Redo moved it again";

  // Taking back all three leaves the document as scanned.
  xdotool("key ctrl+z ctrl+z ctrl+z");
  EXPECT_TRUE(waitFor(
      [&] {
        return recordNames(thumbnails).size() == 2u && fileBytes(last) == upright &&
               recordBytes(thumbnails, 1) == uprightRecord;
      },
      20s));

  xdotool("key ctrl+q");
  EXPECT_EQ(finish(desk_, 10s), 0);
  desk_ = -1;
}

// Open Recent in the File menu, chosen with the keyboard, opens a document used
// before; one gone from the disk is not offered; Close leaves the window empty.
TEST_F(DeskOnX, OpenRecentOpensADocumentUsedBeforeAndCloseClosesIt) {
  for (const char* earlier : {"older", "gone"}) {
    const std::string window = startDesk(root_ / (std::string(earlier) + ".dc"), earlier);
    ASSERT_FALSE(window.empty()) << earlier;
    xdotool("key ctrl+q");
    ASSERT_EQ(finish(desk_, 10s), 0);
    desk_ = -1;
  }
  fs::remove_all(root_ / "gone.dc");
  const std::string window = startDesk(root_ / "letters.dc", "letters");
  ASSERT_FALSE(window.empty());

  // Each key once the menu it opens is on the screen, as a person waits to see it.
  const auto shownWindows = [&] {
    const std::string found = xdotool("search --onlyvisible --classname pelvane-desk");
    return static_cast<int>(std::count(found.begin(), found.end(), '\n'));
  };
  const int before = shownWindows();
  xdotool("key alt+f");
  ASSERT_TRUE(waitFor([&] { return shownWindows() > before; }, 10s)) << "the File menu opened";
  xdotool("key r");
  ASSERT_TRUE(waitFor([&] { return shownWindows() > before + 1; }, 10s)) << "the Open Recent menu opened";
  xdotool("key 1");
  // Asked again and again: a search across windows that close under it (the
  // menus) can end early with nothing found.
  const auto titled = [&](const std::string& title) {
    return firstLine(xdotool("search --name '^" + title + "$'")) == window;
  };
  EXPECT_TRUE(waitFor([&] { return titled("older — Pelvane Desk"); }, 20s))
      << "the first recent document, the one still on the disk, opened in the window";

  xdotool("windowfocus --sync " + window);
  xdotool("key ctrl+w");
  EXPECT_TRUE(waitFor([&] { return titled("Pelvane Desk"); }, 20s)) << "Close left the window empty";

  xdotool("key ctrl+q");
  EXPECT_EQ(finish(desk_, 10s), 0);
  desk_ = -1;
}

// A small gray BMP of one level.
void writeGrayBmp(const fs::path& file, std::uint8_t level) {
  constexpr int kWidth = 40, kHeight = 30;  // rows of 40 bytes need no padding
  std::vector<std::uint32_t> grays(256);
  for (std::uint32_t i = 0; i < 256; ++i) grays[i] = i * 0x010101;
  std::vector<std::uint8_t> bytes = pelvane::bitmap::bmpHead({kWidth, kHeight, 8}, grays);
  bytes.resize(bytes.size() + kWidth * kHeight, level);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// One Scan is one step: Undo takes all its pages out, files and records, and Redo
// brings them back byte for byte. Pages imported together through the file
// dialog come and go together in the same way.
TEST_F(DeskOnX, UndoTakesAWholeScanOrImportOutAndRedoBringsItBackByteForByte) {
  const fs::path folder = root_ / "letters.dc";
  const fs::path thumbnails = root_ / "letters.tl";
  const std::string window = deskWithTwoScannedPages();
  ASSERT_FALSE(window.empty()) << "the desk's window did not appear or two pages were not scanned";
  const std::string focus = "windowfocus --sync " + window;
  const fs::path first = folder / "page-0001.bmp", second = folder / "page-0002.bmp";
  const Contents scanned = contentsOf({first, second, thumbnails});
  const auto asScanned = [&] { return stillHold(scanned); };

  xdotool(focus);
  xdotool("key ctrl+z");
  EXPECT_TRUE(waitFor([&] { return recordNames(thumbnails).empty(); }, 20s)) << "one Undo took both records out";
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  xdotool("key ctrl+shift+z");
  EXPECT_TRUE(waitFor(asScanned, 20s)) << "Redo brought both pages and records back byte for byte";

  writeGrayBmp(root_ / "dark.bmp", 40);
  writeGrayBmp(root_ / "light.bmp", 200);
  xdotool("key ctrl+i");
  const std::string dialog = firstLine(xdotool("search --sync --onlyvisible --name '^Import Pages'"));
  ASSERT_FALSE(dialog.empty()) << "the import dialog opened";
  xdotool("windowfocus --sync " + dialog);
  xdotool("type --delay 10 '\"" + (root_ / "dark.bmp").string() + "\" \"" + (root_ / "light.bmp").string() + "\"'");
  xdotool("key Return");
  ASSERT_TRUE(waitFor([&] { return recordNames(thumbnails).size() == 4u; }, 20s)) << "both pictures were imported";
  const std::vector<std::string> withImport = recordNames(thumbnails);
  const Contents imported = contentsOf({folder / withImport[2], folder / withImport[3], thumbnails});
  xdotool(focus);
  xdotool("key ctrl+z");
  EXPECT_TRUE(waitFor(asScanned, 20s)) << "one Undo took both imported pages out";
  xdotool("key ctrl+shift+z");
  EXPECT_TRUE(waitFor([&] { return stillHold(imported); }, 20s)) << "Redo brought them back byte for byte";
  quitDesk();
}

// Drops `files` at (x, y) of the screen as a file manager drops them: the XDND
// protocol from a window of our own, which hands the files over as text/uri-list.
// True once the window there has taken them.
bool dropFiles(const std::string& display, const std::string& target, int x, int y,
               const std::vector<fs::path>& files) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  const auto atom = [&](const char* name) { return XInternAtom(connection, name, False); };
  const Atom uriList = atom("text/uri-list"), selection = atom("XdndSelection");
  const Window to = std::stoul(target);
  const Window from = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(connection, selection, from, CurrentTime);
  const auto send = [&](const char* message, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = atom(message);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(from);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(connection, to, False, NoEventMask, &event);
    XFlush(connection);
  };
  std::string uris;
  for (const fs::path& file : files) uris += "file://" + file.string() + "\r\n";
  constexpr long kVersion = 5;
  send("XdndEnter", kVersion << 24, static_cast<long>(uriList), 0, 0);
  send("XdndPosition", 0, (static_cast<long>(x) << 16) | y, CurrentTime, static_cast<long>(atom("XdndActionCopy")));
  bool accepted = false, finished = false, dropped = false;
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!finished && std::chrono::steady_clock::now() < end) {
    if (!XPending(connection)) {
      std::this_thread::sleep_for(20ms);
      continue;
    }
    XEvent event;
    XNextEvent(connection, &event);
    if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus")) {
      accepted = (event.xclient.data.l[1] & 1) != 0;
      if (!accepted) break;
      if (!dropped) send("XdndDrop", 0, CurrentTime, 0, 0);
      dropped = true;
    } else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished")) {
      finished = true;
    } else if (event.type == SelectionRequest) {
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XEvent answer{};
      answer.xselection.type = SelectionNotify;
      answer.xselection.requestor = request.requestor;
      answer.xselection.selection = request.selection;
      answer.xselection.target = request.target;
      answer.xselection.time = request.time;
      answer.xselection.property = None;
      if (request.target == uriList) {
        XChangeProperty(connection, request.requestor, request.property, uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
        answer.xselection.property = request.property;
      }
      XSendEvent(connection, request.requestor, False, NoEventMask, &answer);
      XFlush(connection);
    }
  }
  if (!finished) send("XdndLeave", 0, 0, 0, 0);
  XDestroyWindow(connection, from);
  XCloseDisplay(connection);
  return accepted && finished;
}

// Pictures dropped from a file manager become pages, and one Undo takes all of
// them out; Redo brings them back byte for byte.
TEST_F(DeskOnX, FilesDroppedFromAFileManagerArePagesThatOneUndoTakesOut) {
  const fs::path folder = root_ / "letters.dc";
  const fs::path thumbnails = root_ / "letters.tl";
  const std::string window = startDesk(folder, "letters");
  ASSERT_FALSE(window.empty()) << "the desk's window did not appear";
  const fs::path dark = root_ / "dark.bmp", light = root_ / "light.bmp";
  writeGrayBmp(dark, 40);
  writeGrayBmp(light, 200);
  // The middle of the page view, right of the thumbnails.
  const std::string geometry = xdotool("getwindowgeometry --shell " + window);
  std::smatch place;
  ASSERT_TRUE(std::regex_search(geometry, place, std::regex(R"(X=(\d+)\s+Y=(\d+)\s+WIDTH=(\d+)\s+HEIGHT=(\d+))")))
      << geometry;
  const int x = std::stoi(place[1]) + (std::stoi(place[3]) + 144) / 2, y = std::stoi(place[2]) + std::stoi(place[4]) / 2;
  ASSERT_TRUE(dropFiles(display_, window, x, y, {dark, light})) << "the window took the files";
  ASSERT_TRUE(waitFor([&] { return recordNames(thumbnails).size() == 2u; }, 20s)) << "both became pages";
  const std::vector<std::string> pages = recordNames(thumbnails);
  const Contents dropped = contentsOf({folder / pages[0], folder / pages[1], thumbnails});
  const std::string& first = dropped[0].second;
  EXPECT_EQ(first.substr(first.size() - 1200), std::string(1200, '\x28')) << "the dark picture is the first page";

  xdotool("windowfocus --sync " + window);
  xdotool("key ctrl+z");
  EXPECT_TRUE(waitFor([&] { return recordNames(thumbnails).empty(); }, 20s)) << "one Undo took both pages out";
  EXPECT_FALSE(fs::exists(folder / pages[0]));
  EXPECT_FALSE(fs::exists(folder / pages[1]));
  xdotool("key ctrl+shift+z");
  EXPECT_TRUE(waitFor([&] { return stillHold(dropped); }, 20s)) << "Redo brought them back byte for byte";
  quitDesk();
}

// A start without a folder opens the document the desk quit with, and none once
// File › Close has closed it.
TEST_F(DeskOnX, AStartWithoutAFolderReopensTheLastDocumentUnlessItWasClosed) {
  ASSERT_FALSE(startDesk(root_ / "letters.dc", "letters").empty());
  quitDesk();
  const auto title = [&](const std::string& window) { return firstLine(xdotool("getwindowname " + window)); };

  std::string window = startDeskWithoutFolder();
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(title(window), "letters — Pelvane Desk") << "the document open at the last quit";
  xdotool("key ctrl+w");
  EXPECT_TRUE(waitFor([&] { return title(window) == "Pelvane Desk"; }, 20s)) << "Close left the window empty";
  quitDesk();

  window = startDeskWithoutFolder();
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(title(window), "Pelvane Desk") << "the closed document stays closed";
  quitDesk();
}

}  // namespace
