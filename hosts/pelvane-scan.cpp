// pelvane-scan: a command-line host. It drives Pelvane through the exported SCAN_
// calls exactly as a document-management host does, and scans one page into a BMP
// file with an optional thumbnail.

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_profile.h"
#include "image_files.h"
#include "pelvane/pelvane.h"

namespace {

constexpr const char* kProgram = "pelvane-scan";
// Exit statuses main returns: 0 on success, 1 for a failed action, 2 for a command-line error or
// an out-of-range resolution, 3 when SCAN_ScanInit loads no driver.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoDriver = 3;

constexpr const char* kUsage =
    "Usage: pelvane-scan [OPTIONS] [OUTPUT.bmp]\n"
    "Scans one page through Pelvane into a BMP file.\n"
    "\n"
    "  -o, --output FILE       the page file (BMP); also the first plain argument\n"
    "  -t, --thumbnail FILE    the page's 100 x 100 thumbnail, PNG for .png, else BMP\n"
    "  -m, --mode MODE         gray, bw, halftone or color\n"
    "  -r, --resolution DPI    dots per inch, from 50 to the scanner's maximum\n"
    "  -a, --area AREA         letter, legal, a4, a5, b5, card, notepad1, notepad2,\n"
    "                          or TOP,LEFT,BOTTOM,RIGHT in hundredths of an inch\n"
    "      --calibrate         calibrate the scanner (a white sheet must be inserted)\n"
    "      --settings          open the settings window first (needs a display); its\n"
    "                          Start Scan goes on to scan into OUTPUT.bmp when named\n"
    "      --wizard            calibrate step by step in the calibration wizard (needs a display)\n"
    "      --model             print the scanner's model name\n"
    "      --firmware          print the scanner's firmware version\n"
    "      --host NAME         the host Pelvane serves: Quillet (default) or Larkspire\n"
    "  -h, --help              this text\n"
    "      --version           Pelvane's version\n"
    "\n"
    "Settings given here are kept in the host's profile, as a host's settings are.\n"
    "Environment: PELVANE_SYSTEM_DIR (profile and calibration), PELVANE_UI=qt|console\n"
    "(console unless set, or windows when --settings finds a display), Q480X_SIM_SHEET\n"
    "(the virtual scanner's sheet).\n";

struct Area {
  int top, left, bottom, right;
};

struct NamedArea {
  std::string_view name;
  Area area;
};

// The paper sizes a host offers, with the scan areas the scanner uses for them.
constexpr NamedArea kPaperSizes[] = {
    {"letter", {0, 0, 1100, 850}},    {"legal", {0, 0, 1400, 850}},      {"a4", {0, 10, 1150, 840}},
    {"a5", {0, 135, 830, 715}},       {"b5", {0, 65, 1010, 785}},        {"card", {0, 230, 220, 620}},
    {"notepad1", {0, 175, 400, 675}}, {"notepad2", {0, 225, 500, 625}},
};

struct NamedMode {
  std::string_view name;
  short mode;
};

// Both spellings of gray and of colour map to the same number passed to SCAN_SetScanMode.
constexpr NamedMode kModes[] = {{"gray", 1}, {"grey", 1}, {"bw", 2}, {"halftone", 3}, {"color", 4}, {"colour", 4}};

struct HostProfile {
  std::string_view host;
  std::string_view profile;
};

// Host names match ignoring case; the profile file name is looked up in Pelvane's settings
// directory.
constexpr HostProfile kHostProfiles[] = {{"Quillet", "Quillet.INI"}, {"Larkspire", "Larkspir.INI"}};

// Empty strings and unset optionals mean not given, so the scanner keeps what its profile loaded;
// when an option repeats, the last occurrence wins.
struct Options {
  std::string output;
  std::string thumbnail;
  std::optional<short> mode;
  std::optional<short> resolution;
  std::optional<Area> area;
  bool calibrate = false;
  bool wizard = false;
  bool model = false;
  bool firmware = false;
  bool settings = false;
  std::string host = "Quillet";
};

void fail(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Digits only, with no sign or spaces; at most six digits keeps the value below 1,000,000, so the
// int cannot overflow.
std::optional<int> parseNumber(std::string_view text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A paper name is tried first. Otherwise the text needs exactly four fields: the first three must
// end at a comma and the fourth must not, so "1,2,3" and "1,2,3,4,5" fail, as does an empty field
// such as "0,,10,10".
std::optional<Area> parseArea(std::string_view text) {
  for (const NamedArea& paper : kPaperSizes)
    if (sameIgnoringCase(paper.name, text)) return paper.area;
  int edges[4];
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',');
    if ((comma == std::string_view::npos) != (i == 3)) return std::nullopt;
    const std::optional<int> edge = parseNumber(text.substr(0, comma));
    if (!edge) return std::nullopt;
    edges[i] = *edge;
    if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
  // Bottom must exceed top and right exceed left: "0,0,1100,850" passes, "0,0,0,850" does not.
  if (edges[2] <= edges[0] || edges[3] <= edges[1]) return std::nullopt;
  return Area{edges[0], edges[1], edges[2], edges[3]};
}

std::optional<short> parseMode(std::string_view text) {
  for (const NamedMode& named : kModes)
    if (sameIgnoringCase(named.name, text)) return named.mode;
  return std::nullopt;
}

// Parses the command line; nullopt after printing why (or the help text or version).
std::optional<Options> parseOptions(int argc, char** argv, int& exitCode) {
  Options options;
  // Preset so every error return exits with the usage status; help and version reset it to 0.
  exitCode = kExitUsage;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Consumes the next argument by advancing i, so the loop never reads an option's value as an
    // option.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) {
        fail(std::string(arg) + " needs a value");
        return std::nullopt;
      }
      return std::string_view(argv[++i]);
    };
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      exitCode = 0;
      return std::nullopt;
    } else if (arg == "--calibrate") {
      options.calibrate = true;
    } else if (arg == "--settings") {
      options.settings = true;
    } else if (arg == "--wizard") {
      options.wizard = true;
    } else if (arg == "--model") {
      options.model = true;
    } else if (arg == "--version") {
      std::printf("%s %s\n", kProgram, PELVANE_VERSION);
      exitCode = 0;
      return std::nullopt;
    } else if (arg == "--firmware") {
      options.firmware = true;
    } else if (arg == "-o" || arg == "--output") {
      const auto v = value();
      if (!v) return std::nullopt;
      options.output = *v;
    } else if (arg == "-t" || arg == "--thumbnail") {
      const auto v = value();
      if (!v) return std::nullopt;
      options.thumbnail = *v;
    } else if (arg == "--host") {
      const auto v = value();
      if (!v) return std::nullopt;
      options.host = *v;
    } else if (arg == "-m" || arg == "--mode") {
      const auto v = value();
      if (!v) return std::nullopt;
      options.mode = parseMode(*v);
      if (!options.mode) {
        fail("unknown mode " + std::string(*v) + " (gray, bw, halftone or color)");
        return std::nullopt;
      }
    } else if (arg == "-r" || arg == "--resolution") {
      const auto v = value();
      if (!v) return std::nullopt;
      const std::optional<int> dpi = parseNumber(*v);
      if (!dpi || *dpi < 1 || *dpi > 32767) {
        fail("the resolution must be a number of dots per inch, not " + std::string(*v));
        return std::nullopt;
      }
      options.resolution = static_cast<short>(*dpi);
    } else if (arg == "-a" || arg == "--area") {
      const auto v = value();
      if (!v) return std::nullopt;
      options.area = parseArea(*v);
      if (!options.area) {
        fail("unknown area " + std::string(*v) + " (a paper size or TOP,LEFT,BOTTOM,RIGHT)");
        return std::nullopt;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      fail("unknown option " + std::string(arg) + " (see --help)");
      return std::nullopt;
    } else if (options.output.empty()) {
      options.output = arg;
    } else {
      fail("only one page file can be named");
      return std::nullopt;
    }
  }
  // Some action is required: a page file or one of the actions that need none.
  if (options.output.empty() && !options.calibrate && !options.wizard && !options.model && !options.firmware &&
      !options.settings) {
    fail("name the page file to scan into (see --help)");
    return std::nullopt;
  }
  if (!options.thumbnail.empty() && options.output.empty()) {
    fail("a thumbnail needs a page file to scan into");
    return std::nullopt;
  }
  return options;
}

