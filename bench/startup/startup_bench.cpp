// Starts a headless host again and again: a fresh process (no display, no PELVANE_UI)
// loads libpelvane.so.1, and in a second form also rotates a 1-bit Letter page at
// 300 dpi. Each form runs twice: as the host starts today, and with Qt Widgets loaded
// into the process first, as when libpelvane carried the windows inside and the loader
// brought Qt in with it. Prints the median wall time and the largest peak resident
// memory of each, and what the headless host saves.

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kRuns = 21;
constexpr const char* kQtWidgets = "libQt6Widgets.so.6";

struct HostForm {
  const char* name;
  bool withQt;
  bool rotates;
};

constexpr std::array kForms{
    HostForm{"load libpelvane, Qt inside (before)", true, false},
    HostForm{"load libpelvane, Qt as a plugin", false, false},
    HostForm{"load + rotate, Qt inside (before)", true, true},
    HostForm{"load + rotate, Qt as a plugin", false, true},
};

int rotatePage(void* pelvane, const std::string& page) {
  const auto writeNullBmp = reinterpret_cast<short (*)(const char*, short, short, int, int)>(
      dlsym(pelvane, "_Z12WriteNullBMPPKcssii"));
  const auto rotateLeft = reinterpret_cast<int (*)(const char*, void*)>(dlsym(pelvane, "_Z18DoRotateBmpFileL90PKcPv"));
  if (!writeNullBmp || !rotateLeft) return 3;
  if (writeNullBmp(page.c_str(), 1, 300, 2550, 3300) == 0) return 4;
  return rotateLeft(page.c_str(), nullptr) != 0 ? 0 : 5;
}

// The host's whole work; its exit status says whether it did it.
int hostWork(const HostForm& form, const std::string& page) {
  // The windows were inside then: nothing to load once Qt is there.
  if (form.withQt) setenv("PELVANE_UI", "console", 1);
  if (form.withQt && !dlopen(kQtWidgets, RTLD_NOW | RTLD_GLOBAL)) return 6;
  void* pelvane = dlopen(PELVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!pelvane) return 2;
  return form.rotates ? rotatePage(pelvane, page) : 0;
}

struct Run {
  double milliseconds = 0;
  double mebibytes = 0;
  bool done = false;
};

Run startHost(const char* self, std::size_t form, const std::string& page) {
  const std::string formNumber = std::to_string(form);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    // The rotation's console progress would bury the figures.
    if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    execl(self, self, "--host", formNumber.c_str(), page.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return {};
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return {took.count(), static_cast<double>(usage.ru_maxrss) / 1024.0, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

struct Figures {
  double milliseconds = 0;
  double mebibytes = 0;
};

// Forms run interleaved, so a machine that gets busier meanwhile weighs on all alike.
bool measure(const char* self, const std::string& page, std::array<Figures, kForms.size()>& figures) {
  std::array<std::vector<double>, kForms.size()> times;
  for (int i = 0; i < kRuns; ++i)
    for (std::size_t form = 0; form < kForms.size(); ++form) {
      const Run run = startHost(self, form, page);
      if (!run.done) {
        std::fprintf(stderr, "startup_bench: the host process failed (%s)\n", kForms[form].name);
        return false;
      }
      times[form].push_back(run.milliseconds);
      figures[form].mebibytes = std::max(figures[form].mebibytes, run.mebibytes);
    }
  for (std::size_t form = 0; form < kForms.size(); ++form) {
    std::sort(times[form].begin(), times[form].end());
    figures[form].milliseconds = times[form][times[form].size() / 2];
  }
  return true;
}

void printSaving(const char* what, const Figures& before, const Figures& now) {
  std::printf("%-13s %.1fx faster, %.1f MiB less\n", what, before.milliseconds / now.milliseconds,
              before.mebibytes - now.mebibytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--host") {
    const auto form = static_cast<std::size_t>(std::atoi(argv[2]));
    return form < kForms.size() ? hostWork(kForms[form], argv[3]) : 1;
  }

  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PELVANE_UI"}) unsetenv(name);
  std::string directory = (std::filesystem::temp_directory_path() / "pelvane-startup-XXXXXX").string();
  if (!mkdtemp(directory.data())) return 1;
  setenv("PELVANE_SYSTEM_DIR", directory.c_str(), 1);

  std::array<Figures, kForms.size()> figures{};
  const bool measured = measure(argv[0], directory + "/letter.bmp", figures);
  std::filesystem::remove_all(directory);
  if (!measured) return 1;

  std::printf("headless host, fresh process each run (median time of %d, largest peak memory)\n", kRuns);
  for (std::size_t form = 0; form < kForms.size(); ++form)
    std::printf("  %-38s %7.1f ms %7.1f MiB\n", kForms[form].name, figures[form].milliseconds,
                figures[form].mebibytes);
  printSaving("loading:", figures[0], figures[1]);
  printSaving("load+rotate:", figures[2], figures[3]);
  return 0;
}
