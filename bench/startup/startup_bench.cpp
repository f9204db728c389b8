// Starts a headless host again and again: a fresh process loads libpelvane.so.1 (no
// display, no PELVANE_UI) and rotates a 1-bit Letter page at 300 dpi. Prints the
// median wall time and the largest peak resident memory of those processes beside
// the figures measured when libpelvane still carried Qt (loading alone).

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 21;
constexpr double kBeforeMilliseconds = 27.0;
constexpr double kBeforeMebibytes = 15.8;

// The host's whole work; its exit status says whether it did it.
int hostWork(const std::string& page) {
  void* pelvane = dlopen(PELVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!pelvane) return 2;
  const auto writeNullBmp = reinterpret_cast<short (*)(const char*, short, short, int, int)>(
      dlsym(pelvane, "_Z12WriteNullBMPPKcssii"));
  const auto rotateLeft = reinterpret_cast<int (*)(const char*, void*)>(dlsym(pelvane, "_Z18DoRotateBmpFileL90PKcPv"));
  if (!writeNullBmp || !rotateLeft) return 3;
  if (writeNullBmp(page.c_str(), 1, 300, 2550, 3300) == 0) return 4;
  return rotateLeft(page.c_str(), nullptr) != 0 ? 0 : 5;
}

struct Run {
  double milliseconds = 0;
  double mebibytes = 0;
  bool done = false;
};

Run startHost(const char* self, const std::string& page) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execl(self, self, "--host", page.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return {};
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return {took.count(), static_cast<double>(usage.ru_maxrss) / 1024.0, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--host") return hostWork(argv[2]);

  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PELVANE_UI"}) unsetenv(name);
  std::string directory = (std::filesystem::temp_directory_path() / "pelvane-startup-XXXXXX").string();
  if (!mkdtemp(directory.data())) return 1;
  setenv("PELVANE_SYSTEM_DIR", directory.c_str(), 1);
  const std::string page = directory + "/letter.bmp";

  std::vector<double> times;
  double peak = 0;
  for (int i = 0; i < kRuns; ++i) {
    const Run run = startHost(argv[0], page);
    if (!run.done) {
      std::fprintf(stderr, "startup_bench: the host process failed\n");
      return 1;
    }
    times.push_back(run.milliseconds);
    peak = std::max(peak, run.mebibytes);
  }
  std::filesystem::remove_all(directory);
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("headless host, load libpelvane + rotate a Letter page (median of %d runs)\n", kRuns);
  std::printf("  time:   %7.1f ms    before (loading alone): %5.1f ms    %.1fx faster\n", median,
              kBeforeMilliseconds, kBeforeMilliseconds / median);
  std::printf("  memory: %7.1f MiB   before (loading alone): %5.1f MiB   %.1f MiB less\n", peak, kBeforeMebibytes,
              kBeforeMebibytes - peak);
  return 0;
}