std::optional<std::string_view> profileNameOf(std::string_view host) {
  for (const HostProfile& known : kHostProfiles)
    if (sameIgnoringCase(known.host, host)) return known.profile;
  return std::nullopt;
}

// The section of the settings set Pelvane loads at initialisation.
std::string currentSetSection(const pelvane_scan::HostProfile& profile) {
  // A missing or empty Current Setting falls back to Untitle, giving the section Untitle_SET; a
  // setting named Office gives Office_SET.
  const std::string name = profile.read("Scan Settings", "Current Setting").value_or("");
  return (name.empty() ? std::string("Untitle") : name) + "_SET";
}

// The host's profile holds the scan area; Pelvane reads it at initialisation.
bool storeArea(const Options& options) {
  // Runs before SCAN_ScanInit in main, so the area is on file when Pelvane reads the profile;
  // nothing is written when the host lookup, the directory or the load fails.
  const std::optional<std::string_view> profileName = profileNameOf(options.host);
  if (!profileName) {
    fail("--area needs the host Quillet or Larkspire, whose profile Pelvane reads");
    return false;
  }
  const std::filesystem::path directory = pelvane_scan::settingsDirectory();
  if (directory.empty()) {
    fail("--area needs PELVANE_SYSTEM_DIR or HOME to find the profile");
    return false;
  }
  pelvane_scan::HostProfile profile(directory / *profileName);
  if (!profile.load()) {
    fail("cannot read the profile " + profile.file().string());
    return false;
  }
  const std::string section = currentSetSection(profile);
  const Area& area = *options.area;
  // The four edges go into the current set's section as decimal text, replacing existing keys or
  // adding them.
  profile.write(section, "Top", std::to_string(area.top));
  profile.write(section, "Left", std::to_string(area.left));
  profile.write(section, "Bottom", std::to_string(area.bottom));
  profile.write(section, "Right", std::to_string(area.right));
  if (profile.save()) return true;
  fail("cannot write the profile " + profile.file().string());
  return false;
}

