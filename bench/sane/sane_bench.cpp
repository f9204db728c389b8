// A Letter colour page at 300 dpi from the virtual scanner, through scanimage and the
// SANE backend and through pelvane-scan and Pelvane, each run as its own process.
// Counters: both pages' times, what the backend adds in percent of the page's time,
// and scanimage's peak resident memory for the page over its peak for a 5 mm strip of
// the same page: the virtual scanner keeps its whole sheet in the process, so only the
// strip's run has the same baseline. What is left are the blocks the backend holds
// (the page itself would be 25 MB).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ProcessCost {
  double seconds = 0;
  double peakMegabytes = 0;
  bool ok = false;
};

// Runs `argv` with standard output into `output` and waits for it.
ProcessCost run(const std::vector<std::string>& argv, const fs::path& output) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(output.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ProcessCost cost;
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return cost;
}

struct Setup {
  fs::path root = fs::temp_directory_path() / "q480x-sane-bench";
  Setup() {
    fs::remove_all(root);
    fs::create_directories(root / "config" / "dll.d");
    fs::create_directories(root / "system");
    std::FILE* dll = std::fopen((root / "config" / "dll.d" / "q480x").c_str(), "w");
    std::fputs("q480x\n", dll);
    std::fclose(dll);
    setenv("SANE_CONFIG_DIR", (root / "config").c_str(), 1);
    setenv("LD_LIBRARY_PATH", SANE_Q480X_LIB_DIR, 1);
    setenv("PELVANE_SYSTEM_DIR", (root / "system").c_str(), 1);
    setenv("PELVANE_UI", "console", 1);
    setenv("Q480X_SIM_SHEET", "white", 1);
    calibrated = run({SCANIMAGE_PROGRAM, "-d", "q480x:sim", "-n", "--calibrate"}, root / "calibrate.txt").ok;
    unsetenv("Q480X_SIM_SHEET");
  }
  ~Setup() { fs::remove_all(root); }
  bool calibrated = false;
};

void BM_LetterColourPage300Dpi(benchmark::State& state) {
  const Setup setup;
  if (!setup.calibrated) {
    state.SkipWithError("the virtual scanner could not be calibrated through the backend");
    return;
  }
  const ProcessCost strip =
      run({SCANIMAGE_PROGRAM, "-d", "q480x:sim", "--mode", "Color", "--resolution", "300", "-y", "5"},
          setup.root / "strip.pnm");
  // Times summed over the runs, which alternate, so a busy spell weighs on both.
  double saneSeconds = 0, pelvaneSeconds = 0, sanePeak = 0;
  for (auto _ : state) {
    const ProcessCost sane = run({SCANIMAGE_PROGRAM, "-d", "q480x:sim", "--mode", "Color", "--resolution", "300"},
                                 setup.root / "page.pnm");
    const ProcessCost pelvane = run({PELVANE_SCAN_PROGRAM, "--mode", "color", "--resolution", "300", "--area",
                                     "letter", (setup.root / "page.bmp").string()},
                                    setup.root / "pelvane-scan.txt");
    if (!sane.ok || !pelvane.ok) {
      state.SkipWithError("a page did not scan");
      return;
    }
    state.SetIterationTime(sane.seconds);
    saneSeconds += sane.seconds;
    pelvaneSeconds += pelvane.seconds;
    sanePeak = std::max(sanePeak, sane.peakMegabytes);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["scanimage_s"] = saneSeconds / runs;
  state.counters["pelvane_scan_s"] = pelvaneSeconds / runs;
  state.counters["added_percent"] = (saneSeconds - pelvaneSeconds) * 100.0 / pelvaneSeconds;
  state.counters["scan_memory_mb"] = sanePeak - strip.peakMegabytes;
}
BENCHMARK(BM_LetterColourPage300Dpi)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