// Pelvane saves the settings at SCAN_ScanExit and cannot say when that fails; the
// host reads its profile back, so settings given here are never dropped unsaid.
bool settingsSaved(const Options& options, short mode, short resolution) {
  const std::optional<std::string_view> profileName = profileNameOf(options.host);
  const std::filesystem::path directory = pelvane_scan::settingsDirectory();
  // Without a known host or a settings directory nothing can be checked, so the settings count as
  // saved.
  if (!profileName || directory.empty()) return true;
  pelvane_scan::HostProfile profile(directory / *profileName);
  bool saved = profile.load();
  if (saved) {
    const std::string section = currentSetSection(profile);
    // Compares the profile's values, as decimal strings, with the mode and resolution read from
    // Pelvane just before SCAN_ScanExit; a missing key compares unequal.
    saved = profile.read(section, "scan mode") == std::to_string(mode) &&
            profile.read(section, "resolution") == std::to_string(resolution);
  }
  if (!saved) fail("the settings could not be saved in the profile " + profile.file().string());
  return saved;
}

std::string resultText(int result) {
  char text[160] = {};
  // A zero answer means there is no error text for this result, reported as done.
  if (SCAN_GetScanErrorString(result, text) == 0) return "done";
  // Line breaks become spaces so the message fits on one stderr line.
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

int printModel() {
  char model[100] = {};
  if (SCAN_GetModel(model, sizeof model) == 0) {
    fail("no scanner answers");
    return kExitFailed;
  }
  std::printf("%s\n", model);
  return 0;
}

int printFirmware() {
  char version[24] = {};
  // Success is judged only by whether the buffer received any text.
  SCAN_GetVersion(version);
  if (version[0] == '\0') {
    fail("no scanner answers");
    return kExitFailed;
  }
  std::printf("%s\n", version);
  return 0;
}

// The calibration the wizard runs once the white sheet is in, without its window.
int calibrate() {
  if (SCAN_CalibrateScanner() == 0) {
    fail("calibration failed (the reason is above); the previous calibration is kept");
    return kExitFailed;
  }
  std::fprintf(stderr, "%s: the scanner is calibrated\n", kProgram);
  return 0;
}

// The calibration wizard, as a host without a window of its own opens it.
int runWizard() {
  if (SCAN_DoCalibration(nullptr) == 0) {
    fail("the calibration wizard needs a display; calibrate with --calibrate instead");
    return kExitFailed;
  }
  return 0;
}

// The answers of SCAN_StartScan as results.
int startResult(int answer) {
  // Translates start answers into result codes that resultText can word: 0 becomes 1, -1 becomes
  // 8, anything else 0.
  switch (answer) {
    case 0: return 1;
    case -1: return 8;
    default: return 0;
  }
}

bool applySettings(const Options& options) {
  if (options.mode) SCAN_SetScanMode(*options.mode);
  if (options.resolution) {
    // Rejects a resolution outside the scanner's reported range before setting it; the step is
    // read but not checked, and a mode given alongside has already been set.
    short highest = 0, lowest = 0, step = 0;
    SCAN_ResolutionInfo(&highest, &lowest, &step);
    if (*options.resolution < lowest || *options.resolution > highest) {
      fail("the resolution must lie between " + std::to_string(lowest) + " and " + std::to_string(highest) + " dpi");
      return false;
    }
    SCAN_SetResolution(*options.resolution);
  }
  return true;
}

// Reads the BMP header's width at offset 18, height at 22 and bits per pixel at 28, all
// little-endian; a file shorter than 30 bytes prints nothing.
void describePage(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[30] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return;
  auto little = [&](int at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | header[at + i];
    return value;
  };
  std::printf("%s: %u x %u pixels, %u bits per pixel\n", file.c_str(), little(18, 4), little(22, 4), little(28, 2));
}

int scanPage(const Options& options) {
  if (!applySettings(options)) return kExitUsage;
  const int started = SCAN_StartScan(nullptr);
  // Only 1 means started; SCAN_EndScan still runs on failure before the message is printed.
  if (started != 1) {
    SCAN_EndScan();
    fail(resultText(startResult(started)));
    return kExitFailed;
  }
  // The buffer exists only when a thumbnail was asked for; a null pointer asks
  // SCAN_ScanOnePageToFile for no thumbnail.
  std::vector<RGBTRIPLE> thumbnail(options.thumbnail.empty() ? 0 : 100 * 100);
  const std::int32_t result =
      SCAN_ScanOnePageToFile(options.output.c_str(), thumbnail.empty() ? nullptr : thumbnail.data());
  SCAN_EndScan();
  // Results below 10 are error codes; larger ones pack the thumbnail height in the high 16 bits
  // and the width in the low 16, so 100 x 100 arrives as 6,553,700.
  if (result < 10) {
    fail(resultText(result));
    return kExitFailed;
  }
  describePage(options.output);
  if (!thumbnail.empty()) {
    // The file is written as PNG or BMP according to its extension, always at 100 x 100 whatever
    // the packed size says.
    if (!pelvane_scan::writeThumbnail(options.thumbnail, thumbnail)) {
      fail("cannot write the thumbnail " + options.thumbnail);
      return kExitFailed;
    }
    std::printf("%s: thumbnail of %d x %d pixels\n", options.thumbnail.c_str(), result & 0xFFFF, result >> 16);
  }
  return 0;
}

// End codes of the settings sheet from this on mean Start Scan.
constexpr short kStartScanCodes = 1000;

int run(const Options& options) {
  if (options.settings) {
    const short code = SCAN_ShowPropertyPage(nullptr, 0);
    std::printf("settings: end code %d\n", code);
    // Closing the sheet with a code below 1000 ends the run with status 0, skipping the other
    // actions and the scan.
    if (code < kStartScanCodes) return 0;
    if (options.output.empty()) {
      fail("name the page file to scan into (see --help)");
      return kExitUsage;
    }
  }
  // Actions run in this order, and the first nonzero status stops the rest, including the scan.
  if (options.model)
    if (const int status = printModel()) return status;
  if (options.firmware)
    if (const int status = printFirmware()) return status;
  if (options.calibrate)
    if (const int status = calibrate()) return status;
  if (options.wizard)
    if (const int status = runWizard()) return status;
  return options.output.empty() ? 0 : scanPage(options);
}

}  // namespace

int main(int argc, char** argv) {
  // Under a file-size limit a write fails instead of killing the program: the
  // page ends with a disk error and an older page of its name stays.
  std::signal(SIGXFSZ, SIG_IGN);
  int exitCode = 0;
  const std::optional<Options> options = parseOptions(argc, argv, exitCode);
  if (!options) return exitCode;
  // A terminal program: progress on the terminal unless a window is asked for (the
  // settings sheet and the wizard are; Pelvane then shows them when a display is there).
  if (!options->settings && !options->wizard) setenv("PELVANE_UI", "console", 0);
  // The area must be in the profile before SCAN_ScanInit reads it; a failure here ends the run
  // before Pelvane is initialised.
  if (options->area && !storeArea(*options)) return kExitFailed;

  const int ready = SCAN_ScanInit(options->host.c_str());
  // SCAN_ScanExit below runs even when no driver loaded.
  const int status = ready ? run(*options) : kExitNoDriver;
  if (!ready) fail("no model driver could be loaded");
  // Mode and resolution are read before SCAN_ScanExit saves the settings, so settingsSaved can
  // compare them with the profile afterwards.
  const short mode = SCAN_GetScanMode();
  const short resolution = SCAN_GetResolution();
  SCAN_ScanExit();
  // Checked only when a mode or resolution was given; a failed check turns success into status 1
  // but keeps an earlier failure status.
  if (ready && (options->mode || options->resolution) && !settingsSaved(*options, mode, resolution)) {
    return status == 0 ? kExitFailed : status;
  }
  return status;
}
